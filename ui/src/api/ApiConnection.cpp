/*
 * Serves one local-socket client with JSON-RPC 2.0, one JSON object per line in both directions.
 * Bytes gather in a buffer, read() cuts them into lines, handle() validates them and passes good
 * requests to dispatch(), and answers and notifications leave through send(). Quote updates are
 * thinned per symbol with the help of one single-shot timer. m_closing is the common stop flag:
 * once it is set, no more input is handled and nothing further is sent, and the loops that may
 * trigger a send check it again.
 */
#include "api/ApiConnection.h"

#include "api/ApiServer.h"

#include <QJsonDocument>
#include <QLocalSocket>

#include <algorithm>

namespace verdanix::api {

namespace {
QJsonObject errorObject(int errorCode, const QString& message)
{
    return QJsonObject { { QStringLiteral("code"), errorCode },
        { QStringLiteral("message"), message } };
}
} // namespace

QJsonObject quoteJson(const core::Quote& q)
{
    return QJsonObject { { QStringLiteral("symbol"), q.symbol },
        { QStringLiteral("price"), q.price }, { QStringLiteral("bid"), q.bid },
        { QStringLiteral("ask"), q.ask }, { QStringLiteral("ts"), q.ts },
        { QStringLiteral("source"), q.source } };
}

ApiConnection::ApiConnection(ApiServer& server, QLocalSocket* socket)
    : QObject(&server)
    , m_server(server)
    , m_socket(socket)
{
    socket->setParent(this);
    m_quoteTimer.setSingleShot(true);
    connect(&m_quoteTimer, &QTimer::timeout, this, &ApiConnection::flushQuotes);
    connect(socket, &QLocalSocket::readyRead, this, &ApiConnection::read);
    connect(socket, &QLocalSocket::disconnected, this, [this] {
        m_server.forget(this);
        // Deletion is deferred because this runs inside a signal of the socket, which the
        // connection owns as its child.
        deleteLater();
    });
    connect(socket, &QLocalSocket::bytesWritten, this, [this] {
        if (m_closing && m_socket && m_socket->bytesToWrite() == 0)
            m_socket->disconnectFromServer();
    });
}

ApiConnection::~ApiConnection()
{
    m_server.forget(this);
    if (m_socket) {
        // abort() can emit disconnected; cutting the connections first keeps that handler from
        // running on an object that is being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void ApiConnection::send(const QJsonObject& message)
{
    // A client on its way out hears nothing more after its last error.
    if (m_closing || !m_socket || m_socket->state() != QLocalSocket::ConnectedState)
        return;
    // A client that does not read is cut off instead of growing our memory without bound; the
    // write itself never waits for it.
    if (m_socket->bytesToWrite() > m_server.limits().maxPendingBytes) {
        drop(QStringLiteral("it does not read its answers"));
        return;
    }
    QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact);
    line += '\n';
    m_socket->write(line);
}

void ApiConnection::answer(const QJsonValue& id, const ApiResult<QJsonValue>& result)
{
    // A request without an id is a notification: it is done, never answered.
    if (id.isUndefined())
        return;
    QJsonObject message { { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
        { QStringLiteral("id"), id } };
    if (result)
        message.insert(QStringLiteral("result"), *result);
    else
        message.insert(
            QStringLiteral("error"), errorObject(result.error().code, result.error().message));
    send(message);
}

void ApiConnection::refuseAndClose(int errorCode, const QString& message)
{
    // The answer must precede m_closing, since send() writes nothing once it is set. If bytes are
    // still queued, the bytesWritten handler disconnects when the last have gone.
    answer(QJsonValue::Null, refuse(errorCode, message));
    m_closing = true;
    m_buffer.clear();
    if (m_socket && m_socket->bytesToWrite() == 0)
        m_socket->disconnectFromServer();
}

// Unlike refuseAndClose(), this discards what is still queued. It can be reached from send() while
// read() or flushQuotes() is on the stack, so the object is deleted later and those callers look
// at m_closing.
void ApiConnection::drop(const QString& reason)
{
    qInfo("api: client dropped: %s", qPrintable(reason));
    m_closing = true;
    m_server.forget(this);
    if (m_socket)
        m_socket->abort();
    deleteLater();
}

void ApiConnection::read()
{
    if (!m_socket || m_closing)
        return;
    // A chunk may hold several lines or part of one: with "ab\ncd" buffered, ab is handled and cd
    // stays until its newline arrives.
    m_buffer += m_socket->readAll();
    const qint64 limit = m_server.limits().maxLineBytes;
    qsizetype start = 0;
    while (!m_closing) {
        const qsizetype end = m_buffer.indexOf('\n', start);
        if (end < 0)
            break;
        QByteArray line = m_buffer.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > limit) {
            refuseAndClose(code::LINE_TOO_LONG,
                QStringLiteral("request line too long: at most %1 bytes").arg(limit));
            return;
        }
        if (!line.trimmed().isEmpty())
            handle(line);
    }
    if (m_closing)
        return;
    m_buffer.remove(0, start);
    // A line still without its end already past the limit will not come right.
    if (m_buffer.size() > limit)
        refuseAndClose(code::LINE_TOO_LONG,
            QStringLiteral("request line too long: at most %1 bytes").arg(limit));
}

bool ApiConnection::takeRequest()
{
    const qint64 now = m_server.now();
    // The window opens at a request, not on the clock's second: with a limit of 10 and a start at
    // 5000 ms, an eleventh request at 5900 is refused and one at 6000 opens a new window. A clock
    // set back also starts afresh; otherwise requests could stay refused until it caught up.
    if (now - m_windowStart >= 1000 || now < m_windowStart) {
        m_windowStart = now;
        m_windowCount = 0;
    }
    if (m_windowCount >= m_server.limits().requestsPerSecond)
        return false;
    ++m_windowCount;
    return true;
}

void ApiConnection::handle(const QByteArray& line)
{
    QJsonParseError parse {};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parse);
    if (parse.error != QJsonParseError::NoError) {
        answer(QJsonValue::Null,
            refuse(code::PARSE_ERROR,
                QStringLiteral("bad JSON at byte %1: %2")
                    .arg(parse.offset)
                    .arg(parse.errorString())));
        return;
    }
    if (!doc.isObject()) {
        answer(QJsonValue::Null,
            refuse(code::INVALID_REQUEST, QStringLiteral("a request is one JSON object per line")));
        return;
    }
    const QJsonObject request = doc.object();
    // An absent id reads as undefined and marks a notification, whereas an explicit null is
    // accepted and answered.
    const QJsonValue id = request.value(QLatin1String("id"));
    const bool hasId = request.contains(QLatin1String("id"));
    if (hasId && !id.isString() && !id.isDouble() && !id.isNull()) {
        answer(QJsonValue::Null,
            refuse(code::INVALID_REQUEST, QStringLiteral("\"id\" must be a number or a string")));
        return;
    }
    // Counted after the id is checked, so the refusal can carry it. Lines rejected above this do
    // not use up the limit; requests rejected below do.
    if (!takeRequest()) {
        answer(id,
            refuse(code::RATE_LIMITED,
                QStringLiteral("too many requests: at most %1 a second")
                    .arg(m_server.limits().requestsPerSecond)));
        return;
    }
    if (request.value(QLatin1String("jsonrpc")) != QJsonValue(QStringLiteral("2.0"))) {
        answer(id, refuse(code::INVALID_REQUEST, QStringLiteral("\"jsonrpc\" must be \"2.0\"")));
        return;
    }
    const QJsonValue method = request.value(QLatin1String("method"));
    if (!method.isString()) {
        answer(id, refuse(code::INVALID_REQUEST, QStringLiteral("\"method\" must be a string")));
        return;
    }
    const QJsonValue params = request.value(QLatin1String("params"));
    if (!params.isUndefined() && !params.isObject() && !params.isNull()) {
        answer(id, refuse(code::INVALID_PARAMS, QStringLiteral("\"params\" must be an object")));
        return;
    }
    // toObject() turns missing or null params into an empty object, so dispatch() need not tell
    // them apart.
    dispatch(id, method.toString(), params.toObject());
}

// With a 250 ms interval and a quote sent at 1000, updates at 1100 and 1200 are held, and the
// timer, started for 150 ms, sends a single quote at 1250.
void ApiConnection::onQuote(const QString& symbol)
{
    if (!m_allQuotes && !m_quoteSymbols.contains(symbol))
        return;
    const qint64 now = m_server.now();
    const auto last = m_lastQuoteAt.constFind(symbol);
    const int interval = m_server.limits().quoteIntervalMs;
    if (last == m_lastQuoteAt.constEnd() || now - *last >= interval) {
        sendQuote(symbol);
        return;
    }
    // Conflated: the newest quote goes out once the symbol's interval has passed.
    m_heldQuotes.insert(symbol);
    // A clock that went back would give a wait longer than the interval, hence the upper bound.
    if (!m_quoteTimer.isActive())
        m_quoteTimer.start(int(std::clamp<qint64>(interval - (now - *last), 1, interval)));
}

void ApiConnection::sendQuote(const QString& symbol)
{
    // Stamped before the lookup, so a symbol without a quote also waits out its interval. The
    // quote is read now, not when the update was held, so a delayed send carries the port's
    // current value.
    m_lastQuoteAt.insert(symbol, m_server.now());
    const std::optional<core::Quote> quote = m_server.port().quote(symbol);
    if (!quote)
        return;
    send(QJsonObject { { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
        { QStringLiteral("method"), QStringLiteral("quote") },
        { QStringLiteral("params"), quoteJson(*quote) } });
}

void ApiConnection::flushQuotes()
{
    const qint64 now = m_server.now();
    const int interval = m_server.limits().quoteIntervalMs;
    qint64 wait = interval;
    // The set is taken out first because the loop puts symbols that are not yet due back into
    // m_heldQuotes.
    const QSet<QString> held = std::exchange(m_heldQuotes, {});
    for (const QString& symbol : held) {
        const qint64 since = now - m_lastQuoteAt.value(symbol);
        if (since >= interval) {
            sendQuote(symbol);
            // The send may have dropped the client; returning here leaves the timer stopped.
            if (m_closing)
                return;
        } else {
            m_heldQuotes.insert(symbol);
            wait = std::min(wait, interval - since);
        }
    }
    if (!m_heldQuotes.isEmpty())
        m_quoteTimer.start(int(std::max<qint64>(1, wait)));
}

// Alerts go out as they come, without the per-symbol interval that quotes have.
void ApiConnection::onAlert(const QJsonObject& alert)
{
    if (m_alerts)
        send(QJsonObject { { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
            { QStringLiteral("method"), QStringLiteral("alert") },
            { QStringLiteral("params"), alert } });
}

void ApiConnection::onLog(const QString& line)
{
    if (m_log)
        send(QJsonObject { { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
            { QStringLiteral("method"), QStringLiteral("log") },
            { QStringLiteral("params"), QJsonObject { { QStringLiteral("line"), line } } } });
}

} // namespace verdanix::api
