/*
 * Answers the /v1 HTTP requests for sessions, market data, chat, per-user records, news,
 * administration and reference data. handle is the way in: it checks the path prefix,
 * authenticates everything but the auth routes, and picks a handler by the second path segment.
 * Handlers check path and method, validate input, call the stores and build JSON; they refuse by
 * throwing HttpError, so nothing after a failed check runs. Changes to watchlists, positions and
 * alerts answer with the list as read back from the store. Login and registration differ in that
 * their answer is deferred until the hashing is done.
 */
#include "DataService.h"

#include "Accounts.h"
#include "Drawings.h"
#include "Market.h"
#include "News.h"
#include "ReferenceData.h"
#include "UserStore.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <memory>

namespace sandbox {

namespace http {

// Returns a copy of the user, so the handler works with the role and entitlements as they were
// when the request was authenticated. A missing header and a refused token both give 401, with
// different messages.
User requireUser(const Accounts& accounts, const Request& r)
{
    if (r.authorization.isEmpty())
        throw HttpError(401, QStringLiteral("not authenticated"));
    const auto user = accounts.authenticate(r.authorization);
    if (!user)
        throw HttpError(401, QStringLiteral("invalid or expired token"));
    return *user;
}

// The fallback applies only when the key is absent and is not range-checked itself. A key with
// text that is no integer gives 422, as does a number outside the bounds; min and max themselves
// are accepted, so limit=1000 passes for chat and limit=1001 does not.
qint64 intQuery(const Request& r, const QString& key, qint64 fallback, qint64 min, qint64 max)
{
    if (!r.hasQuery(key))
        return fallback;
    bool ok = false;
    const qint64 v = r.queryValue(key).toLongLong(&ok);
    if (!ok)
        throw HttpError(422, QStringLiteral("%1 must be an integer").arg(key));
    if (v < min || v > max)
        throw HttpError(
            422, QStringLiteral("%1 must be between %2 and %3").arg(key).arg(min).arg(max));
    return v;
}

// Throws on every call. Handlers rely on that and carry on below as if the method had matched,
// without a return of their own.
void methodNotAllowed(const Request& r)
{
    throw HttpError(
        405, QStringLiteral("method %1 not allowed here").arg(QString::fromLatin1(r.method)));
}

void notFound() { throw HttpError(404, QStringLiteral("not found")); }

} // namespace http

namespace {

// The expiry goes out as a double because JSON numbers are doubles here; milliseconds since 1970
// stay far below 2^53, so no digit is lost.
QJsonObject sessionJson(const Session& s)
{
    return QJsonObject {
        { "token", s.token },
        { "user", s.user.username },
        { "display_name", s.user.displayName },
        { "entitlements", QJsonArray::fromStringList(s.user.entitlements) },
        { "role", s.user.role },
        { "exp", double(s.expMs) },
    };
}

// With optional set, an absent field and an explicit null both give an empty string, but a value
// of another type still fails. Without it, null is refused as not being a string. An empty string
// passes either way, so a caller that needs text has to check for it.
QString requireString(const QJsonObject& o, const char* key, bool optional = false)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || (optional && v.isNull())) {
        if (optional)
            return {};
        throw HttpError(422, QStringLiteral("missing field \"%1\"").arg(QLatin1String(key)));
    }
    if (!v.isString())
        throw HttpError(
            422, QStringLiteral("field \"%1\" must be a string").arg(QLatin1String(key)));
    return v.toString();
}

double requireNumber(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        throw HttpError(422, QStringLiteral("missing field \"%1\"").arg(QLatin1String(key)));
    // A number in quotes is refused, not converted. The finite check matters most for alert
    // thresholds, which have no upper bound of their own.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        throw HttpError(
            422, QStringLiteral("field \"%1\" must be a finite number").arg(QLatin1String(key)));
    return v.toDouble();
}

// Handlers store the symbol of the instrument returned here, not the text from the request, so
// that records share one spelling per instrument.
const Instrument& requireInstrument(const Market& market, const QString& symbol)
{
    const Instrument* inst = market.instruments().find(symbol);
    if (!inst)
        throw HttpError(404, QStringLiteral("unknown symbol %1").arg(symbol));
    return *inst;
}

