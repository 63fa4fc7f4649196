#pragma once

#include "Database.h"
#include "Market.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace sandbox {

class SandboxEvents;

/// A signed-up user as the services see it.
struct User
{
    QString username;
    QString displayName;
    QString role; ///< "user" or "admin"
    QStringList entitlements;

    bool isAdmin() const { return role == QLatin1String("admin"); }
    bool holds(const QString& feed) const { return entitlements.contains(feed); }
};

/// An issued bearer token and the user it signs in.
struct Session
{
    QString token;
    User user;
    std::int64_t expMs = 0;
};

/// Accounts, password hashes, bearer tokens and feed grants.
///
/// Passwords are stored as Argon2id strings (libsodium, interactive limits). Tokens are 256
/// random bits handed out once; only their BLAKE2b digest is stored, with an expiry. A refresh
/// issues a new token carrying the user's current grants and leaves the old one valid until it
/// expires (the gateway keeps the token it connected with).
class Accounts
{
public:
    static constexpr std::int64_t TOKEN_TTL_MS = 12LL * 3600 * 1000;

    Accounts(Database& db, const Instruments& instruments, SandboxEvents* events, Clock clock);

    void createSchema();
    /// Creates alice, bob and admin with @p password when the store has no users yet.
    /// Returns true when it created them.
    bool seedSampleAccounts(const QString& password);

    /// Throws HttpError: 422 for empty or malformed input, 409 for a taken username.
    Session registerUser(
        const QString& username, const QString& password, const QString& displayName);
    /// Throws HttpError 401 for an unknown user or a wrong password.
    Session login(const QString& username, const QString& password);
    Session refresh(const User& user);

    /// The user behind an "Authorization: Bearer <token>" header value, if valid and unexpired.
    std::optional<User> authenticate(const QByteArray& authorizationHeader) const;
    /// Same for a bare token (the gateway's Auth frame).
    std::optional<User> authenticateToken(const QString& token) const;

    std::optional<User> find(const QString& username) const;
    /// Every user, in username order.
    QVector<User> roster() const;

    /// Administrator grant/revoke. Throw 404 (unknown user or symbol) or 422 (malformed code).
    /// Return whether anything changed.
    bool grant(const QString& username, const QString& code);
    bool revoke(const QString& username, const QString& code);

    /// Feeds a newly registered user starts with.
    static QStringList basicTier() { return { QStringLiteral("md.BTC-USD") }; }
    /// Sanity rules for usernames; also keeps "dm:a:b" channel names unambiguous.
    static bool isValidUsername(const QString& username);

private:
    Session issue(const User& user);
    QStringList entitlementsOf(const QString& username) const;
    /// The canonical "md.<SYMBOL>" for @p code; throws 422 or 404.
    QString validateCode(const QString& code) const;
    /// Runs one grant change (?1 username, ?2 code) and announces it when it changed anything.
    bool changeGrant(const QString& username, const QString& code, const char* sql);
    /// Stores a user whose password is already hashed.
    void createUser(const QString& username, const QString& passwordHash,
        const QString& displayName, const QString& role, const QStringList& feeds);

    Database& m_db;
    const Instruments& m_instruments;
    SandboxEvents* m_events;
    Clock m_clock;
};

} // namespace sandbox
