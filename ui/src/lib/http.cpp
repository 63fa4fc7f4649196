#include "http.h"

#include "ConnectPolicy.h"
#include "MemoryTrim.h"
#include "Timer.h"
#include "limits.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <cstring>
#include <memory>

namespace verdanix::core {

namespace {
Q_LOGGING_CATEGORY(lcHttp, "verdanix.http")

/// Keeps nothing: the bearer header is a request's only credential, so nothing a service sets
/// outlives the session that received it.
class NoCookieJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

/// Errors of the transport itself (connection refused or dropped, time-out, TLS, proxy, a
/// broken HTTP exchange), as opposed to those Qt derives from an answer's status code.
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code > 0 && code < 200) || (code >= 300 && code < 400);
}

/// A request body that reads once and cannot be rewound. When the connection a request went out
/// on closes before any answer, Qt sends the request again on a new one; for a write that repeats
/// the write (one ARM, two alert rules). Qt 6.4 has no request attribute that forbids the resend
/// for a method, but it never resends a body it cannot rewind: the request fails instead
/// (ContentReSendError). Writes without a body get an empty one for the same reason.
class OneShotBody final : public QIODevice
{
public:
    explicit OneShotBody(QByteArray data)
        : m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    bool atEnd() const override { return m_pos >= m_data.size() && QIODevice::atEnd(); }
    qint64 bytesAvailable() const override
    {
        return m_data.size() - m_pos + QIODevice::bytesAvailable();
    }
    qint64 size() const override { return m_data.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_data.size() - m_pos);
        std::memcpy(data, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_pos = 0;
};

/// Methods the transport may send again: they change nothing on the service.
bool isIdempotentRead(const QByteArray& method) { return method == "GET" || method == "HEAD"; }

/// What one exchange has taken in so far; shared by the reply's handlers.
struct Exchange
{
    QByteArray body;
    bool tooLarge = false;
    bool timedOut = false;
};

QPointer<QNetworkAccessManager>& managerSlot()
{
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}
} // namespace

QNetworkAccessManager& networkManager()
{
    QPointer<QNetworkAccessManager>& manager = managerSlot();
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        // The manager's HTTP thread must be stopped while the application object is still whole:
        // as one of its children it would be deleted only after the application has cleared its
        // instance, and an event the thread delivers in that window reaches a null application.
        // Post routines run at the start of the application's destruction.
        qAddPostRoutine([] { delete managerSlot().data(); });
        // A redirect could lead outside the connect policy; the services never send one.
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        manager->setCookieJar(new NoCookieJar(manager));
    }
    return *manager;
}