// Call it after requireInstrument: the feed to check comes from the instrument, so an unknown
// symbol gives 404 before any 403.
void requireFeed(const User& user, const Instrument& inst)
{
    if (!user.holds(inst.feed()))
        throw HttpError(
            403, QStringLiteral("no feed %1: ask an administrator for access").arg(inst.feed()));
}

QJsonArray positionsJson(const QVector<Position>& ps)
{
    QJsonArray arr;
    for (const Position& p : ps)
        arr.append(
            QJsonObject { { "symbol", p.symbol }, { "qty", p.qty }, { "avg_cost", p.avgCost } });
    return arr;
}

// An alert that has no fired price or trigger time yet sends both fields as null, so the keys are
// present in each object.
QJsonArray alertsJson(const QVector<AlertRule>& rules)
{
    QJsonArray arr;
    for (const AlertRule& a : rules)
        arr.append(QJsonObject {
            { "id", double(a.id) },
            { "symbol", a.symbol },
            { "op", a.op },
            { "threshold", a.threshold },
            { "status", a.status },
            { "fired_price", a.firedPrice ? QJsonValue(*a.firedPrice) : QJsonValue() },
            { "triggered_at", a.triggeredAt ? QJsonValue(double(*a.triggeredAt)) : QJsonValue() },
        });
    return arr;
}

// Carries roles and entitlements, so only the admin routes use it; the users route builds a
// shorter object with names alone.
QJsonArray rosterJson(const QVector<User>& users)
{
    QJsonArray arr;
    for (const User& u : users)
        arr.append(QJsonObject {
            { "username", u.username },
            { "display_name", u.displayName },
            { "role", u.role },
            { "entitlements", QJsonArray::fromStringList(u.entitlements) },
        });
    return arr;
}

} // namespace

DataService::DataService(
    Accounts& accounts, UserStore& store, Market& market, NewsStore& news, ReferenceData& reference)
    : m_accounts(accounts)
    , m_store(store)
    , m_market(market)
    , m_news(news)
    , m_reference(reference)
{ }

// Besides answering the channels route, this list decides in chat which names skip the participant
// check. A name added here becomes readable by every signed-in user.
const QStringList& DataService::publicChannels()
{
    static const QStringList channels { "general", "crypto", "equities", "macro" };
    return channels;
}

Response DataService::handle(const Request& r)
{
    const QStringList& s = r.segments;
    // The size test has to come first, as s[0] and s[1] are read without further checks here and
    // in reference.
    if (s.size() < 2 || s[0] != QLatin1String("v1"))
        http::notFound();
    const QString& head = s[1];
    // Handled before requireUser because a login or registration has no token to show yet.
    if (head == QLatin1String("auth"))
        return auth(r);

    // From here on a request without a valid token gets 401, even for a path that does not exist;
    // the 404 for unknown paths is seen only by signed-in users.
    const User user = http::requireUser(m_accounts, r);
    if (head == QLatin1String("bars"))
        return bars(r);
    if (head == QLatin1String("search"))
        return search(r);
    if (head == QLatin1String("chat"))
        return chat(r, user);
    if (head == QLatin1String("users")) {
        if (s.size() != 2)
            http::notFound();
        if (r.method != "GET")
            http::methodNotAllowed(r);
        QJsonArray arr;
        for (const User& u : m_accounts.roster())
            arr.append(
                QJsonObject { { "username", u.username }, { "display_name", u.displayName } });
        return Response::json(arr);
    }
    if (head == QLatin1String("channels")) {
        if (s.size() != 2)
            http::notFound();
        if (r.method != "GET")
            http::methodNotAllowed(r);
        return Response::json(QJsonArray::fromStringList(publicChannels()));
    }
    if (head == QLatin1String("watchlist"))
        return watchlist(r, user);
    if (head == QLatin1String("positions"))
        return positions(r, user);
    if (head == QLatin1String("alerts"))
        return alerts(r, user);
    if (head == QLatin1String("workspace"))
        return workspace(r, user);
    if (head == QLatin1String("drawings"))
        return drawings(r, user);
    if (head == QLatin1String("workspaces"))
        return workspaces(r, user);
    if (head == QLatin1String("news"))
        return news(r, user);
    if (head == QLatin1String("admin"))
        return admin(r, user);
    // Any head not matched above ends up here, and reference gives the 404 if it does not know it
    // either.
    return reference(r);
}

