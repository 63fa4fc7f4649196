#pragma once

#include "Sandbox.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace sandbox::test {

/// 2026-12-15 14:30:00 UTC, a Tuesday: the harness clock starts here unless told otherwise.
constexpr std::int64_t TUESDAY_MS = 1797345000000;

/// A test clock that only moves when told to.
struct FakeClock
{
    std::shared_ptr<std::atomic<std::int64_t>> now
        = std::make_shared<std::atomic<std::int64_t>>(TUESDAY_MS);
    Clock clock() const
    {
        auto n = now;
        return [n] { return n->load(); };
    }
    void set(std::int64_t ms) { now->store(ms); }
    void advance(std::int64_t ms) { now->fetch_add(ms); }
};

struct HttpReply
{
    int status = 0;
    QByteArray body;
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    QJsonArray array() const { return json().array(); }
    QJsonObject object() const { return json().object(); }
    QString detail() const { return object().value("detail").toString(); }
};

/// Sends one request with QNetworkAccessManager and spins the event loop until it completes.
/// @p path is sent byte for byte as given (already percent-encoded).
HttpReply request(quint16 port, const QByteArray& method, const QByteArray& path,
    const QString& token = {}, const QByteArray& body = {},
    const QByteArray& contentType = "application/json");

/// Writes @p raw to the port on a plain socket and returns the response's status and body.
/// For requests QNetworkAccessManager would refuse or normalise.
HttpReply rawRequest(quint16 port, const QByteArray& raw);

/// An in-process sandbox on ephemeral loopback ports with a ":memory:" store.
class Harness
{
public:
    /// @p tune may change the options (limits, store path) before the sandbox is built.
    explicit Harness(
        std::uint64_t seed = 42, const std::function<void(SandboxOptions&)>& tune = {});
    ~Harness();

    Sandbox& box() { return *m_box; }
    FakeClock& clock() { return m_clock; }
    quint16 data() const { return m_box->dataPort(); }
    quint16 analytics() const { return m_box->analyticsPort(); }
    quint16 gateway() const { return m_box->gatewayPort(); }

    /// Logs in and returns the bearer token (fails the test on error).
    QString login(const QString& user, const QString& password = QStringLiteral("verdanix"));

    HttpReply get(const QByteArray& path, const QString& token)
    {
        return request(data(), "GET", path, token);
    }
    HttpReply getAnalytics(const QByteArray& path, const QString& token)
    {
        return request(analytics(), "GET", path, token);
    }

private:
    FakeClock m_clock;
    std::unique_ptr<Sandbox> m_box;
};

} // namespace sandbox::test
