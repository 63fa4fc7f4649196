/*
 * Runs a whole sandbox inside the test process and talks to it over loopback HTTP. The Harness
 * constructor sets test defaults, lets the test change them, then builds and starts the sandbox on
 * the harness clock; login() goes through request(). Both request functions look synchronous but
 * spin a local event loop, so whatever lives on the calling thread keeps being served while the
 * caller waits for the answer.
 */
#include "SandboxHarness.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

namespace sandbox::test {

HttpReply request(quint16 port, const QByteArray& method, const QByteArray& path,
    const QString& token, const QByteArray& body, const QByteArray& contentType)
{
    static QPointer<QNetworkAccessManager> nam;
    if (!nam) {
        nam = new QNetworkAccessManager(QCoreApplication::instance());
        // Its HTTP thread stops at the start of the application's destruction, before the
        // application clears its instance (an event delivered after that would crash).
        qAddPostRoutine([] { delete nam.data(); });
    }
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(port) + path;
    QNetworkRequest req(QUrl::fromEncoded(url, QUrl::StrictMode));
    if (!token.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    if (!body.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply* reply = body.isEmpty() ? nam->sendCustomRequest(req, method)
                                          : nam->sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context: returning destroys it, and a timer still pending then does
    // nothing.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpReply out;
    // Unfinished here means the timer ended the wait. The caller still gets a reply, with status 0
    // if no header had arrived.
    if (!reply->isFinished()) {
        ADD_FAILURE() << "request timed out: " << method.constData() << ' ' << path.constData();
        reply->abort();
    }
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    reply->deleteLater();
    return out;
}

HttpReply rawRequest(quint16 port, const QByteArray& raw)
{
    QTcpSocket socket;
    QByteArray received;
    QEventLoop loop;
    // The server keeps connections alive: the answer is complete once Content-Length bytes of
    // body have arrived.
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
        received += socket.readAll();
        const qsizetype split = received.indexOf("\r\n\r\n");
        if (split < 0)
            return;
        const QByteArray head = received.left(split).toLower();
        const qsizetype at = head.indexOf("content-length:");
        // 15 is the length of "content-length:". The head is lower-cased above, so the header is
        // found in upper or lower case; without it the body counts as empty and the end of the
        // head ends the wait.
        const qsizetype length = at < 0
            ? 0
            : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        if (received.size() - split - 4 >= length)
            loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(raw); });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, port);
    loop.exec();
    received += socket.readAll();
    HttpReply out;
    // "HTTP/1.1 404 Not Found\r\n..."
    const qsizetype sp = received.indexOf(' ');
    // For the line above, sp is 8 and the three bytes from 9 are 404. No answer at all gives
    // status 0.
    out.status = sp > 0 ? received.mid(sp + 1, 3).toInt() : 0;
    const qsizetype split = received.indexOf("\r\n\r\n");
    out.body = split >= 0 ? received.mid(split + 4) : QByteArray();
    return out;
}

Harness::Harness(std::uint64_t seed, const std::function<void(SandboxOptions&)>& tune)
{
    SandboxOptions o;
    o.dataPort = 0;
    o.analyticsPort = 0;
    o.gatewayPort = 0;
    o.dbPath = QStringLiteral(":memory:");
    o.seed = seed;
    // Cases register accounts by the dozen from one address; the case of the limit sets it.
    o.registrationsPerMinute = 100'000;
    if (tune)
        tune(o);
    // The clock shares its counter with m_clock, so clock().advance() in a test moves the
    // sandbox's time too.
    m_box = std::make_unique<Sandbox>(o, m_clock.clock());
    QString error;
    if (!m_box->start(&error))
        ADD_FAILURE() << error.toStdString();
}

Harness::~Harness() = default;

QString Harness::login(const QString& user, const QString& password)
{
    const QByteArray body
        = QJsonDocument(QJsonObject { { "username", user }, { "password", password } })
              .toJson(QJsonDocument::Compact);
    const HttpReply r = request(data(), "POST", "/v1/auth/login", {}, body);
    // EXPECT rather than ASSERT, since a failed ASSERT cannot return from a function with a
    // result. Without a token in the answer the result is empty, and request() then sends no
    // Authorization header.
    EXPECT_EQ(r.status, 200) << r.body.constData();
    return r.object().value("token").toString();
}

} // namespace sandbox::test