Response DataService::auth(const Request& r)
{
    const QStringList& s = r.segments;
    if (s.size() != 3)
        http::notFound();
    const QString& op = s[2];
    // The operation is checked before the method, so an unknown one gives 404 and a known one
    // called with GET gives 405.
    if (op != QLatin1String("login") && op != QLatin1String("register")
        && op != QLatin1String("refresh") && op != QLatin1String("logout"))
        http::notFound();
    if (r.method != "POST")
        http::methodNotAllowed(r);
    // Refresh and logout work from the authorization header alone and answer at once, so they come
    // before the body is parsed.
    if (op == QLatin1String("refresh")) {
        const User user = http::requireUser(m_accounts, r);
        return Response::json(sessionJson(m_accounts.refresh(user)));
    }
    if (op == QLatin1String("logout")) {
        m_accounts.logout(r.authorization);
        return Response::json(QJsonObject { { "ok", true } });
    }
    const QJsonObject body = parseJsonObject(r.body);
    const QString username = requireString(body, "username");
    const QString password = requireString(body, "password");
    // Only registration reads a display name, and it may be left out; a login that sends one has
    // it ignored.
    const QString display
        = op == QLatin1String("register") ? requireString(body, "display_name", true) : QString();
    // Password hashing runs on a worker thread and the answer follows when it is done.
    // Malformed input and refusals that need no hashing throw here and answer at once.
    auto deliver = std::make_shared<Response::Deliver>();
    // result() is called inside respond so that a failed login or registration, which surfaces as
    // an exception there, is turned into an answer instead of escaping into the event loop.
    // Nothing from the request is captured, since it may be gone by the time this runs.
    const auto finish = [deliver](const Accounts::SessionResult& result) {
        const Response answer = respond(
            QStringLiteral("data"), [&] { return Response::json(sessionJson(result())); });
        // Always set by then: the result arrives through the event loop, after the server
        // has taken the deferred answer below.
        if (*deliver)
            (*deliver)(answer);
    };
    if (op == QLatin1String("login"))
        m_accounts.login(username, password, r.peer, finish);
    else
        m_accounts.registerUser(username, password, display, r.peer, finish);
    // Returns before the result is known; the lambda only stores the send function for finish to
    // use.
    return Response::deferred([deliver](Response::Deliver send) { *deliver = std::move(send); });
}

