#pragma once

#include "Error.h"
#include "http.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QJsonObject;

namespace verdanix::core {

class SecretStore;

/// The signed-in session.
struct AuthState
{
    QString token;
    QString user; ///< the username, the user's stable id
    QString displayName;
    QStringList entitlements;
    std::optional<QString> role; ///< absent when the service sent none
    double exp = 0; ///< expiry, epoch milliseconds

    bool operator==(const AuthState&) const = default;
};

/// Key of the stored session entry.
inline constexpr const char* AUTH_KEY = "verdanix.auth";

/// The stored form: a JSON object with exactly "token", "user", "displayName", "entitlements",
/// "role" (left out when absent) and "exp", in that order.
QByteArray serializeAuth(const AuthState& auth);

/// Builds the record from an authentication answer ("display_name" becomes displayName), as is.
AuthState authFromResponse(const QJsonObject& response);

/// Installs the persistent store and reads the stored entry into memory once. From then on the
/// in-memory copy is read on every request and every change is written through to the store.
void installSecretStore(std::shared_ptr<SecretStore> store);

/// Waits up to `timeoutMs` until every change of the stored session has reached the persistent
/// store (call before the program ends, so that a logout just before quitting is not lost).
bool flushSecretStore(int timeoutMs);

/// The stored, unexpired session, or none. An entry that is not JSON is left in place; one
/// that is not an object, or has no token, no `exp` or an expired one (exp at or before now),
/// is removed.
std::optional<AuthState> loadAuth();
void saveAuth(const AuthState& auth);
void clearAuth();

/// "Authorization: Bearer <token>" of the valid stored session, or no header at all.
HeaderList authHeaders();

using AuthCallback = std::function<void(Result<AuthState>)>;

/// Signs in; on success the new session is stored before `done` runs. Errors carry the service's
/// "detail" or "request failed (<status>)".
void login(QObject* context, const QString& username, const QString& password, AuthCallback done);

/// Registers a new account; same result and failures as login.
void registerUser(QObject* context, const QString& username, const QString& password,
    const QString& displayName, AuthCallback done);

/// Re-issues the session from the service's current state; none (and nothing changed) on any
/// failure or without a valid session, in which case nothing is sent.
void refreshSession(QObject* context, std::function<void(std::optional<AuthState>)> done);

} // namespace verdanix::core
