#pragma once

#include "api/ApiError.h"
#include "lib/records.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

class QLocalSocket;

namespace verdanix::api {

class ApiServer;

/// A quote as the API writes it: symbol, price, bid, ask, ts (epoch ms), source.
QJsonObject quoteJson(const core::Quote& quote);

/// One client of the API: reads its request lines, answers them and streams what it subscribed
/// to. Owned by the server; deletes itself once its socket is gone.
class ApiConnection final : public QObject
{
    Q_OBJECT
public:
    ApiConnection(ApiServer& server, QLocalSocket* socket);
    ~ApiConnection() override;

    /// Writes one message, or drops the client when it has left too much unread.
    void send(const QJsonObject& message);
    /// Answers the request `id` with `result` or an error.
    void answer(const QJsonValue& id, const ApiResult<QJsonValue>& result);
    /// Refuses with an error, then hangs up once it is written.
    void refuseAndClose(int errorCode, const QString& message);
    /// Ends the connection at once.
    void drop(const QString& reason);

    void onQuote(const QString& symbol);
    void onAlert(const QJsonObject& alert);
    void onLog(const QString& line);

private:
    void read();
    void handle(const QByteArray& line);
    void dispatch(const QJsonValue& id, const QString& method, const QJsonObject& params);
    void sendQuote(const QString& symbol);
    void flushQuotes();
    bool takeRequest();

    ApiServer& m_server;
    QPointer<QLocalSocket> m_socket;
    QByteArray m_buffer;
    bool m_closing = false;
    qint64 m_windowStart = 0;
    int m_windowCount = 0;
    bool m_allQuotes = false;
    QSet<QString> m_quoteSymbols;
    QHash<QString, qint64> m_lastQuoteAt;
    QSet<QString> m_heldQuotes;
    QTimer m_quoteTimer;
    bool m_alerts = false;
    bool m_log = false;
};

} // namespace verdanix::api