Response DataService::bars(const Request& r)
{
    if (r.segments.size() != 3)
        http::notFound();
    if (r.method != "GET")
        http::methodNotAllowed(r);
    const Instrument& inst = requireInstrument(m_market, r.segments[2]);
    // Two checks with two messages: the bounds refuse absurd numbers, and isSupportedGranularity
    // then narrows the rest. 300 lies within the bounds and is still refused as unsupported.
    const qint64 g = http::intQuery(r, "granularity", 3600, 1, 10LL * 365 * 86400);
    if (!Market::isSupportedGranularity(g))
        throw HttpError(422,
            QStringLiteral("unsupported granularity %1: use 60, 900, 3600, 21600 or 86400").arg(g));
    const std::vector<Bar> bars = m_market.bars(inst, g);
    // Built by hand: the bars answer is the hottest path, and a QJsonArray of thousands of
    // objects costs several times the formatting below.
    QByteArray out;
    // An estimate of 150 bytes for each bar plus the two brackets. A low guess costs only a
    // reallocation, not correctness.
    out.reserve(qsizetype(bars.size()) * 150 + 2);
    out += '[';
    // Lets Qt do the quoting and escaping. A document needs an array or object at the top, so the
    // symbol is wrapped in an array and the brackets are cut off again: ["AAPL"] becomes "AAPL",
    // quotes included. It is done once, outside the loop.
    const QByteArray sym = QJsonDocument(QJsonArray { inst.symbol })
                               .toJson(QJsonDocument::Compact)
                               .mid(1)
                               .chopped(1);
    // Tells the client when it asked for intraday bars of an instrument that is daily only. A
    // request for 86400 gets the plain source for every instrument.
    const QByteArray source
        = inst.isDailyOnly() && g != 86400 ? "\"sandbox-daily\"" : "\"sandbox\"";
    // Shortest text that reads back as the same double: prices keep their cents exactly.
    char buf[32];
    // The shortest form of a double takes at most 24 characters, so 32 cannot run out and the
    // error code is not looked at. 189.95 is written as 189.95 and 100000 as 1e+05, both valid
    // JSON. Values must be finite, since nan and inf would not be.
    auto num = [&](double v) {
        const auto res = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, qsizetype(res.ptr - buf));
    };
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const Bar& b = bars[i];
        // The comma goes in front of every object but the first, so none trails at the end and an
        // empty series gives [].
        out += i ? ",{\"symbol\":" : "{\"symbol\":";
        out += sym;
        out += ",\"ts\":";
        out += QByteArray::number(qint64(b.ts));
        out += ",\"open\":";
        num(b.open);
        out += ",\"high\":";
        num(b.high);
        out += ",\"low\":";
        num(b.low);
        out += ",\"close\":";
        num(b.close);
        out += ",\"volume\":";
        num(b.volume);
        out += ",\"source\":";
        out += source;
        out += '}';
    }
    out += ']';
    Response resp;
    resp.body = out;
    return resp;
}

Response DataService::search(const Request& r)
{
    if (r.segments.size() != 2)
        http::notFound();
    if (r.method != "GET")
        http::methodNotAllowed(r);
    const QString q = r.queryValue("q");
    if (q.size() > 100)
        throw HttpError(422, QStringLiteral("query too long"));
    QJsonArray arr;
    for (const Instrument* i : m_market.instruments().search(q))
        arr.append(QJsonObject { { "symbol", i->symbol }, { "name", i->name },
            { "exchange", i->exchange }, { "type", i->type } });
    return Response::json(arr);
}

Response DataService::chat(const Request& r, const User& user)
{
    if (r.segments.size() != 3)
        http::notFound();
    if (r.method != "GET")
        http::methodNotAllowed(r);
    const QString channel = r.segments[2];
    if (!publicChannels().contains(channel)) {
        // For dm:alice:bob both names must be valid and in strictly ascending order. dm:bob:alice
        // therefore gives 404 instead of opening a second history for the same pair, and so does
        // dm:bob:bob.
        static const QRegularExpression dm(QStringLiteral("^dm:([^:]+):([^:]+)$"));
        const auto m = dm.match(channel);
        // One conversation, one name: the two usernames in order, the smaller first.
        if (!m.hasMatch() || !Accounts::isValidUsername(m.captured(1))
            || !Accounts::isValidUsername(m.captured(2)) || !(m.captured(1) < m.captured(2)))
            throw HttpError(404, QStringLiteral("unknown channel %1").arg(channel));
        // Checked only once the name is well formed, so an outsider gets 403 for a proper
        // conversation name and 404 for a malformed one.
        if (user.username != m.captured(1) && user.username != m.captured(2))
            throw HttpError(403, QStringLiteral("not a participant of this conversation"));
    }
    const int limit = int(http::intQuery(r, "limit", 50, 1, 1000));
    QJsonArray arr;
    for (const ChatLine& l : m_store.chatHistory(channel, limit))
        arr.append(QJsonObject { { "channel", l.channel }, { "sender", l.sender },
            { "body", l.body }, { "ts", double(l.ts) } });
    return Response::json(arr);
}

