/*
 * Maps the data service's endpoints to typed asynchronous calls. An operation describes its
 * request with dataCall, and sendCall or sendCallOffThread runs it and passes the answer through a
 * reader before `done` gets the result. Readers of single records are wrapped by listOf or
 * objectOf to fit the JSON value the call layer supplies. Saving or deleting a workspace uses
 * sendServiceCall instead, because success or failure is the whole answer. The code holds no
 * state, so calls depend on each other only through what the service stores.
 */
#include "api.h"

#include "Endpoints.h"
#include "json.h"
#include "limits.h"

#include <QJsonObject>

namespace verdanix::core {

namespace {
using Rule = FailureRule;

// Each call in this code is built here, which keeps the base address and service name in one
// place. The initialiser is positional and must follow ServiceCall's members. Without a `body`
// argument the call carries none, as the GET and DELETE operations need. `rule` decides the error
// text: the DetailOrNounStatus operations can pass on the service's own wording, the NounStatus
// ones are reported by noun and status.
ServiceCall dataCall(QByteArray method, QByteArray path, QString noun, Rule rule,
    std::optional<QJsonValue> body = std::nullopt)
{
    return ServiceCall { endpoints().dataApi, std::move(method), std::move(path), std::move(body),
        std::move(noun), rule, QStringLiteral("data service") };
}

QByteArray num(qint64 value) { return QByteArray::number(value); }

// The returned function holds its own copy of `read`, which it needs because the answer arrives
// after the function that started the call has returned.
template <typename Read> auto listOf(Read read)
{
    return [read](const QJsonValue& v) { return json::list(v, read); };
}

/// Symbols and channel names: each a name, cut as one.
QStringList readStrings(const QJsonValue& v)
{
    QStringList names = json::strList(v);
    // The loop takes references so that the cut lands in the list itself; with copies the long
    // names would be returned unchanged.
    for (QString& name : names)
        name = clipText(name, NAME_CHARS);
    return names;
}

// Counterpart of listOf for answers that are one record. A null or array answer becomes an empty
// object, so `read` meets missing keys there, not a different type.
template <typename Read> auto objectOf(Read read)
{
    return [read](const QJsonValue& v) { return read(v.toObject()); };
}

// The four per-user families each share one routine, so their operations answer and fail alike.
void watchlistRequest(
    QObject* context, QByteArray method, QByteArray path, Callback<QStringList> done)
{
    // The answers to GET, PUT and DELETE go through the same reader, so adding or removing a
    // symbol yields a list of names just as fetching does.
    sendCall<QStringList>(context,
        dataCall(std::move(method), std::move(path), QStringLiteral("watchlist"),
            Rule::DetailOrNounStatus),
        readStrings, std::move(done));
}

// `body` has no default here, so a caller has to say std::nullopt when it sends none. Whatever the
// method, the answer is read as a list of positions, which lets a caller show the result of a
// change without a second request.
void positionRequest(QObject* context, QByteArray method, QByteArray path,
    std::optional<QJsonValue> body, Callback<QList<Position>> done)
{
    sendCall<QList<Position>>(context,
        dataCall(std::move(method), std::move(path), QStringLiteral("positions"),
            Rule::DetailOrNounStatus, std::move(body)),
        listOf(readPosition), std::move(done));
}

void alertsRequest(QObject* context, QByteArray method, QByteArray path,
    std::optional<QJsonValue> body, Callback<QList<AlertRule>> done)
{
    sendCall<QList<AlertRule>>(context,
        dataCall(std::move(method), std::move(path), QStringLiteral("alerts"),
            Rule::DetailOrNounStatus, std::move(body)),
        listOf(readAlertRule), std::move(done));
}

// Takes no body: a grant or revoke is expressed by method and path alone, and its answer is read
// as a list of users like the fetch.
void adminRequest(
    QObject* context, QByteArray method, QByteArray path, Callback<QList<AdminUser>> done)
{
    sendCall<QList<AdminUser>>(context,
        dataCall(
            std::move(method), std::move(path), QStringLiteral("admin"), Rule::DetailOrNounStatus),
        listOf(readAdminUser), std::move(done));
}
} // namespace

// The query is free text inside a query string, so it has to be encoded: "A&B" travels as "A%26B",
// where a bare "&" would end the value and start another parameter.
void searchSecurities(QObject* context, const QString& query, Callback<QList<SearchResult>> done)
{
    sendCall<QList<SearchResult>>(context,
        dataCall("GET", "/v1/search?q=" + encodeComponent(query), QStringLiteral("search"),
            Rule::NounStatus),
        listOf(readSearchResult), std::move(done));
}

void fetchBars(
    QObject* context, const QString& symbol, int granularitySecs, Callback<QList<Bar>> done)
{
    // Years of minute bars take a GUI thread's frame many times over to decode.
    sendCallOffThread<QList<Bar>>(
        context, barsCall(symbol, granularitySecs), listOf(readBar), std::move(done));
}

// Kept apart from the sending so that fetchBars and fetchPreparedBars issue the same request and
// differ in what the worker does with the bars. For symbol "AAPL" and 3600 the path is
// "/v1/bars/AAPL?granularity=3600".
ServiceCall barsCall(const QString& symbol, int granularitySecs)
{
    return dataCall("GET",
        "/v1/bars/" + encodeComponent(symbol) + "?granularity=" + num(granularitySecs),
        QStringLiteral("bars"), Rule::NounStatus);
}

// Falls back to DEFAULT_GRANULARITY, 3600 seconds, so these are hourly bars.
void fetchBars(QObject* context, const QString& symbol, Callback<QList<Bar>> done)
{
    fetchBars(context, symbol, DEFAULT_GRANULARITY, std::move(done));
}

void fetchChatHistory(
    QObject* context, const QString& channel, int limit, Callback<QList<ChatMessage>> done)
{
    sendCall<QList<ChatMessage>>(context,
        dataCall("GET", "/v1/chat/" + encodeComponent(channel) + "?limit=" + num(limit),
            QStringLiteral("chat"), Rule::NounStatus),
        listOf(readChatMessage), std::move(done));
}

void fetchChatHistory(QObject* context, const QString& channel, Callback<QList<ChatMessage>> done)
{
    fetchChatHistory(context, channel, DEFAULT_CHAT_LIMIT, std::move(done));
}

void fetchUsers(QObject* context, Callback<QList<UserInfo>> done)
{
    sendCall<QList<UserInfo>>(context,
        dataCall("GET", "/v1/users", QStringLiteral("users"), Rule::NounStatus),
        listOf(readUserInfo), std::move(done));
}

// Channel names pass through readStrings as watchlist symbols do, so a name longer than NAME_CHARS
// comes back cut.
void fetchChannels(QObject* context, Callback<QStringList> done)
{
    sendCall<QStringList>(context,
        dataCall("GET", "/v1/channels", QStringLiteral("channels"), Rule::NounStatus), readStrings,
        std::move(done));
}

void fetchWatchlist(QObject* context, Callback<QStringList> done)
{
    watchlistRequest(context, "GET", "/v1/watchlist", std::move(done));
}

// The symbol is part of the path, not of a body. Encoding keeps it one path segment: "BTC/USD"
// becomes "BTC%2FUSD", where a bare slash would address a different resource.
void addWatch(QObject* context, const QString& symbol, Callback<QStringList> done)
{
    watchlistRequest(context, "PUT", "/v1/watchlist/" + encodeComponent(symbol), std::move(done));
}

void removeWatch(QObject* context, const QString& symbol, Callback<QStringList> done)
{
    watchlistRequest(
        context, "DELETE", "/v1/watchlist/" + encodeComponent(symbol), std::move(done));
}

// The path names the position and the body holds just its two numbers, so deletePosition reaches
// the same resource from the symbol alone.
void putPosition(QObject* context, const QString& symbol, double qty, double avgCost,
    Callback<QList<Position>> done)
{
    positionRequest(context, "PUT", "/v1/positions/" + encodeComponent(symbol),
        QJsonObject { { QStringLiteral("qty"), qty }, { QStringLiteral("avg_cost"), avgCost } },
        std::move(done));
}

void deletePosition(QObject* context, const QString& symbol, Callback<QList<Position>> done)
{
    positionRequest(context, "DELETE", "/v1/positions/" + encodeComponent(symbol), std::nullopt,
        std::move(done));
}

void fetchAlerts(QObject* context, Callback<QList<AlertRule>> done)
{
    alertsRequest(context, "GET", "/v1/alerts", std::nullopt, std::move(done));
}

// Posts to the collection because no id is known yet; the symbol therefore travels in the body,
// unlike for positions. deleteAlert later addresses one rule by its numeric id.
void createAlert(QObject* context, const QString& symbol, const QString& op, double threshold,
    Callback<QList<AlertRule>> done)
{
    alertsRequest(context, "POST", "/v1/alerts",
        QJsonObject { { QStringLiteral("symbol"), symbol }, { QStringLiteral("op"), op },
            { QStringLiteral("threshold"), threshold } },
        std::move(done));
}

void deleteAlert(QObject* context, qint64 id, Callback<QList<AlertRule>> done)
{
    alertsRequest(context, "DELETE", "/v1/alerts/" + num(id), std::nullopt, std::move(done));
}

// `done` can see three outcomes: an error, success without a layout, and success with one. Callers
// must tell the first two apart, since a failed request says nothing about whether a layout is
// saved.
void fetchWorkspace(QObject* context, Callback<std::optional<QJsonValue>> done)
{
    sendCall<std::optional<QJsonValue>>(
        context, dataCall("GET", "/v1/workspace", QStringLiteral("workspace"), Rule::NounStatus),
        [](const QJsonValue& v) -> std::optional<QJsonValue> {
            const QJsonValue layout = v.toObject().value(QLatin1String("layout"));
            // A null or non-object answer becomes an empty object, whose missing key reads as
            // undefined, so it ends here too. An empty layout object passes the test and counts as
            // saved.
            if (layout.isUndefined() || layout.isNull())
                return std::nullopt;
            return layout;
        },
        std::move(done));
}

// Wraps the layout under the "layout" key that fetchWorkspace looks up; the two must keep the same
// key. The answer's body is not read, so nothing in it can turn a successful save into an error.
void saveWorkspace(QObject* context, const QJsonValue& layout, Callback<void> done)
{
    sendServiceCall(context,
        dataCall("PUT", "/v1/workspace", QStringLiteral("workspace"), Rule::NounStatus,
            QJsonObject { { QStringLiteral("layout"), layout } }),
        [done = std::move(done)](Result<HttpResponse> answer) {
            if (!answer) {
                done(tl::unexpected(answer.error()));
                return;
            }
            // Empty braces build a successful Result<void>, which has no value to carry.
            done({});
        });
}

namespace {
// One builder serves fetch, save and delete, so a name always leads to the same resource. "Day 1"
// becomes "/v1/workspaces/Day%201".
QByteArray workspacePath(const QString& name) { return "/v1/workspaces/" + encodeComponent(name); }

// Reduces an HTTP answer to success or error and drops its body. `done` comes by const reference
// because the lambdas that own it are not mutable and so cannot move it out.
void answered(Result<HttpResponse> answer, const Callback<void>& done)
{
    if (!answer)
        done(tl::unexpected(answer.error()));
    else
        done({});
}
} // namespace

void fetchWorkspaces(QObject* context, Callback<QList<WorkspaceInfo>> done)
{
    sendCall<QList<WorkspaceInfo>>(context,
        dataCall("GET", "/v1/workspaces", QStringLiteral("workspaces"), Rule::DetailOrNounStatus),
        listOf([](const QJsonValue& v) {
            // JSON numbers arrive as doubles, which hold whole numbers exactly up to 2^53, far
            // above a present-day time in milliseconds such as 1750000000000. A missing key gives
            // an empty name or a time of 0.
            const QJsonObject o = v.toObject();
            return WorkspaceInfo { o.value(QLatin1String("name")).toString(),
                qint64(o.value(QLatin1String("updated_at")).toDouble()) };
        }),
        std::move(done));
}

// Tells a missing layout from an error just as fetchWorkspace does, but under the rule that lets
// the service's own text through.
void fetchNamedWorkspace(
    QObject* context, const QString& name, Callback<std::optional<QJsonValue>> done)
{
    sendCall<std::optional<QJsonValue>>(
        context,
        dataCall("GET", workspacePath(name), QStringLiteral("workspace"), Rule::DetailOrNounStatus),
        [](const QJsonValue& v) -> std::optional<QJsonValue> {
            const QJsonValue layout = v.toObject().value(QLatin1String("layout"));
            if (layout.isUndefined() || layout.isNull())
                return std::nullopt;
            return layout;
        },
        std::move(done));
}

// The name goes into the path and the layout into the body, so a refused name comes back as an
// error through `done`; nothing is checked here before sending.
void saveNamedWorkspace(
    QObject* context, const QString& name, const QJsonValue& layout, Callback<void> done)
{
    sendServiceCall(context,
        dataCall("PUT", workspacePath(name), QStringLiteral("workspace"), Rule::DetailOrNounStatus,
            QJsonObject { { QStringLiteral("layout"), layout } }),
        [done = std::move(done)](
            Result<HttpResponse> answer) { answered(std::move(answer), done); });
}

void deleteNamedWorkspace(QObject* context, const QString& name, Callback<void> done)
{
    sendServiceCall(context,
        dataCall(
            "DELETE", workspacePath(name), QStringLiteral("workspace"), Rule::DetailOrNounStatus),
        [done = std::move(done)](
            Result<HttpResponse> answer) { answered(std::move(answer), done); });
}

void fetchNews(QObject* context, const QString& symbol, int limit, Callback<QList<NewsItem>> done)
{
    // An empty symbol means news on everything, so the parameter is left out, not sent empty. With
    // limit 50 the path is "/v1/news?limit=50", and for "AAPL" it is
    // "/v1/news?symbol=AAPL&limit=50".
    const QByteArray path = symbol.isEmpty()
        ? "/v1/news?limit=" + num(limit)
        : "/v1/news?symbol=" + encodeComponent(symbol) + "&limit=" + num(limit);
    sendCall<QList<NewsItem>>(context,
        dataCall("GET", path, QStringLiteral("news"), Rule::NounStatus), listOf(readNewsItem),
        std::move(done));
}

// The empty symbol passed here selects the unfiltered path in the overload above.
void fetchNews(QObject* context, Callback<QList<NewsItem>> done)
{
    fetchNews(context, QString(), DEFAULT_NEWS_LIMIT, std::move(done));
}

void fetchAdminUsers(QObject* context, Callback<QList<AdminUser>> done)
{
    adminRequest(context, "GET", "/v1/admin/users", std::move(done));
}

// Username and code are encoded one by one and joined afterwards, so the slash between them stays
// a separator. Encoding the joined text would turn it into "%2F" and merge the two segments.
void adminGrant(
    QObject* context, const QString& username, const QString& code, Callback<QList<AdminUser>> done)
{
    adminRequest(context, "PUT",
        "/v1/admin/entitlements/" + encodeComponent(username) + "/" + encodeComponent(code),
        std::move(done));
}

// Uses the same path as adminGrant, with the method alone making the difference; a change to one
// path must be made in both.
void adminRevoke(
    QObject* context, const QString& username, const QString& code, Callback<QList<AdminUser>> done)
{
    adminRequest(context, "DELETE",
        "/v1/admin/entitlements/" + encodeComponent(username) + "/" + encodeComponent(code),
        std::move(done));
}

void fetchYieldCurve(QObject* context, Callback<YieldCurve> done)
{
    sendCall<YieldCurve>(context,
        dataCall("GET", "/v1/yieldcurve", QStringLiteral("yieldcurve"), Rule::DetailOrNounStatus),
        objectOf(readYieldCurve), std::move(done));
}

void fetchCommodities(QObject* context, Callback<CommodityBoard> done)
{
    sendCall<CommodityBoard>(context,
        dataCall("GET", "/v1/commodities", QStringLiteral("commodities"), Rule::NounStatus),
        objectOf(readCommodityBoard), std::move(done));
}

// The symbol follows a fixed "curve" segment, which keeps a single curve apart from the board at
// "/v1/commodities".
void fetchCommodityCurve(QObject* context, const QString& symbol, Callback<CommodityCurve> done)
{
    sendCall<CommodityCurve>(context,
        dataCall("GET", "/v1/commodities/curve/" + encodeComponent(symbol), QStringLiteral("curve"),
            Rule::DetailOrNounStatus),
        objectOf(readCommodityCurve), std::move(done));
}

void fetchEconomics(QObject* context, Callback<EcoReport> done)
{
    sendCall<EcoReport>(context,
        dataCall("GET", "/v1/eco", QStringLiteral("eco"), Rule::NounStatus),
        objectOf(readEcoReport), std::move(done));
}

void fetchEvents(QObject* context, const QString& symbol, Callback<EventsReport> done)
{
    sendCall<EventsReport>(context,
        dataCall("GET", "/v1/events/" + encodeComponent(symbol), QStringLiteral("events"),
            Rule::DetailOrNounStatus),
        objectOf(readEventsReport), std::move(done));
}

void fetchFundamentals(QObject* context, const QString& symbol, Callback<FaReport> done)
{
    sendCall<FaReport>(context,
        dataCall("GET", "/v1/fundamentals/" + encodeComponent(symbol),
            QStringLiteral("fundamentals"), Rule::DetailOrNounStatus),
        objectOf(readFaReport), std::move(done));
}

} // namespace verdanix::core
