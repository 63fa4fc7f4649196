/*
 * Keeps the signed-in session and obtains it from the data service. One process-wide entry holds
 * the serialized session in memory beside the store that persists it; loadAuth reads the memory
 * copy, while saveAuth and clearAuth change the copy first and then the store. Login and
 * registration share authRequest, and refreshSession trades the current token for a new one; all
 * three save the new session before reporting it. authHeaders goes through loadAuth, so expiry is
 * checked each time headers are built. installSecretStore has to run before an earlier session can
 * be found.
 */
#include "auth.h"

#include "Clock.h"
#include "Endpoints.h"
#include "SecretStore.h"
#include "service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QTimer>

#include <cmath>

namespace verdanix::core {

namespace {
Q_LOGGING_CATEGORY(lcAuth, "verdanix.auth")

struct SessionEntry
{
    // Starting with a store in memory means there is one to write to before installSecretStore
    // runs, so the functions below need no null check.
    std::shared_ptr<SecretStore> store = std::make_shared<MemorySecretStore>();
    // Serialized session as last read or written; none means signed out.
    std::optional<QByteArray> value;
};

SessionEntry& entry()
{
    static SessionEntry session;
    return session;
}

const QString& authKey()
{
    static const QString key = QString::fromLatin1(AUTH_KEY);
    return key;
}

// Leaves the escaping to Qt. The text a"b gives the array ["a\"b"], and dropping the first and
// last byte leaves "a\"b" with its quotes.
QByteArray quoted(const QString& text)
{
    // The compact form of a one-element array is `["…"]`; strip the brackets.
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Writes whole numbers as plain digits, so an expiry of 1750000000000 keeps that form and does not
// become "1.75e+12" as the shortest format would have it. Fractions take the shortest text that
// reads back as the same double.
QByteArray number(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e21)
        return QByteArray::number(value, 'f', 0);
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

// Serves both the service's answer and the stored entry, which differ in the key of the display
// name. Missing keys give empty strings and an `exp` of 0, which loadAuth treats as no session.
AuthState readAuth(const QJsonObject& o, QLatin1String displayNameKey)
{
    AuthState auth;
    auth.token = o.value(QLatin1String("token")).toString();
    auth.user = o.value(QLatin1String("user")).toString();
    auth.displayName = o.value(displayNameKey).toString();
    for (const QJsonValue& v : o.value(QLatin1String("entitlements")).toArray())
        auth.entitlements.append(v.toString());
    const QJsonValue role = o.value(QLatin1String("role"));
    // A missing or null role stays absent and does not become an empty string, so serializeAuth
    // leaves it out again.
    if (role.isString())
        auth.role = role.toString();
    auth.exp = o.value(QLatin1String("exp")).toDouble();
    return auth;
}

const QString& loginFailurePrefix()
{
    static const QString prefix = QStringLiteral("request failed (%1)");
    return prefix;
}

void authRequest(QObject* context, const char* path, const QJsonObject& body, AuthCallback done)
{
    HttpRequest request {
        "POST",
        joinUrl(endpoints().dataApi, path),
        { { "Content-Type", "application/json" } },
        QJsonDocument(body).toJson(QJsonDocument::Compact),
    };
    sendRequest(context, request, [done = std::move(done)](Result<HttpResponse> answer) {
        if (!answer) {
            done(tl::unexpected(answer.error()));
            return;
        }
        if (answer->status < 200 || answer->status > 299) {
            // The status only: the answer may repeat what was typed.
            qCWarning(lcAuth) << "sign-in refused by the data service with status"
                              << answer->status;
            // Prefers the service's own text; without one, status 401 reads "request failed
            // (401)".
            done(fail(detailOf(answer->body).value_or(loginFailurePrefix().arg(answer->status))));
            return;
        }
        const Result<QJsonValue> json = parseJsonBody(answer->body);
        if (!json) {
            done(fail(unreadableAnswer(QStringLiteral("data service"), answer->status)));
            return;
        }
        const AuthState auth = authFromResponse(json->toObject());
        // Saved before `done` runs, so requests started from the callback already carry the new
        // token.
        saveAuth(auth);
        done(auth);
    });
}
} // namespace

// Joined by hand because QJsonObject sorts its keys, which would lose the fixed order. Text goes
// through quoted, so names with quotes or backslashes still give valid JSON.
QByteArray serializeAuth(const AuthState& auth)
{
    QByteArray out = "{\"token\":" + quoted(auth.token) + ",\"user\":" + quoted(auth.user)
        + ",\"displayName\":" + quoted(auth.displayName) + ",\"entitlements\":[";
    for (qsizetype i = 0; i < auth.entitlements.size(); ++i) {
        if (i)
            out += ',';
        out += quoted(auth.entitlements[i]);
    }
    out += ']';
    if (auth.role)
        out += ",\"role\":" + quoted(*auth.role);
    out += ",\"exp\":" + number(auth.exp) + '}';
    return out;
}

AuthState authFromResponse(const QJsonObject& response)
{
    return readAuth(response, QLatin1String("display_name"));
}

// `store` must not be null, since it is read at once. The value found there replaces the one in
// memory, even when the new store has none.
void installSecretStore(std::shared_ptr<SecretStore> store)
{
    entry().store = std::move(store);
    entry().value = entry().store->read(authKey());
}

bool flushSecretStore(int timeoutMs) { return entry().store->flush(timeoutMs); }

std::optional<AuthState> loadAuth()
{
    // A reference to the live entry, not a copy: clearAuth below empties it, so it must not be
    // read after that call.
    const std::optional<QByteArray>& value = entry().value;
    if (!value || value->isEmpty())
        return std::nullopt;
    // Any JSON value parses here, not only objects and arrays: an entry that is JSON but not
    // an object (a number, a string, null) holds no token and is removed like one without.
    const Result<QJsonValue> json = parseJsonBody(*value);
    if (!json)
        return std::nullopt;
    const AuthState auth = readAuth(json->toObject(), QLatin1String("displayName"));
    if (auth.token.isEmpty() || auth.exp == 0 || auth.exp <= double(nowMs())) {
        clearAuth();
        return std::nullopt;
    }
    return auth;
}

// The memory copy changes first, so the next loadAuth sees the new session even if the store has
// yet to finish; flushSecretStore is the way to wait for that.
void saveAuth(const AuthState& auth)
{
    entry().value = serializeAuth(auth);
    entry().store->write(authKey(), *entry().value);
}

void clearAuth()
{
    entry().value.reset();
    entry().store->remove(authKey());
}

// Can change state: an expired session is removed on the way, and the request then goes out
// without the header.
HeaderList authHeaders()
{
    const std::optional<AuthState> auth = loadAuth();
    if (!auth)
        return {};
    return { { "Authorization", "Bearer " + auth->token.toUtf8() } };
}

void login(QObject* context, const QString& username, const QString& password, AuthCallback done)
{
    authRequest(context, "/v1/auth/login",
        QJsonObject {
            { QStringLiteral("username"), username }, { QStringLiteral("password"), password } },
        std::move(done));
}

void registerUser(QObject* context, const QString& username, const QString& password,
    const QString& displayName, AuthCallback done)
{
    authRequest(context, "/v1/auth/register",
        QJsonObject { { QStringLiteral("username"), username },
            { QStringLiteral("password"), password },
            { QStringLiteral("display_name"), displayName } },
        std::move(done));
}

void refreshSession(QObject* context, std::function<void(std::optional<AuthState>)> done)
{
    const std::optional<AuthState> auth = loadAuth();
    if (!auth) {
        // Answer asynchronously all the same, so callers see one behaviour.
        QTimer::singleShot(0, context, [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    HttpRequest request {
        "POST",
        joinUrl(endpoints().dataApi, "/v1/auth/refresh"),
        { { "Authorization", "Bearer " + auth->token.toUtf8() } },
        std::nullopt,
    };
    sendRequest(context, request, [done = std::move(done)](Result<HttpResponse> answer) {
        // A refusal or network error leaves the stored session alone, so the old token stays in
        // use until it expires.
        if (!answer || answer->status < 200 || answer->status > 299) {
            if (answer)
                qCWarning(lcAuth) << "session refresh refused with status" << answer->status;
            done(std::nullopt);
            return;
        }
        const Result<QJsonValue> json = parseJsonBody(answer->body);
        // The object test protects the current session: an array would convert to an empty object,
        // and saving that would overwrite a good token with an empty one.
        if (!json || !json->isObject()) {
            done(std::nullopt);
            return;
        }
        const AuthState fresh = authFromResponse(json->toObject());
        saveAuth(fresh);
        done(fresh);
    });
}

} // namespace verdanix::core
