/*
 * Keeps users, password hashes, bearer tokens and feed grants in SQL tables, and turns a name and
 * password, or a token, into a user. Registration and sign-in make their cheap checks on the
 * caller's thread, hand the Argon2id work to a small pool, and return through a queued call that
 * does the remaining database work and issues a token. A presented token is hashed and looked up
 * by its digest, through one lookup shared by logout and both ways of authenticating. The pool
 * jobs touch neither the database nor the rate counters. createSchema has to run before anything
 * that queries the tables.
 */
#include "Accounts.h"

#include "Confusables.h"
#include "HttpTypes.h"
#include "SandboxEvents.h"

#include <QRegularExpression>

#include <sodium.h>

#include <algorithm>

#include <future>
#include <stdexcept>

namespace sandbox {

namespace {

// Counted in UTF-16 units (QString::size), while the minimum in registerUser counts code points:
// an emoji outside the basic plane is two here and one there.
constexpr int MAX_PASSWORD_CHARS = 256;
// Also in UTF-16 units, and applied after the name has been trimmed.
constexpr int MAX_DISPLAY_CHARS = 64;

// Gives the token's key in the tokens table: BLAKE2b over the UTF-8 bytes, 32 bytes written as 64
// hex digits. It is unsalted on purpose, since the same token must give the same digest for the
// lookup in session to find its row.
QString digestHex(const QString& token)
{
    const QByteArray in = token.toUtf8();
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(in.constData()),
        std::size_t(in.size()), nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

/// The Argon2id string of @p password; throws when the hash cannot be computed.
QString hashPassword(const QString& password)
{
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // libsodium draws a random salt and writes it, together with the cost limits, into the string.
    // Two users with the same password therefore get different strings, and verifyPassword needs
    // nothing but the string.
    if (crypto_pwhash_str(out, pw.constData(), std::size_t(pw.size()),
            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return QString::fromLatin1(out);
}

// Reads salt and limits back out of the hash string. A nonzero result covers a wrong password, a
// malformed hash and a failed computation alike, so each of them comes out as false.
bool verifyPassword(const QString& hash, const QString& password)
{
    const QByteArray h = hash.toLatin1();
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), std::size_t(pw.size())) == 0;
}

/// A hash made with the same limits as the real ones: checking a password of an unknown user
/// against it costs what a real check costs, so timing does not tell which usernames exist.
const QString& decoyHash()
{
    // A local static is initialised once even when several workers arrive together; the late ones
    // wait for the first.
    static const QString hash = hashPassword(QStringLiteral("no account has this password"));
    return hash;
}

QString tooManyFailures(std::int64_t waitMs)
{
    // Rounds up to whole seconds, so a refused caller is not told to wait 0 s: 1 ms gives 1, 1001
    // ms gives 2.
    return QStringLiteral("too many failed sign-ins; try again in %1 s").arg((waitMs + 999) / 1000);
}

} // namespace

Accounts::Accounts(Database& db, const Instruments& instruments, SandboxEvents* events, Clock clock)
    : m_db(db)
    , m_instruments(instruments)
    , m_events(events)
    , m_clock(std::move(clock))
{
    // Returns 1 when the library was already initialised, so a negative value alone is a failure.
    // It must precede the first hash and the first random token.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium failed to initialise");
    // Belongs to the thread that constructs Accounts. Queued calls aimed at it run there, which
    // needs that thread to run an event loop.
    m_context = std::make_unique<QObject>();
    // Argon2id takes 64 MiB per check: two at a time is plenty for a sandbox.
    m_pool.setMaxThreadCount(2);
    // Computes the decoy ahead of time; otherwise the first sign-in with an unknown name would pay
    // for two Argon2 runs and stand out by its delay.
    m_pool.start([] { decoyHash(); });
}

Accounts::~Accounts() = default;

// Runs the work on the pool, then queues its result back to this object's thread. The job count
// can be a plain int because it is raised here and lowered in the queued call, both on that
// thread. The work should report failure through its return value: nothing here catches an
// exception, and the slot is given back only after the work has returned.
template <typename T> void Accounts::hashing(std::function<T()> work, std::function<void(T)> then)
{
    // Counts running and waiting jobs together: with two threads and a limit of 16, up to 14 jobs
    // wait. The throw comes before the count is raised, so a refused job holds no slot.
    if (m_hashing >= MAX_HASHING)
        throw HttpError(503, QStringLiteral("too many sign-ins at once; try again in a moment"));
    ++m_hashing;
    QObject* context = m_context.get();
    m_pool.start([this, context, work = std::move(work), then = std::move(then)]() mutable {
        T value = work();
        QMetaObject::invokeMethod(
            context,
            [this, value = std::move(value), then = std::move(then)]() mutable {
                // Released before the continuation runs, so an exception from it cannot leave the
                // slot taken.
                --m_hashing;
                then(std::move(value));
            },
            Qt::QueuedConnection);
    });
}

void Accounts::createSchema()
{
    // Can be repeated on each start, but IF NOT EXISTS also means that an edited column definition
    // does not reach a table that is already there. The index on exp_ms serves the sweep of
    // expired tokens in issue.
    m_db.execScript(R"sql(
        CREATE TABLE IF NOT EXISTS users (
            username TEXT PRIMARY KEY,
            display_name TEXT NOT NULL,
            password_hash TEXT NOT NULL,
            role TEXT NOT NULL DEFAULT 'user',
            created_ms INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS entitlements (
            username TEXT NOT NULL REFERENCES users(username) ON DELETE CASCADE,
            code TEXT NOT NULL,
            PRIMARY KEY (username, code));
        CREATE TABLE IF NOT EXISTS tokens (
            digest TEXT PRIMARY KEY,
            username TEXT NOT NULL REFERENCES users(username) ON DELETE CASCADE,
            exp_ms INTEGER NOT NULL);
        CREATE INDEX IF NOT EXISTS tokens_exp ON tokens(exp_ms);
    )sql");
}

bool Accounts::isValidUsername(const QString& username)
{
    // Anchored at the true end: "$" would also let "alice" plus a line break pass as a second,
    // look-alike account.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.-]{1,32}")));
    return re.match(username).hasMatch();
}

void Accounts::createUser(const QString& username, const QString& hash, const QString& displayName,
    const QString& role, const QStringList& feeds)
{
    // The user row goes in first because the entitlements refer to it; the transaction ties the
    // account and its starting feeds together. The plain INSERT fails on a taken username instead
    // of overwriting that account.
    m_db.transaction([&] {
        m_db.prepare("INSERT INTO users (username, display_name, password_hash, role, created_ms) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)")
            .bind(1, username)
            .bind(2, displayName)
            .bind(3, hash)
            .bind(4, role)
            .bind(5, m_clock())
            .exec();
        // OR IGNORE lets a feed listed twice count once.
        for (const QString& code : feeds)
            m_db.prepare("INSERT OR IGNORE INTO entitlements (username, code) VALUES (?1, ?2)")
                .bind(1, username)
                .bind(2, code)
                .exec();
    });
}

bool Accounts::seedSampleAccounts(const QString& password)
{
    // COUNT yields a row even for an empty table, so the result of step needs no check.
    Statement count = m_db.prepare("SELECT COUNT(*) FROM users");
    count.step();
    if (count.integer(0) > 0)
        return false;
    // Collects the feeds of instruments with an empty front. The others are contracts, which
    // validateCode also refuses because another feed covers them.
    QStringList everything;
    for (const Instrument* i : m_instruments.all())
        if (i->front.isEmpty())
            everything << i->feed();
    // Each account gets its own salted hash; computed side by side because three Argon2 runs
    // one after the other would dominate the first start.
    auto alice = std::async(std::launch::async, hashPassword, password);
    auto bob = std::async(std::launch::async, hashPassword, password);
    // The third hash runs on the calling thread, which has to wait anyway. The get calls below
    // join the other two and rethrow a failure from them, and the database is written from this
    // thread alone.
    const QString adminHash = hashPassword(password);
    createUser("alice", alice.get(), "Alice", "user", { "md.BTC-USD", "md.ETH-USD" });
    createUser("bob", bob.get(), "Bob", "user", { "md.BTC-USD" });
    createUser("admin", adminHash, "Administrator", "admin", everything);
    return true;
}

QString Accounts::displayNameProblem(const QString& displayName)
{
    // Goes by code points, so a character outside the basic plane is judged as a whole and not as
    // two surrogate halves, which would be refused.
    for (const char32_t ch : displayName.toUcs4()) {
        switch (QChar::category(ch)) {
        case QChar::Other_Control:
        case QChar::Other_Format: // bidirectional overrides, zero-width characters
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return QStringLiteral("display name must not contain control, invisible or "
                                  "direction-override characters");
        default:
            break;
        }
        if (ch == U'<' || ch == U'>' || ch == U'&')
            return QStringLiteral("display name must not contain markup characters (<, > or &)");
    }
    if (mixesScripts(displayName))
        return QStringLiteral("display name must not mix scripts (Latin with Cyrillic, say)");
    // An empty string means no objection; registerUser tests for that.
    return {};
}

// Runs twice per registration: before the hash, to refuse early, and after it, because names may
// have been taken meanwhile. NOCASE folds ASCII letters only, which is enough because
// isValidUsername admits no others.
void Accounts::requireAvailable(const QString& username, const QString& displayName) const
{
    // Usernames name direct channels, so two that differ only in case would be confusing.
    Statement taken = m_db.prepare("SELECT 1 FROM users WHERE username = ?1 COLLATE NOCASE");
    taken.bind(1, username);
    if (taken.step())
        throw HttpError(409, QStringLiteral("username already taken"));
    // Chat shows display names: a second "Alice" could speak as the first, and so could one
    // that only looks like it ("AIice", or "Аlice" with a Cyrillic А).
    const QString skeleton = confusableSkeleton(displayName);
    // Skeletons are not stored, so this reads the users one by one and recomputes theirs; the cost
    // grows with the number of accounts.
    Statement names = m_db.prepare("SELECT display_name FROM users");
    while (names.step()) {
        // Tried before the skeleton so that a plain duplicate gets the simpler message.
        if (names.text(0).compare(displayName, Qt::CaseInsensitive) == 0)
            throw HttpError(409, QStringLiteral("display name already taken"));
        if (confusableSkeleton(names.text(0)) == skeleton)
            throw HttpError(409,
                QStringLiteral("display name looks like one already taken (%1)")
                    .arg(names.text(0)));
    }
}

void Accounts::setRegistrationsPerMinute(int limit)
{
    // Replaces the whole counter, so registrations counted so far are forgotten.
    m_registeredByAddress = WindowCounter(limit, 60'000);
}

// Refusals found before hashing are thrown straight at the caller; later ones are thrown out of
// the function handed to done. A caller has to handle both.
void Accounts::registerUser(const QString& username, const QString& password,
    const QString& displayName, const QString& peer, SessionCallback done)
{
    const std::int64_t now = m_clock();
    if (const std::int64_t waitMs = m_registeredByAddress.waitMs(peer, now); waitMs > 0)
        throw HttpError(429,
            QStringLiteral("too many registrations from this address; try again in %1 s")
                .arg((waitMs + 999) / 1000));
    if (username.isEmpty())
        throw HttpError(422, QStringLiteral("username must not be empty"));
    if (password.isEmpty())
        throw HttpError(422, QStringLiteral("password must not be empty"));
    if (!isValidUsername(username))
        throw HttpError(422,
            QStringLiteral("username may only use letters, digits, '.', '_' and "
                           "'-' (at most 32)"));
    if (password.toUcs4().size() < MIN_PASSWORD_CHARS)
        throw HttpError(
            422, QStringLiteral("password must be at least %1 characters").arg(MIN_PASSWORD_CHARS));
    if (password.size() > MAX_PASSWORD_CHARS)
        throw HttpError(422, QStringLiteral("password is too long"));
    // A blank display name falls back to the username. The trimmed form is the one checked,
    // compared and stored.
    const QString display = displayName.trimmed().isEmpty() ? username : displayName.trimmed();
    if (display.size() > MAX_DISPLAY_CHARS)
        throw HttpError(422, QStringLiteral("display name is too long"));
    if (const QString problem = displayNameProblem(display); !problem.isEmpty())
        throw HttpError(422, problem);
    requireAvailable(username, display);
    // Counted this late so that bad input or a taken name does not use up the address's allowance.
    // A request that hashing then turns away for lack of a slot has been counted.
    m_registeredByAddress.add(peer, now);
    hashing<QString>(
        [password]() -> QString {
            // The exception must not leave the pool job, so an empty string, which a real hash
            // cannot be, carries the failure across.
            try {
                return hashPassword(password);
            } catch (const std::exception&) {
                return {}; // reported on the event loop's side
            }
        },
        [this, username, display, done = std::move(done)](const QString& hash) {
            // done receives a function and not a session, so errors surface inside the caller's
            // own handling. The account is created when that function is called; calling it again
            // would find the name taken.
            done([=, this]() -> Session {
                if (hash.isEmpty())
                    throw std::runtime_error("password hashing ran out of memory");
                // Another registration may have taken a name while the hash was computed.
                requireAvailable(username, display);
                // The check above and this insert run back to back on one thread, so no other
                // registration can slip in between.
                createUser(username, hash, display, "user", basicTier());
                // Read back so that the session carries the stored grants. The dereference rests
                // on the row just inserted.
                const User user = *find(username);
                if (m_events)
                    emit m_events->userRegistered(user.username, user.displayName);
                return issue(user);
            });
        });
}

void Accounts::login(
    const QString& username, const QString& password, const QString& peer, SessionCallback done)
{
    // "Alice" and "ALICE" share one failure counter, while the lookup below uses the name as typed
    // and matches its exact case.
    const QString userKey = username.toLower();
    const std::int64_t now = m_clock();
    // Refused before any hashing: guessing costs the guesser time, not the services.
    const std::int64_t waitMs
        = std::max(m_failedByUser.waitMs(userKey, now), m_failedByAddress.waitMs(peer, now));
    // Reports the longer of the two waits, since a retry after the shorter would be refused again:
    // 10 s for the name and 40 s for the address gives 40 s.
    if (waitMs > 0)
        throw HttpError(429, tooManyFailures(waitMs));
    // Refused without hashing. Neither condition depends on which accounts exist, so the quick
    // answer reveals nothing about them. The failure is charged to the address alone.
    if (username.isEmpty() || password.size() > MAX_PASSWORD_CHARS) {
        m_failedByAddress.add(peer, now);
        throw HttpError(401, QStringLiteral("invalid username or password"));
    }
    QString hash;
    {
        // The inner scope ends the statement before the job is queued. The hash stays empty for an
        // unknown name.
        Statement st = m_db.prepare("SELECT password_hash FROM users WHERE username = ?1");
        st.bind(1, username);
        if (st.step())
            hash = st.text(0);
    }
    hashing<bool>(
        [this, hash, password]() {
            // An unknown user is checked against the decoy, at the same cost, and fails.
            ++m_checks;
            // Applied after the check and not in place of it, so both cases run Argon2 once.
            const bool known = !hash.isEmpty();
            const bool match = verifyPassword(known ? hash : decoyHash(), password);
            return known && match;
        },
        [this, username, userKey, peer, done = std::move(done)](bool ok) {
            done([=, this]() -> Session {
                // The clock is read again because waiting for a thread and hashing took time; the
                // failure counts from its finish.
                const std::int64_t at = m_clock();
                if (!ok) {
                    m_failedByUser.add(userKey, at);
                    m_failedByAddress.add(peer, at);
                    throw HttpError(401, QStringLiteral("invalid username or password"));
                }
                // The address keeps its failures, so signing in to one account does not wipe those
                // made against others from the same place.
                m_failedByUser.clear(userKey);
                // Read after the wait, so the session carries the grants as they stand now. A
                // missing user gets the same message as a wrong password.
                const std::optional<User> user = find(username);
                if (!user)
                    throw HttpError(401, QStringLiteral("invalid username or password"));
                return issue(*user);
            });
        });
}

void Accounts::logout(const QByteArray& header)
{
    const QByteArray prefix = "bearer ";
    if (header.left(prefix.size()).toLower() != prefix)
        throw HttpError(401, QStringLiteral("not authenticated"));
    // Parses the header as authenticate does, but goes through session because the digest is
    // needed to delete the row.
    const std::optional<TokenSession> s
        = session(QString::fromLatin1(header.mid(prefix.size()).trimmed()));
    if (!s)
        throw HttpError(401, QStringLiteral("invalid or expired token"));
    m_db.prepare("DELETE FROM tokens WHERE digest = ?1").bind(1, s->digest).exec();
    // Sent after the row is gone, so a listener that looks the token up again finds nothing.
    // Listeners get the digest; the token itself is not stored.
    if (m_events)
        emit m_events->sessionEnded(s->digest);
}

Session Accounts::refresh(const User& user)
{
    // The passed user may be as old as its token, so role and grants are read afresh. The old
    // token's row is left alone.
    const auto current = find(user.username);
    if (!current)
        throw HttpError(401, QStringLiteral("unknown user"));
    return issue(*current);
}

Session Accounts::issue(const User& user)
{
    // 32 bytes become 43 base64url characters once the padding is dropped, well within the 128
    // that session accepts.
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    Session s;
    s.token = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(raw), sizeof raw)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    s.user = user;
    const std::int64_t now = m_clock();
    s.expMs = now + TOKEN_TTL_MS;
    // Each issue also sweeps out the expired tokens. The <= here complements the > in session: a
    // token expiring exactly now is already invalid there and is removed here.
    m_db.prepare("DELETE FROM tokens WHERE exp_ms <= ?1").bind(1, now).exec();
    m_db.prepare("INSERT INTO tokens (digest, username, exp_ms) VALUES (?1, ?2, ?3)")
        .bind(1, digestHex(s.token))
        .bind(2, user.username)
        .bind(3, s.expMs)
        .exec();
    return s;
}

std::optional<User> Accounts::authenticate(const QByteArray& header) const
{
    // The scheme name is case-insensitive in HTTP.
    const QByteArray prefix = "bearer ";
    if (header.left(prefix.size()).toLower() != prefix)
        return std::nullopt;
    return authenticateToken(QString::fromLatin1(header.mid(prefix.size()).trimmed()));
}

std::optional<User> Accounts::authenticateToken(const QString& token) const
{
    const std::optional<TokenSession> s = session(token);
    if (!s)
        return std::nullopt;
    return s->user;
}

std::optional<TokenSession> Accounts::session(const QString& token) const
{
    // Longer input cannot be an issued token, so it is turned away before hashing.
    if (token.isEmpty() || token.size() > 128)
        return std::nullopt;
    const QString digest = digestHex(token);
    Statement st
        = m_db.prepare("SELECT username, exp_ms FROM tokens WHERE digest = ?1 AND exp_ms > ?2");
    // Expiry is part of the query, so callers cannot tell an expired token from an unknown one.
    st.bind(1, digest).bind(2, m_clock());
    if (!st.step())
        return std::nullopt;
    // The user is loaded on each lookup, so a changed grant shows with the next request and needs
    // no new token. The token statement stays on its row meanwhile, because the expiry is read
    // from it below.
    const std::optional<User> user = find(st.text(0));
    if (!user)
        return std::nullopt;
    return TokenSession { *user, st.integer(1), digest };
}

QStringList Accounts::entitlementsOf(const QString& username) const
{
    QStringList out;
    Statement st = m_db.prepare("SELECT code FROM entitlements WHERE username = ?1 ORDER BY code");
    st.bind(1, username);
    while (st.step())
        out << st.text(0);
    return out;
}

// Matches the username in its exact case and fills in the grants with a second query.
std::optional<User> Accounts::find(const QString& username) const
{
    Statement st
        = m_db.prepare("SELECT username, display_name, role FROM users WHERE username = ?1");
    st.bind(1, username);
    if (!st.step())
        return std::nullopt;
    User u { st.text(0), st.text(1), st.text(2), {} };
    u.entitlements = entitlementsOf(u.username);
    return u;
}

QVector<User> Accounts::roster() const
{
    QVector<User> out;
    Statement st = m_db.prepare("SELECT username, display_name, role FROM users ORDER BY username");
    while (st.step())
        out.push_back({ st.text(0), st.text(1), st.text(2), {} });
    // A second pass, once the user statement has run to its end; it costs one query per user.
    for (User& u : out)
        u.entitlements = entitlementsOf(u.username);
    return out;
}

QString Accounts::validateCode(const QString& code) const
{
    // Administrators type codes by hand ("md.spy", "MD.SPY"): the prefix and the symbol's case
    // are normalised so a grant always lands on the code the feeds are checked against.
    static const QRegularExpression re(QStringLiteral("^md\\.([A-Za-z0-9=.^-]{1,32})$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(code);
    if (!m.hasMatch())
        throw HttpError(422, QStringLiteral("malformed entitlement code: expected md.<SYMBOL>"));
    // The symbol is tried as typed and then in upper case. "MD.spy" captures "spy", which is
    // looked up, then "SPY"; the result is that instrument's own feed code, whatever was typed.
    const QString symbol = m.captured(1);
    const Instrument* inst = m_instruments.find(symbol);
    if (!inst)
        inst = m_instruments.find(symbol.toUpper());
    if (!inst)
        throw HttpError(404, QStringLiteral("unknown symbol %1").arg(symbol));
    // A contract is refused rather than quietly mapped, and the message names the feed to use
    // instead.
    if (!inst->front.isEmpty())
        throw HttpError(422, QStringLiteral("contracts are covered by %1").arg(inst->feed()));
    return inst->feed();
}

bool Accounts::grant(const QString& username, const QString& code)
{
    return changeGrant(
        username, code, "INSERT OR IGNORE INTO entitlements (username, code) VALUES (?1, ?2)");
}

bool Accounts::revoke(const QString& username, const QString& code)
{
    return changeGrant(
        username, code, "DELETE FROM entitlements WHERE username = ?1 AND code = ?2");
}

// Shared by grant and revoke, whose statements must both take the username as ?1 and the code as
// ?2. The user is checked before the code, so an unknown user gets 404 even with a malformed code.
bool Accounts::changeGrant(const QString& username, const QString& code, const char* sql)
{
    if (!find(username))
        throw HttpError(404, QStringLiteral("unknown user %1").arg(username));
    const QString canonical = validateCode(code);
    m_db.prepare(sql).bind(1, username).bind(2, canonical).exec();
    // Must be read directly after the statement. It is 0 when a grant was already held or a
    // revoked one was absent, and then no event goes out.
    const bool changed = m_db.changes() > 0;
    if (changed && m_events)
        emit m_events->entitlementsChanged(username, entitlementsOf(username));
    return changed;
}

} // namespace sandbox
