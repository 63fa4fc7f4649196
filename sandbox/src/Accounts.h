#pragma once

#include "Database.h"
#include "Market.h"
#include "RateLimit.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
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

/// A valid token: who it signs in, until when, and its stored digest.
struct TokenSession
{
    User user;
    std::int64_t expMs = 0;
    QString digest;
};

/// Accounts, password hashes, bearer tokens and feed grants.
///
/// Passwords are stored as Argon2id strings (libsodium, interactive limits), hashed and checked
/// on worker threads so that sign-ins never stall the services' event loop. An unknown username
/// costs the same check as a known one. Failed sign-ins are limited per username and per
/// address. Tokens are 256 random bits handed out once; only their BLAKE2b digest is stored,
/// with an expiry. A refresh issues a new token carrying the user's current grants and leaves
/// the old one valid until it expires (the gateway keeps the token it connected with).
class Accounts
{
public:
    static constexpr std::int64_t TOKEN_TTL_MS = 12LL * 3600 * 1000;
    static constexpr int MIN_PASSWORD_CHARS = 8;
    /// Failed sign-ins allowed per username, and per client address, in FAILURE_WINDOW_MS.
    static constexpr int FAILURES_PER_USER = 5;
    static constexpr int FAILURES_PER_ADDRESS = 20;
    static constexpr std::int64_t FAILURE_WINDOW_MS = 60000;
    /// Sign-ins and registrations waiting for a hashing thread; more are refused with 503.
    static constexpr int MAX_HASHING = 16;

    /// Gives the session of a finished sign-in, or throws the HttpError that refused it.
    using SessionResult = std::function<Session()>;
    using SessionCallback = std::function<void(const SessionResult&)>;

    Accounts(Database& db, const Instruments& instruments, SandboxEvents* events, Clock clock);
    ~Accounts();

    void createSchema();
    /// Creates alice, bob and admin with @p password when the store has no users yet.
    /// Returns true when it created them.
    bool seedSampleAccounts(const QString& password);

    /// Registers a user. Malformed input throws HttpError 422 and a taken username or display
    /// name 409 at once; otherwise the password is hashed on a worker thread and @p done runs
    /// later on this object's thread (the names are checked again there).
    /// @p peer is the client's address: past the registration limit it is refused with 429. A
    /// display name confusable with one taken (the Unicode confusable skeleton) is refused with
    /// 409, one that mixes scripts with 422.
    void registerUser(const QString& username, const QString& password, const QString& displayName,
        const QString& peer, SessionCallback done);
    /// Registrations one address may make per minute.
    void setRegistrationsPerMinute(int limit);
    /// Checks a password on a worker thread; @p done runs later on this object's thread, its
    /// result throwing 401 for an unknown user or a wrong password. Throws 429 at once while
    /// the username or @p peer (the client's address) has too many recent failures, and 503
    /// when too many sign-ins are waiting.
    void login(const QString& username, const QString& password, const QString& peer,
        SessionCallback done);
    Session refresh(const User& user);
    /// Revokes the token of @p authorizationHeader and ends the gateway sessions that use it.
    /// Throws 401 when there is no valid token.
    void logout(const QByteArray& authorizationHeader);

    /// The user behind an "Authorization: Bearer <token>" header value, if valid and unexpired.
    std::optional<User> authenticate(const QByteArray& authorizationHeader) const;
    /// Same for a bare token (the gateway's Auth frame).
    std::optional<User> authenticateToken(const QString& token) const;
    /// The session of a valid, unexpired token.
    std::optional<TokenSession> session(const QString& token) const;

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
    /// Why @p displayName cannot be shown safely as a sender (control, formatting or
    /// direction-override characters, markup), or empty when it can.
    static QString displayNameProblem(const QString& displayName);
    /// Password checks run so far, for known and unknown usernames alike (tests).
    int passwordChecks() const { return m_checks.load(); }

private:
    template <typename T> void hashing(std::function<T()> work, std::function<void(T)> then);
    /// Throws 409 when the username, or the display name in any letter case, is taken.
    void requireAvailable(const QString& username, const QString& displayName) const;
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
    WindowCounter m_failedByUser { FAILURES_PER_USER, FAILURE_WINDOW_MS };
    WindowCounter m_failedByAddress { FAILURES_PER_ADDRESS, FAILURE_WINDOW_MS };
    /// One client could otherwise register dozens of accounts a second.
    WindowCounter m_registeredByAddress { 5, 60'000 };
    int m_hashing = 0; ///< jobs handed to the pool and not yet finished
    std::atomic<int> m_checks { 0 };
    /// Receives the finished jobs on this object's thread; destroyed after the pool, so a job
    /// that finishes during shutdown is dropped.
    std::unique_ptr<QObject> m_context;
    QThreadPool m_pool; ///< last: its destruction waits for the running jobs
};

} // namespace sandbox
