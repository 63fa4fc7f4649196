/*
 * Builds the whole service process in one constructor, from the database file up to the listeners,
 * and opens the ports in a separate step. Requests reach the two HTTP listeners, which pass them
 * through lambdas to the data and analytics services; these share one store, market and news
 * source with the gateway. The objects hold references to those built before them, so construction
 * order matters, and the destructor takes the listeners down first. One clock is handed to the
 * market, accounts, user store and gateway.
 */
#include "Sandbox.h"

#include "Accounts.h"
#include "AnalyticsService.h"
#include "DataService.h"
#include "Database.h"
#include "Gateway.h"
#include "HttpService.h"
#include "Instruments.h"
#include "News.h"
#include "ReferenceData.h"
#include "SandboxEvents.h"
#include "UserStore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sandbox {

namespace {

/// Prepares the store's file so that only its owner can read it: it holds password hashes,
/// tokens' digests and direct messages. Missing folders are created 0700; the default folder
/// is tightened to 0700 when it already exists (a folder the user named is left alone); the
/// file is created or tightened to 0600 before SQLite opens it, and SQLite gives its journal
/// files the same mode.
void protectStore(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    } else if (folder == QFileInfo(SandboxOptions::defaultDbPath()).absolutePath()) {
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    const QByteArray file = QFile::encodeName(path);
    // Without O_TRUNC an existing database keeps its contents, and a new one starts as an empty
    // file, which SQLite accepts as a new database. The mode given here applies just to creation,
    // hence the fchmod for a file that was already there.
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    // These files may remain from an earlier run; where one is missing, chmod fails and the result
    // is ignored.
    for (const char* suffix : { "-wal", "-shm", "-journal" })
        ::chmod((file + suffix).constData(), 0600);
}

} // namespace

Clock Sandbox::systemClock()
{
    return [] { return QDateTime::currentMSecsSinceEpoch(); };
}

Sandbox::Sandbox(const SandboxOptions& options, Clock clock, QObject* parent)
    : QObject(parent)
    , m_options(options)
    , m_clock(clock ? std::move(clock) : systemClock())
{
    // The in-memory name is not a path; preparing it would create a real file called ":memory:".
    if (m_options.dbPath != QLatin1String(":memory:"))
        protectStore(m_options.dbPath);
    m_db = std::make_unique<Database>(m_options.dbPath);
    const std::int64_t now = m_clock();
    m_instruments = std::make_unique<Instruments>(now);
    // Owned as a QObject child, so it is deleted in the base destructor, after the unique_ptr
    // members that hold a pointer to it.
    m_events = new SandboxEvents(this);
    m_market = std::make_unique<Market>(*m_instruments, m_options.seed, m_clock);
    m_accounts = std::make_unique<Accounts>(*m_db, *m_instruments, m_events, m_clock);
    m_store = std::make_unique<UserStore>(*m_db, m_events, m_clock);
    // Both schemas must exist before the seeding below writes rows.
    m_accounts->createSchema();
    m_store->createSchema();
    m_accounts->seedSampleAccounts(m_options.samplePassword);
    m_accounts->setRegistrationsPerMinute(m_options.registrationsPerMinute);
    m_store->seedSamples();
    m_store->noteChannels(DataService::publicChannels());
    m_news = std::make_unique<NewsStore>(*m_instruments, m_options.seed, now, m_events);
    m_reference = std::make_unique<ReferenceData>(*m_market, m_options.seed);
    m_data = std::make_unique<DataService>(*m_accounts, *m_store, *m_market, *m_news, *m_reference);
    m_analytics = std::make_unique<AnalyticsService>(
        *m_accounts, *m_store, *m_market, *m_news, m_options.seed);
    m_dataHttp = new HttpService(
        QStringLiteral("data"), [this](const Request& r) { return m_data->handle(r); },
        m_options.http, this);
    m_analyticsHttp = new HttpService(
        QStringLiteral("analytics"), [this](const Request& r) { return m_analytics->handle(r); },
        m_options.http, this);
    // A copy, so that the top-level tick period replaces the one inside the gateway's own options.
    GatewayOptions gateway = m_options.gateway;
    gateway.tickMs = m_options.tickMs;
    m_gateway = new Gateway(*m_market, *m_instruments, *m_accounts, *m_store, *m_news, *m_events,
        m_clock, gateway, this);
}

Sandbox::~Sandbox()
{
    // The listeners call into the services: stop them before the services go.
    delete m_gateway;
    // Left to their parent, the listeners would go after the unique_ptr members their lambdas use.
    // Deleting a child also removes it from its parent, so it is not deleted twice.
    delete m_dataHttp;
    delete m_analyticsHttp;
}

bool Sandbox::start(QString* error)
{
    // The result is the port to report through dataPort(), and 0 means failure. Binding stops at
    // the first failure, in the order data, analytics, gateway.
    m_dataPort = m_dataHttp->listenLoopback(m_options.dataPort);
    if (m_dataPort == 0) {
        *error
            = QStringLiteral("data service: cannot listen on 127.0.0.1:%1").arg(m_options.dataPort);
        return false;
    }
    m_analyticsPort = m_analyticsHttp->listenLoopback(m_options.analyticsPort);
    if (m_analyticsPort == 0) {
        *error = QStringLiteral("analytics service: cannot listen on 127.0.0.1:%1")
                     .arg(m_options.analyticsPort);
        return false;
    }
    m_gatewayPort = m_gateway->listen(m_options.gatewayPort);
    if (m_gatewayPort == 0) {
        *error
            = QStringLiteral("gateway: cannot listen on 127.0.0.1:%1").arg(m_options.gatewayPort);
        return false;
    }
    return true;
}

} // namespace sandbox