void sendRequest(QObject* context, const HttpRequest& request, HttpCallback done)
{
    if (!connectPolicy().allows(request.url)) {
        const QString message = QStringLiteral("connection to %1 refused: origin not allowed")
                                    .arg(ConnectPolicy::originOf(request.url).isEmpty()
                                            ? request.url.toString()
                                            : ConnectPolicy::originOf(request.url));
        // Always answer asynchronously, as a sent request would.
        QTimer::singleShot(0, context, [done = std::move(done), message] { done(fail(message)); });
        return;
    }

    QNetworkRequest req(request.url);
    for (const auto& [name, value] : request.headers)
        req.setRawHeader(name, value);
    req.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    QNetworkReply* reply = nullptr;
    if (isIdempotentRead(request.method)) {
        reply = request.body
            ? networkManager().sendCustomRequest(req, request.method, *request.body)
            : networkManager().sendCustomRequest(req, request.method);
    } else {
        auto* body = new OneShotBody(request.body.value_or(QByteArray()));
        // Unbuffered, Qt reads the device itself and so meets its refusal to rewind; the length
        // must be known up front for that.
        req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        req.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
        reply = networkManager().sendCustomRequest(req, request.method, body);
        body->setParent(reply);
    }

    auto exchange = std::make_shared<Exchange>();
    auto* deadline = new SystemTimer(reply);
    deadline->setObjectName(QLatin1String(REQUEST_DEADLINE_NAME));
    QObject::connect(deadline, &Timer::timeout, reply, [reply, exchange] {
        exchange->timedOut = true;
        reply->abort();
    });
    deadline->start(REQUEST_TIMEOUT_MS);
    // Refused on the announced length before any of the body arrives, and while it arrives when
    // none is announced (or the announcement lies): never more than the cap is held.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, exchange] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > MAX_BODY_BYTES) {
            exchange->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, exchange] {
        if (exchange->tooLarge)
            return;
        if (exchange->body.size() + reply->bytesAvailable() > MAX_BODY_BYTES) {
            exchange->tooLarge = true;
            reply->abort();
            return;
        }
        exchange->body += reply->readAll();
    });
    // The reply buffers at most this much ahead of the handler above.
    reply->setReadBufferSize(1024 * 1024);

    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // The context is the receiver: once it is destroyed the connection is gone and `done` never
    // runs; the request itself is left to complete.
    QObject::connect(reply, &QNetworkReply::finished, context,
        [reply, exchange, deadline, done = std::move(done)] {
            deadline->stop();
            if (exchange->tooLarge || exchange->timedOut) {
                qCWarning(lcHttp).noquote()
                    << "request failed:"
                    << reply->url()
                           .adjusted(
                               QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                           .toString()
                    << (exchange->tooLarge ? "answer too large" : "timed out");
                done(fail(exchange->tooLarge ? bodyTooLargeMessage() : requestTimedOutMessage()));
                return;
            }
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // A status line followed by a connection that broke is no answer: the body is cut
            // short.
            if (!status.isValid() || isTransportError(reply->error())) {
                // The address without its query: the path says which call, nothing more is needed.
                qCWarning(lcHttp).noquote()
                    << "request failed:"
                    << reply->url()
                           .adjusted(
                               QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                           .toString()
                    << reply->error();
                // The refused resend of a write: its own text ("unknown error") says nothing.
                done(fail(reply->error() == QNetworkReply::ContentReSendError
                        ? QStringLiteral("connection closed before the answer")
                        : reply->errorString()));
                return;
            }
            if (exchange->body.size() + reply->bytesAvailable() > MAX_BODY_BYTES) {
                done(fail(bodyTooLargeMessage()));
                return;
            }
            exchange->body += reply->readAll();
            noteIntake(exchange->body.size());
            done(HttpResponse { status.toInt(), std::move(exchange->body) });
        });
}

QString bodyTooLargeMessage()
{
    return QStringLiteral("answer too large (over %1 MiB)").arg(MAX_BODY_BYTES / (1024 * 1024));
}

QString requestTimedOutMessage()
{
    return QStringLiteral("no answer within %1 s").arg(REQUEST_TIMEOUT_MS / 1000);
}

QByteArray encodeComponent(const QString& text)
{
    // QUrl leaves letters, digits and "-._~" alone; the exclude list adds the rest of the marks.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()"));
}

QUrl joinUrl(const QString& base, const QByteArray& encodedPathAndQuery)
{
    QByteArray full = base.toUtf8();
    while (full.endsWith('/'))
        full.chop(1);
    full += encodedPathAndQuery;
    return QUrl::fromEncoded(full, QUrl::StrictMode);
}

std::optional<QString> detailOf(const QByteArray& body)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue detail = doc.object().value(QLatin1String("detail"));
    if (!detail.isString() || detail.toString().isEmpty())
        return std::nullopt;
    return clipText(detail.toString(), DETAIL_CHARS);
}

Result<QJsonValue> parseJsonBody(const QByteArray& body)
{
    QJsonParseError error {};
    // QJsonDocument only takes objects and arrays at the top; wrapping lets a bare null, number
    // or string through as well.
    const QByteArray wrapped = QByteArrayLiteral("[") + body + QByteArrayLiteral("]");
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError)
        return fail(error.errorString());
    if (doc.array().size() != 1)
        return fail(QStringLiteral("invalid JSON body"));
    return doc.array().first();
}

} // namespace verdanix::core
