#include "http.h"

#include "ConnectPolicy.h"

#include <QCoreApplication>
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

    QNetworkReply* reply = request.body
        ? networkManager().sendCustomRequest(req, request.method, *request.body)
        : networkManager().sendCustomRequest(req, request.method);

    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // The context is the receiver: once it is destroyed the connection is gone and `done` never
    // runs; the request itself is left to complete.
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, done = std::move(done)] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A status line followed by a connection that broke is no answer: the body is cut short.
        if (!status.isValid() || isTransportError(reply->error())) {
            // The address without its query: the path says which call, nothing more is needed.
            qCWarning(lcHttp).noquote()
                << "request failed:"
                << reply->url()
                       .adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                       .toString()
                << reply->error();
            done(fail(reply->errorString()));
            return;
        }
        done(HttpResponse { status.toInt(), reply->readAll() });
    });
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
    return detail.toString();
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