Response DataService::watchlist(const Request& r, const User& user)
{
    const QStringList& s = r.segments;
    if (s.size() == 2) {
        if (r.method != "GET")
            http::methodNotAllowed(r);
    } else if (s.size() == 3) {
        if (r.method == "PUT") {
            // Adding needs a known instrument and a grant for its feed. Removing below needs
            // neither, so a user can still drop an entry after losing the feed.
            const Instrument& inst = requireInstrument(m_market, s[2]);
            requireFeed(user, inst);
            m_store.addWatch(user.username, inst.symbol);
        } else if (r.method == "DELETE") {
            m_store.removeWatch(user.username, s[2]);
        } else {
            http::methodNotAllowed(r);
        }
    } else {
        http::notFound();
    }
    // Reached by GET, PUT and DELETE alike; the list is read after the change, so the client can
    // replace its copy with the answer.
    return Response::json(QJsonArray::fromStringList(m_store.watchlist(user.username)));
}

Response DataService::positions(const Request& r, const User& user)
{
    const QStringList& s = r.segments;
    if (s.size() == 2) {
        if (r.method != "GET")
            http::methodNotAllowed(r);
    } else if (s.size() == 3) {
        if (r.method == "PUT") {
            const Instrument& inst = requireInstrument(m_market, s[2]);
            requireFeed(user, inst);
            const QJsonObject body = parseJsonObject(r.body);
            const double qty = requireNumber(body, "qty");
            const double avg = requireNumber(body, "avg_cost");
            // Only the cost has a lower bound: qty may be negative. The limit of 1e12 applies to
            // the size of qty whatever its sign, and exactly 1e12 is still accepted.
            if (avg < 0)
                throw HttpError(422, QStringLiteral("avg_cost must not be negative"));
            if (std::abs(qty) > 1e12 || avg > 1e12)
                throw HttpError(422, QStringLiteral("qty or avg_cost out of range"));
            m_store.putPosition(user.username, inst.symbol, qty, avg);
        } else if (r.method == "DELETE") {
            m_store.deletePosition(user.username, s[2]);
        } else {
            http::methodNotAllowed(r);
        }
    } else {
        http::notFound();
    }
    return Response::json(positionsJson(m_store.positions(user.username)));
}

Response DataService::alerts(const Request& r, const User& user)
{
    const QStringList& s = r.segments;
    if (s.size() == 2) {
        if (r.method == "POST") {
            const QJsonObject body = parseJsonObject(r.body);
            const QString symbol = requireString(body, "symbol");
            const QString op = requireString(body, "op");
            const double threshold = requireNumber(body, "threshold");
            // The body is checked in full before the symbol is looked up, so a bad op or threshold
            // gives 422 even when the symbol is unknown too.
            if (op != QLatin1String("above") && op != QLatin1String("below"))
                throw HttpError(422, QStringLiteral("op must be \"above\" or \"below\""));
            if (threshold <= 0)
                throw HttpError(422, QStringLiteral("threshold must be a positive price"));
            const Instrument& inst = requireInstrument(m_market, symbol);
            requireFeed(user, inst);
            m_store.createAlert(user.username, inst.symbol, op, threshold);
        } else if (r.method != "GET") {
            http::methodNotAllowed(r);
        }
    } else if (s.size() == 3) {
        if (r.method != "DELETE")
            http::methodNotAllowed(r);
        bool ok = false;
        const qint64 id = s[2].toLongLong(&ok);
        // Text that is no number, zero and negative ids are malformed and give 422; a well-formed
        // id that the store does not delete gives 404.
        if (!ok || id <= 0)
            throw HttpError(422, QStringLiteral("alert id must be a positive integer"));
        // The username goes along with the id, so the store can tell whose alert is meant.
        if (!m_store.deleteAlert(user.username, id))
            throw HttpError(404, QStringLiteral("unknown alert %1").arg(id));
    } else {
        http::notFound();
    }
    return Response::json(alertsJson(m_store.alerts(user.username)));
}

Response DataService::drawings(const Request& r, const User& user)
{
    if (r.segments.size() != 3)
        http::notFound();
    const Instrument& inst = requireInstrument(m_market, r.segments[2]);
    if (r.method == "PUT") {
        // Runs before the save, so a body that canonical refuses by throwing leaves the stored
        // drawings untouched. The bytes saved are also the bytes returned, which shows the client
        // the form a later GET reads from.
        const QByteArray body = drawings::canonical(r.body);
        m_store.saveDrawings(user.username, inst.symbol, body);
        Response resp;
        resp.body = body;
        return resp;
    }
    if (r.method != "GET")
        http::methodNotAllowed(r);
    Response resp;
    // A user with nothing saved for this instrument gets the empty document, not a 404.
    resp.body = m_store.drawings(user.username, inst.symbol).value_or(drawings::empty());
    return resp;
}

