#pragma once

#include "Market.h"
#include "SandboxOptions.h"

#include <QObject>

#include <memory>

namespace sandbox {

class Accounts;
class AnalyticsService;
class Database;
class DataService;
class Gateway;
class HttpService;
class Instruments;
class NewsStore;
class ReferenceData;
class SandboxEvents;
class UserStore;

/// The whole sandbox of one process: store, market, accounts and the services listening on
/// loopback. Everything runs on the thread that creates it.
class Sandbox : public QObject
{
    Q_OBJECT
public:
    /// Opens the store (creating the schema and the sample accounts on first start) and builds
    /// the services; nothing listens until start(). Throws DatabaseError when the store cannot
    /// be opened.
    explicit Sandbox(const SandboxOptions& options, Clock clock = {}, QObject* parent = nullptr);
    ~Sandbox() override;

    /// Binds the services on 127.0.0.1. False with @p error when a port is taken.
    bool start(QString* error);
    quint16 dataPort() const { return m_dataPort; }
    quint16 analyticsPort() const { return m_analyticsPort; }
    quint16 gatewayPort() const { return m_gatewayPort; }
    Gateway& gateway() { return *m_gateway; }

    SandboxEvents& events() { return *m_events; }
    Market& market() { return *m_market; }
    Accounts& accounts() { return *m_accounts; }
    UserStore& store() { return *m_store; }
    NewsStore& news() { return *m_news; }
    const Instruments& instruments() const { return *m_instruments; }
    DataService& dataService() { return *m_data; }
    AnalyticsService& analyticsService() { return *m_analytics; }

    static Clock systemClock();

private:
    SandboxOptions m_options;
    Clock m_clock;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Instruments> m_instruments;
    SandboxEvents* m_events = nullptr;
    std::unique_ptr<Market> m_market;
    std::unique_ptr<Accounts> m_accounts;
    std::unique_ptr<UserStore> m_store;
    std::unique_ptr<NewsStore> m_news;
    std::unique_ptr<ReferenceData> m_reference;
    std::unique_ptr<DataService> m_data;
    std::unique_ptr<AnalyticsService> m_analytics;
    HttpService* m_dataHttp = nullptr;
    HttpService* m_analyticsHttp = nullptr;
    quint16 m_dataPort = 0;
    quint16 m_analyticsPort = 0;
    Gateway* m_gateway = nullptr;
    quint16 m_gatewayPort = 0;
};

} // namespace sandbox
