/*
 * Keeps the users' watchlists, positions, alert rules, workspaces, drawings and chat lines in
 * SQLite. createSchema() has to run before the other methods; seedSamples() and then
 * noteChannels() complete the start-up. Changes to watchlists, alert rules and chat are announced
 * through SandboxEvents once written, while positions, workspaces and drawings are stored without
 * a signal. Lists come back in a fixed order, taken from a sequence number, a row id or a time
 * stamp.
 */
#include "UserStore.h"

#include "SandboxEvents.h"

namespace sandbox {

// The events pointer may be null, in which case changes are stored without being announced; each
// emit below checks for it.
UserStore::UserStore(Database& db, SandboxEvents* events, Clock clock)
    : m_db(db)
    , m_events(events)
    , m_clock(std::move(clock))
{ }

void UserStore::createSchema()
{
    // Runs at each start, so everything is created only if missing. The composite primary keys are
    // what the INSERT OR IGNORE and ON CONFLICT statements below rely on to detect duplicates.
    // AUTOINCREMENT keeps the id of a deleted alert from being given to a later rule.
    m_db.execScript(R"sql(
        CREATE TABLE IF NOT EXISTS watchlist (
            username TEXT NOT NULL,
            symbol TEXT NOT NULL,
            seq INTEGER NOT NULL,
            PRIMARY KEY (username, symbol));
        CREATE TABLE IF NOT EXISTS positions (
            username TEXT NOT NULL,
            symbol TEXT NOT NULL,
            qty REAL NOT NULL,
            avg_cost REAL NOT NULL,
            seq INTEGER NOT NULL,
            PRIMARY KEY (username, symbol));
        CREATE TABLE IF NOT EXISTS alerts (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            username TEXT NOT NULL,
            symbol TEXT NOT NULL,
            op TEXT NOT NULL CHECK (op IN ('above', 'below')),
            threshold REAL NOT NULL,
            status TEXT NOT NULL DEFAULT 'armed',
            fired_price REAL,
            triggered_at INTEGER,
            created_ms INTEGER NOT NULL);
        CREATE INDEX IF NOT EXISTS alerts_user ON alerts(username);
        CREATE TABLE IF NOT EXISTS workspace (
            username TEXT PRIMARY KEY,
            layout TEXT NOT NULL);
        CREATE TABLE IF NOT EXISTS drawings (
            username TEXT NOT NULL,
            symbol TEXT NOT NULL,
            body TEXT NOT NULL,
            PRIMARY KEY (username, symbol));
        CREATE TABLE IF NOT EXISTS chat (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            channel TEXT NOT NULL,
            username TEXT NOT NULL,
            sender TEXT NOT NULL,
            body TEXT NOT NULL,
            ts INTEGER NOT NULL);
        CREATE INDEX IF NOT EXISTS chat_channel ON chat(channel, ts);
        CREATE TABLE IF NOT EXISTS channels (
            name TEXT PRIMARY KEY,
            opened_by TEXT NOT NULL,
            opened_ms INTEGER NOT NULL);
        CREATE INDEX IF NOT EXISTS channels_opener ON channels(opened_by);
        CREATE TABLE IF NOT EXISTS meta (
            key TEXT PRIMARY KEY,
            value TEXT NOT NULL);
        CREATE TABLE IF NOT EXISTS workspaces (
            username TEXT NOT NULL,
            name TEXT NOT NULL,
            layout TEXT NOT NULL,
            updated_ms INTEGER NOT NULL,
            PRIMARY KEY (username, name));
    )sql");
    // The one layout of earlier versions becomes the workspace "main".
    m_db.transaction([this] {
        // Copy and delete share one transaction, so a layout cannot be lost between them. An
        // existing "main" wins over the old layout, and the emptied table makes later runs do
        // nothing.
        m_db.execScript(R"sql(
            INSERT OR IGNORE INTO workspaces (username, name, layout, updated_ms)
                SELECT username, 'main', layout, 0 FROM workspace;
            DELETE FROM workspace;
        )sql");
    });
}

// Fills the channel table from two sources, and the order counts: a listed channel is entered
// first, so the back-fill from chat lines ignores it and no user becomes its opener.
void UserStore::noteChannels(const QStringList& listed)
{
    m_db.transaction([&] {
        // The empty opener keeps these channels out of any named user's count in
        // channelsOpenedBy().
        for (const QString& channel : listed)
            m_db.prepare("INSERT OR IGNORE INTO channels (name, opened_by, opened_ms) VALUES (?1, "
                         "'', 0)")
                .bind(1, channel)
                .exec();
        // Stores from before channels were tracked: whoever wrote a channel's oldest line
        // opened it.
        m_db.execScript(R"sql(
            INSERT OR IGNORE INTO channels (name, opened_by, opened_ms)
                SELECT c.channel, c.username, c.ts FROM chat c
                WHERE c.channel NOT LIKE 'dm:%'
                  AND c.id = (SELECT MIN(id) FROM chat WHERE channel = c.channel);
        )sql");
    });
}

void UserStore::seedSamples()
{
    // The marker row, not the presence of data, decides whether to seed, so samples that a user
    // has since removed do not come back at the next start.
    Statement seeded = m_db.prepare("SELECT value FROM meta WHERE key = 'samples'");
    if (seeded.step())
        return;
    m_db.transaction([&] {
        const std::pair<const char*, QStringList> lists[] = {
            { "alice", { "BTC-USD", "ETH-USD" } },
            { "bob", { "BTC-USD" } },
            { "admin", { "BTC-USD", "ETH-USD", "AAPL", "SPY", "EURUSD" } },
        };
        for (const auto& [user, symbols] : lists) {
            // Numbering restarts for each user; the third symbol of admin's list, AAPL, gets 3.
            int seq = 0;
            for (const QString& s : symbols)
                m_db.prepare("INSERT OR IGNORE INTO watchlist (username, symbol, seq) VALUES (?1, "
                             "?2, ?3)")
                    .bind(1, QString::fromLatin1(user))
                    .bind(2, s)
                    .bind(3, ++seq)
                    .exec();
        }
        // One reading of the clock dates all sample lines, which keeps their spacing exact:
        // 3600000 ms puts the welcome line one hour back, the others 30 and 20 minutes.
        const std::int64_t now = m_clock();
        const struct
        {
            const char *channel, *user, *sender, *body;
            std::int64_t agoMs;
        } lines[] = {
            { "general", "admin", "Administrator",
                "Welcome to Verdanix. Type a command, e.g. BTC-USD GP.", 3600000 },
            { "general", "alice", "Alice", "morning all", 1800000 },
            { "crypto", "bob", "Bob", "BTC holding up well today", 1200000 },
        };
        for (const auto& l : lines)
            m_db.prepare("INSERT INTO chat (channel, username, sender, body, ts) VALUES (?1, ?2, "
                         "?3, ?4, ?5)")
                .bind(1, QString::fromLatin1(l.channel))
                .bind(2, QString::fromLatin1(l.user))
                .bind(3, QString::fromLatin1(l.sender))
                .bind(4, QString::fromUtf8(l.body))
                .bind(5, now - l.agoMs)
                .exec();
        // Written in the same transaction as the samples, so an interrupted seeding leaves no
        // marker and is tried again.
        m_db.prepare("INSERT INTO meta (key, value) VALUES ('samples', '1')").exec();
    });
}

QStringList UserStore::watchlist(const QString& user) const
{
    QStringList out;
    Statement st = m_db.prepare("SELECT symbol FROM watchlist WHERE username = ?1 ORDER BY seq");
    st.bind(1, user);
    while (st.step())
        out << st.text(0);
    return out;
}

// Appends at the end of the user's list: with sequence numbers 1, 2 and 4 present the new symbol
// gets 5, and COALESCE gives 1 for an empty list. A symbol already listed keeps its place.
void UserStore::addWatch(const QString& user, const QString& symbol)
{
    m_db.prepare("INSERT OR IGNORE INTO watchlist (username, symbol, seq) VALUES (?1, ?2, "
                 "(SELECT COALESCE(MAX(seq), 0) + 1 FROM watchlist WHERE username = ?1))")
        .bind(1, user)
        .bind(2, symbol)
        .exec();
    // An ignored duplicate changes no row, so listeners hear only about real additions.
    if (m_db.changes() > 0 && m_events)
        emit m_events->watchlistChanged(user);
}

void UserStore::removeWatch(const QString& user, const QString& symbol)
{
    m_db.prepare("DELETE FROM watchlist WHERE username = ?1 AND symbol = ?2")
        .bind(1, user)
        .bind(2, symbol)
        .exec();
    if (m_db.changes() > 0 && m_events)
        emit m_events->watchlistChanged(user);
}

QVector<Position> UserStore::positions(const QString& user) const
{
    QVector<Position> out;
    Statement st = m_db.prepare(
        "SELECT symbol, qty, avg_cost FROM positions WHERE username = ?1 ORDER BY seq");
    st.bind(1, user);
    while (st.step())
        out.push_back({ st.text(0), st.real(1), st.real(2) });
    return out;
}

// Inserts or overwrites one position. The update leaves seq alone, so an edited position keeps its
// place in positions(). A quantity of zero is stored like any other; removing the row takes
// deletePosition().
void UserStore::putPosition(const QString& user, const QString& symbol, double qty, double avgCost)
{
    m_db.prepare(
            "INSERT INTO positions (username, symbol, qty, avg_cost, seq) VALUES (?1, ?2, ?3, ?4, "
            "(SELECT COALESCE(MAX(seq), 0) + 1 FROM positions WHERE username = ?1)) "
            "ON CONFLICT (username, symbol) DO UPDATE SET qty = excluded.qty, "
            "avg_cost = excluded.avg_cost")
        .bind(1, user)
        .bind(2, symbol)
        .bind(3, qty)
        .bind(4, avgCost)
        .exec();
}

// A missing position is not an error, and the caller is not told whether a row was removed.
void UserStore::deletePosition(const QString& user, const QString& symbol)
{
    m_db.prepare("DELETE FROM positions WHERE username = ?1 AND symbol = ?2")
        .bind(1, user)
        .bind(2, symbol)
        .exec();
}

namespace {

// Reads columns by number, so the indexes must follow the order in RULE_COLUMNS. Price and time of
// firing are NULL until a rule fires and are then left at AlertRule's own defaults.
AlertRule readRule(const Statement& st)
{
    AlertRule r;
    r.id = st.integer(0);
    r.username = st.text(1);
    r.symbol = st.text(2);
    r.op = st.text(3);
    r.threshold = st.real(4);
    r.status = st.text(5);
    if (!st.isNull(6))
        r.firedPrice = st.real(6);
    if (!st.isNull(7))
        r.triggeredAt = st.integer(7);
    return r;
}

// Shared start of the rule queries; the trailing space separates the table name from the WHERE
// that callers append.
constexpr const char* RULE_COLUMNS
    = "SELECT id, username, symbol, op, threshold, status, fired_price, triggered_at FROM alerts ";

} // namespace

QVector<AlertRule> UserStore::alerts(const QString& user) const
{
    QVector<AlertRule> out;
    const QByteArray sql = QByteArray(RULE_COLUMNS) + "WHERE username = ?1 ORDER BY id";
    Statement st = m_db.prepare(sql.constData());
    st.bind(1, user);
    while (st.step())
        out.push_back(readRule(st));
    return out;
}

// The status is not given, so the column default makes the new rule armed and armedAlerts()
// returns it from then on. The table's CHECK accepts no op other than "above" or "below".
std::int64_t UserStore::createAlert(
    const QString& user, const QString& symbol, const QString& op, double threshold)
{
    m_db.prepare("INSERT INTO alerts (username, symbol, op, threshold, created_ms) "
                 "VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, user)
        .bind(2, symbol)
        .bind(3, op)
        .bind(4, threshold)
        .bind(5, m_clock())
        .exec();
    // Read before the signal: a directly connected slot runs inside emit, and an insert made there
    // would change the last id.
    const std::int64_t id = m_db.lastInsertId();
    if (m_events)
        emit m_events->alertRulesChanged(user);
    return id;
}

// The user is part of the condition, so an id that belongs to someone else deletes nothing and
// gives false, just like an unknown id.
bool UserStore::deleteAlert(const QString& user, std::int64_t id)
{
    m_db.prepare("DELETE FROM alerts WHERE id = ?1 AND username = ?2")
        .bind(1, id)
        .bind(2, user)
        .exec();
    const bool changed = m_db.changes() > 0;
    if (changed && m_events)
        emit m_events->alertRulesChanged(user);
    return changed;
}

// Covers the rules of all users, unlike alerts(), which returns one user's rules whatever their
// status.
QVector<AlertRule> UserStore::armedAlerts() const
{
    QVector<AlertRule> out;
    const QByteArray sql = QByteArray(RULE_COLUMNS) + "WHERE status = 'armed' ORDER BY id";
    Statement st = m_db.prepare(sql.constData());
    while (st.step())
        out.push_back(readRule(st));
    return out;
}

// Moves a rule from armed to triggered once. If a rule fires at 101.5 and is reported again at
// 103, the second call returns false and 101.5 stays stored. An unknown id also gives false.
bool UserStore::markTriggered(std::int64_t id, double price, std::int64_t ts)
{
    QString user;
    {
        // The owner's name is needed for the signal. The inner block ends this query before the
        // update runs, so no open read spans the write.
        Statement st
            = m_db.prepare("SELECT username FROM alerts WHERE id = ?1 AND status = 'armed'");
        st.bind(1, id);
        if (!st.step())
            return false;
        user = st.text(0);
    }
    m_db.prepare("UPDATE alerts SET status = 'triggered', fired_price = ?2, triggered_at = ?3 "
                 "WHERE id = ?1 AND status = 'armed'")
        .bind(1, id)
        .bind(2, price)
        .bind(3, ts)
        .exec();
    const bool changed = m_db.changes() > 0;
    if (changed && m_events)
        emit m_events->alertRulesChanged(user);
    return changed;
}

// An empty result means no such workspace, which saveWorkspace() and deleteWorkspace() use as
// their existence test.
std::optional<QByteArray> UserStore::workspace(const QString& user, const QString& name) const
{
    Statement st = m_db.prepare("SELECT layout FROM workspaces WHERE username = ?1 AND name = ?2");
    st.bind(1, user).bind(2, name);
    if (!st.step())
        return std::nullopt;
    return st.text(0).toUtf8();
}

QVector<WorkspaceEntry> UserStore::workspaces(const QString& user) const
{
    // Row ids give the order of creation; saving a workspace again updates its row in place and
    // does not move it.
    Statement st = m_db.prepare(
        "SELECT name, updated_ms FROM workspaces WHERE username = ?1 ORDER BY rowid");
    st.bind(1, user);
    QVector<WorkspaceEntry> out;
    while (st.step())
        out.append({ st.text(0), st.integer(1) });
    return out;
}

bool UserStore::saveWorkspace(
    const QString& user, const QString& name, const QByteArray& layoutJson)
{
    bool saved = false;
    m_db.transaction([&] {
        // The cap applies to new names only, so a user at the limit can still overwrite an
        // existing workspace. Checking inside the transaction ties the count to the insert. This
        // return leaves just the lambda, with saved still false.
        if (!workspace(user, name) && workspaces(user).size() >= MAX_WORKSPACES)
            return;
        m_db.prepare("INSERT INTO workspaces (username, name, layout, updated_ms) "
                     "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (username, name) DO UPDATE SET "
                     "layout = excluded.layout, updated_ms = excluded.updated_ms")
            .bind(1, user)
            .bind(2, name)
            .bind(3, QString::fromUtf8(layoutJson))
            .bind(4, m_clock())
            .exec();
        saved = true;
    });
    return saved;
}

bool UserStore::deleteWorkspace(const QString& user, const QString& name)
{
    // Looked up first because the result must tell whether there was anything to delete.
    if (!workspace(user, name))
        return false;
    m_db.prepare("DELETE FROM workspaces WHERE username = ?1 AND name = ?2")
        .bind(1, user)
        .bind(2, name)
        .exec();
    return true;
}

std::optional<QByteArray> UserStore::drawings(const QString& user, const QString& symbol) const
{
    Statement st = m_db.prepare("SELECT body FROM drawings WHERE username = ?1 AND symbol = ?2");
    st.bind(1, user).bind(2, symbol);
    if (!st.step())
        return std::nullopt;
    return st.text(0).toUtf8();
}

// Replaces the whole set for this symbol. The bytes must be valid UTF-8, since fromUtf8
// substitutes what it cannot decode and drawings() would then return different bytes.
void UserStore::saveDrawings(const QString& user, const QString& symbol, const QByteArray& json)
{
    m_db.prepare("INSERT INTO drawings (username, symbol, body) VALUES (?1, ?2, ?3) "
                 "ON CONFLICT (username, symbol) DO UPDATE SET body = excluded.body")
        .bind(1, user)
        .bind(2, symbol)
        .bind(3, QString::fromUtf8(json))
        .exec();
}

// Stores a line, records its channel and trims the channel's history in one transaction. The clock
// is read once, so the row, a newly opened channel, the signal and the returned line carry the
// same stamp.
ChatLine UserStore::appendChat(
    const QString& channel, const QString& username, const QString& sender, const QString& body)
{
    ChatLine line { channel, sender, username, body, m_clock() };
    m_db.transaction([&] {
        m_db.prepare("INSERT INTO chat (channel, username, sender, body, ts) VALUES (?1, ?2, ?3, "
                     "?4, ?5)")
            .bind(1, channel)
            .bind(2, username)
            .bind(3, sender)
            .bind(4, body)
            .bind(5, line.ts)
            .exec();
        // The first writer becomes the opener, and later lines leave that row unchanged. Direct
        // messages are skipped, so they do not count as channels a user opened.
        if (!channel.startsWith(QLatin1String("dm:")))
            m_db.prepare("INSERT OR IGNORE INTO channels (name, opened_by, opened_ms) VALUES (?1, "
                         "?2, ?3)")
                .bind(1, channel)
                .bind(2, username)
                .bind(3, line.ts)
                .exec();
        m_db.prepare("DELETE FROM chat WHERE channel = ?1 AND id IN (SELECT id FROM chat WHERE "
                     "channel = ?1 ORDER BY ts DESC, id DESC LIMIT -1 OFFSET ?2)")
            .bind(1, channel)
            .bind(2, CHAT_KEEP_LINES)
            .exec();
    });
    // Emitted after the transaction, so a listener that reads the history finds the line there.
    if (m_events)
        emit m_events->chatPersisted(line.channel, line.sender, line.body, line.ts);
    return line;
}

bool UserStore::channelExists(const QString& channel) const
{
    Statement st = m_db.prepare("SELECT 1 FROM channels WHERE name = ?1");
    st.bind(1, channel);
    return st.step();
}

// COUNT yields a row even when nothing matches, so the result of step() needs no check. Trimming
// chat lines does not lower the count, because the channel rows stay.
int UserStore::channelsOpenedBy(const QString& username) const
{
    Statement st = m_db.prepare("SELECT COUNT(*) FROM channels WHERE opened_by = ?1");
    st.bind(1, username);
    st.step();
    return int(st.integer(0));
}

QVector<ChatLine> UserStore::chatHistory(const QString& channel, int limit) const
{
    QVector<ChatLine> out;
    Statement st
        = m_db.prepare("SELECT channel, sender, username, body, ts FROM ("
                       " SELECT * FROM chat WHERE channel = ?1 ORDER BY ts DESC, id DESC LIMIT ?2"
                       ") ORDER BY ts ASC, id ASC");
    st.bind(1, channel).bind(2, limit);
    while (st.step())
        out.push_back({ st.text(0), st.text(1), st.text(2), st.text(3), st.integer(4) });
    return out;
}

} // namespace sandbox