Response DataService::news(const Request& r, const User& user)
{
    if (r.segments.size() != 2)
        http::notFound();
    if (r.method != "GET")
        http::methodNotAllowed(r);
    const int limit = int(http::intQuery(r, "limit", 50, 1, 500));
    const QString symbol = r.queryValue("symbol");
    const Instruments& ins = m_market.instruments();
    QJsonArray arr;
    // Items without a symbol are shown to everyone. An item with one needs an instrument that
    // exists and whose feed the user holds; if the symbol is not found, the item is hidden. The
    // test is handed to latest together with the limit, because filtering its result afterwards
    // could leave fewer items than asked for.
    const auto visible = [&](const NewsItem& n) {
        if (n.symbol.isEmpty())
            return true;
        const Instrument* i = ins.find(n.symbol);
        return i && user.holds(i->feed());
    };
    for (const NewsItem& n : m_news.latest(visible, symbol, limit))
        arr.append(QJsonObject {
            { "id", n.id },
            { "symbol", n.symbol },
            { "headline", n.headline },
            { "source", n.source },
            { "url", n.url },
            { "ts", double(n.ts) },
            { "score", n.score },
            { "tone", n.tone },
        });
    return Response::json(arr);
}

Response DataService::admin(const Request& r, const User& user)
{
    const QStringList& s = r.segments;
    // The two accepted shapes are admin/users with three segments and admin/entitlements with
    // five. The shape is settled before the role, so s[3] and s[4] exist wherever they are used
    // below.
    const bool roster = s.size() == 3 && s[2] == QLatin1String("users");
    const bool change = s.size() == 5 && s[2] == QLatin1String("entitlements");
    if (!roster && !change)
        http::notFound();
    // Guards reading the roster as well as changing it, and stands before any call that grants or
    // revokes.
    if (!user.isAdmin())
        throw HttpError(403, QStringLiteral("administrators only"));
    if (roster) {
        if (r.method != "GET")
            http::methodNotAllowed(r);
    } else if (r.method == "PUT") {
        m_accounts.grant(s[3], s[4]);
    } else if (r.method == "DELETE") {
        m_accounts.revoke(s[3], s[4]);
    } else {
        http::methodNotAllowed(r);
    }
    // A change answers with the whole roster, read after it was made.
    return Response::json(rosterJson(m_accounts.roster()));
}

Response DataService::reference(const Request& r)
{
    const QStringList& s = r.segments;
    const QString& head = s[1];
    // Called inside each route, after the path has matched, so that a wrong method gives 405 only
    // on paths that exist and an unknown path gives 404 for any method.
    auto getOnly = [&] {
        if (r.method != "GET")
            http::methodNotAllowed(r);
    };
    if (head == QLatin1String("yieldcurve") && s.size() == 2) {
        getOnly();
        return Response::json(m_reference.yieldCurve());
    }
    if (head == QLatin1String("commodities")) {
        if (s.size() == 2) {
            getOnly();
            return Response::json(m_reference.commodities());
        }
        // The word curve comes before the commodity: commodities/curve/X. Other shapes under
        // commodities fall through to the 404 at the end.
        if (s.size() == 4 && s[2] == QLatin1String("curve")) {
            getOnly();
            return Response::json(m_reference.commodityCurve(s[3]));
        }
    }
    if (head == QLatin1String("eco") && s.size() == 2) {
        getOnly();
        return Response::json(m_reference.economics());
    }
    if (head == QLatin1String("events") && s.size() == 3) {
        getOnly();
        return Response::json(m_reference.events(s[2]));
    }
    if (head == QLatin1String("fundamentals") && s.size() == 3) {
        getOnly();
        return Response::json(m_reference.fundamentals(s[2]));
    }
    // Throws, which is why no return follows in a function that has to give a Response.
    http::notFound();
}

} // namespace sandbox
