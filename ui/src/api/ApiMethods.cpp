// The methods of the API: parameters checked here, the work done by the terminal port.
#include "api/ApiConnection.h"
#include "api/ApiServer.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QPointer>
#include <QSaveFile>

#include <cmath>

namespace verdanix::api {

namespace {

using Params = QJsonObject;

// Every refusal of a malformed parameter goes through here, so all of them carry INVALID_PARAMS.
// Refusals that come back from the port keep the code the port gave them.
tl::unexpected<ApiError> badParams(const QString& message)
{
    return refuse(code::INVALID_PARAMS, message);
}

/// The symbols of `params`, upper-cased; none when absent. Anything but a list of non-empty
/// strings is refused.
ApiResult<QStringList> symbolsOf(const Params& params, bool required)
{
    // An absent key and an explicit null count as the same thing. An empty list passes too and
    // comes out like an absent one, which the callers read as "every symbol".
    const QJsonValue value = params.value(QLatin1String("symbols"));
    if (value.isUndefined() || value.isNull()) {
        if (required)
            return badParams(QStringLiteral("\"symbols\" is required: a list of symbols"));
        return QStringList();
    }
    if (!value.isArray())
        return badParams(QStringLiteral("\"symbols\" must be a list of symbols"));
    QStringList symbols;
    for (const QJsonValue& symbol : value.toArray()) {
        if (!symbol.isString() || symbol.toString().trimmed().isEmpty())
            return badParams(QStringLiteral("\"symbols\" must hold non-empty strings only"));
        // " aapl " becomes "AAPL". Order and duplicates are kept, so a symbol named twice appears
        // twice in a snapshot. One bad entry refuses the whole list, never just that entry.
        symbols << symbol.toString().trimmed().toUpper();
    }
    return symbols;
}

// Checks only the shape of the id, which is passed on untrimmed. Whether such a panel is open is
// for the port to decide.
ApiResult<QString> panelIdOf(const Params& params)
{
    const QJsonValue id = params.value(QLatin1String("id"));
    if (!id.isString() || id.toString().isEmpty())
        return badParams(QStringLiteral("\"id\" is required: a panel id from panels.list"));
    return id.toString();
}

// An ack with `ok` false still goes out as a result, not as a JSON-RPC error: the error path is
// for commands that got no ack at all.
QJsonObject ackJson(const core::CommandAck& ack)
{
    return QJsonObject { { QStringLiteral("command"), ack.command },
        { QStringLiteral("ok"), ack.ok }, { QStringLiteral("message"), ack.message },
        { QStringLiteral("fn"), ack.fn }, { QStringLiteral("symbol"), ack.symbol },
        { QStringLiteral("range"), ack.range } };
}

// Symbols without a quote do not fail the request. If only AAPL has one, ["AAPL","ZZZZ"] gives one
// entry in `quotes` and "ZZZZ" in `missing`. With no symbols given, all quotes are returned and
// `missing` stays empty.
ApiResult<QJsonValue> snapshot(const TerminalPort& port, const Params& params)
{
    const ApiResult<QStringList> symbols = symbolsOf(params, false);
    if (!symbols)
        return tl::unexpected(symbols.error());
    QJsonArray quotes;
    QJsonArray missing;
    if (symbols->isEmpty()) {
        for (const core::Quote& q : port.quotes())
            quotes.append(quoteJson(q));
    } else {
        for (const QString& symbol : *symbols) {
            if (const std::optional<core::Quote> q = port.quote(symbol))
                quotes.append(quoteJson(*q));
            else
                missing.append(symbol);
        }
    }
    return QJsonObject { { QStringLiteral("quotes"), quotes },
        { QStringLiteral("missing"), missing } };
}

// `index` picks one of the tables the panel shows and defaults to 0. The answer also holds their
// number in `tables`, so a script can ask for the others in turn.
ApiResult<QJsonValue> table(const TerminalPort& port, const Params& params)
{
    const ApiResult<QString> id = panelIdOf(params);
    if (!id)
        return tl::unexpected(id.error());
    const QJsonValue indexValue = params.value(QLatin1String("index"));
    int index = 0;
    if (!indexValue.isUndefined() && !indexValue.isNull()) {
        // JSON numbers arrive as doubles: 2.0 is accepted as 2, while 1.5, -1 and "2" are refused.
        // The bound of 1e6 keeps the cast to int in range. Whether the panel has that many tables
        // is checked by the port.
        const double wanted = indexValue.toDouble(-1);
        if (!indexValue.isDouble() || wanted < 0 || wanted != std::floor(wanted) || wanted > 1e6)
            return badParams(QStringLiteral("\"index\" must be a whole number from 0"));
        index = int(wanted);
    }
    const ApiResult<PanelTable> table = port.table(*id, index);
    if (!table)
        return tl::unexpected(table.error());
    QJsonArray rows;
    for (const QJsonArray& row : table->rows)
        rows.append(row);
    return QJsonObject { { QStringLiteral("id"), *id },
        { QStringLiteral("columns"), QJsonArray::fromStringList(table->columns) },
        { QStringLiteral("rows"), rows }, { QStringLiteral("index"), table->index },
        { QStringLiteral("tables"), table->count } };
}

// The picture goes either into the file named by `path` or, without one, into the answer as
// base64. The path is checked before the chart is drawn, so a bad one costs no rendering. It must
// be absolute because a relative one would resolve against the terminal's working directory, not
// the script's.
ApiResult<QJsonValue> chartImage(const TerminalPort& port, const Params& params)
{
    const ApiResult<QString> id = panelIdOf(params);
    if (!id)
        return tl::unexpected(id.error());
    const QJsonValue pathValue = params.value(QLatin1String("path"));
    if (!pathValue.isUndefined() && !pathValue.isNull()
        && (!pathValue.isString() || !QDir::isAbsolutePath(pathValue.toString())))
        return badParams(QStringLiteral("\"path\" must be an absolute file path"));
    const ApiResult<QImage> image = port.chartImage(*id);
    if (!image)
        return tl::unexpected(image.error());
    // Encoding into memory first serves both outputs, and an encoding failure is reported before
    // any file is opened.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image->save(&buffer, "PNG"))
        return refuse(code::FAILED, QStringLiteral("the chart could not be encoded as PNG"));
    QJsonObject result { { QStringLiteral("id"), *id }, { QStringLiteral("width"), image->width() },
        { QStringLiteral("height"), image->height() } };
    // A string here is known to be an absolute path, since the check above let only that, null or
    // an absent key through.
    if (pathValue.isString()) {
        const QString path = pathValue.toString();
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and puts it in place on commit(). When a step
        // fails, a file already at that path keeps its old content.
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
            return refuse(
                code::FAILED, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        result.insert(QStringLiteral("path"), path);
    } else {
        // Base64 turns 3 bytes into 4 characters, so a picture of 300 kB adds about 400 kB to the
        // answer line.
        result.insert(QStringLiteral("png"), QString::fromLatin1(png.toBase64()));
    }
    return result;
}

} // namespace

// Picks the branch by method name. A branch that refuses its parameters must answer and return
// before it changes a subscription or calls the port. All branches answer before returning except
// `command`, whose accepted line is answered from a callback.
void ApiConnection::dispatch(const QJsonValue& id, const QString& method, const QJsonObject& params)
{
    TerminalPort& port = m_server.port();
    // Reads an optional boolean: absent or null means false, while 1 or "true" is refused rather
    // than converted.
    const auto flag = [&params](const char* key) -> ApiResult<bool> {
        const QJsonValue value = params.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return false;
        if (!value.isBool())
            return badParams(
                QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(key)));
        return value.toBool();
    };

    if (method == QLatin1String("session.info")) {
        answer(id, QJsonValue(port.sessionInfo()));
    } else if (method == QLatin1String("command")) {
        const QJsonValue line = params.value(QLatin1String("line"));
        if (!line.isString() || line.toString().trimmed().isEmpty()) {
            answer(id,
                badParams(
                    QStringLiteral("\"line\" is required: a command line such as \"AAPL GP 1Y\"")));
            return;
        }
        const ApiResult<bool> newPanel = flag("newPanel");
        // This tests whether the parameter was valid, not its value. The flag itself is
        // `*newPanel`.
        if (!newPanel) {
            answer(id, tl::unexpected(newPanel.error()));
            return;
        }
        // The ack can arrive after the client has gone and its connection was deleted. The
        // QPointer is null by then and the ack is discarded, where a plain `this` would dangle.
        QPointer<ApiConnection> self(this);
        port.command(
            line.toString().trimmed(), *newPanel, [self, id](ApiResult<core::CommandAck> ack) {
                if (!self)
                    return;
                if (ack)
                    self->answer(id, QJsonValue(ackJson(*ack)));
                else
                    self->answer(id, tl::unexpected(ack.error()));
            });
    } else if (method == QLatin1String("quotes.snapshot")) {
        answer(id, snapshot(port, params));
    } else if (method == QLatin1String("quotes.subscribe")
        || method == QLatin1String("quotes.unsubscribe")) {
        const bool subscribe = method == QLatin1String("quotes.subscribe");
        const ApiResult<QStringList> symbols = symbolsOf(params, false);
        if (!symbols) {
            answer(id, tl::unexpected(symbols.error()));
            return;
        }
        // The "all" flag and the named symbols are kept apart, so subscribing to everything leaves
        // the named set as it was.
        if (subscribe) {
            // No symbols: every symbol the terminal has.
            if (symbols->isEmpty())
                m_allQuotes = true;
            for (const QString& symbol : *symbols)
                m_quoteSymbols.insert(symbol);
        } else if (symbols->isEmpty()) {
            // Unsubscribing without symbols ends both kinds of quote subscription.
            m_allQuotes = false;
            m_quoteSymbols.clear();
        } else {
            for (const QString& symbol : *symbols)
                m_quoteSymbols.remove(symbol);
        }
        // The answer shows the whole subscription after the change, not just this request's
        // symbols: adding MSFT to AAPL gives ["AAPL","MSFT"]. A QSet has no fixed order, so the
        // list is sorted to read the same each time.
        QStringList held(m_quoteSymbols.begin(), m_quoteSymbols.end());
        held.sort();
        answer(id,
            QJsonValue(QJsonObject { { QStringLiteral("all"), m_allQuotes },
                { QStringLiteral("symbols"), QJsonArray::fromStringList(held) } }));
        // A new subscriber gets the current value first, then the changes.
        if (subscribe) {
            // Only the symbols of this request are sent again, not those subscribed to earlier.
            // They are collected into a list of their own before the first onQuote().
            const QStringList now = symbols->isEmpty()
                ? [&port] {
                      QStringList all;
                      for (const core::Quote& q : port.quotes())
                          all << q.symbol;
                      return all;
                  }()
                : *symbols;
            for (const QString& symbol : now)
                onQuote(symbol);
        }
    } else if (method == QLatin1String("panels.list")) {
        answer(id, QJsonValue(QJsonObject { { QStringLiteral("panels"), port.panels() } }));
    } else if (method == QLatin1String("panels.table")) {
        answer(id, table(port, params));
    } else if (method == QLatin1String("chart.image")) {
        answer(id, chartImage(port, params));
    } else if (method == QLatin1String("alerts.subscribe")
        || method == QLatin1String("alerts.unsubscribe")) {
        // Only two names reach this branch, so one comparison sets the flag either way. Repeating
        // a request changes nothing.
        m_alerts = method == QLatin1String("alerts.subscribe");
        answer(id, QJsonValue(QJsonObject { { QStringLiteral("subscribed"), m_alerts } }));
    } else if (method == QLatin1String("log.subscribe")
        || method == QLatin1String("log.unsubscribe")) {
        m_log = method == QLatin1String("log.subscribe");
        answer(id, QJsonValue(QJsonObject { { QStringLiteral("subscribed"), m_log } }));
    } else {
        answer(
            id, refuse(code::METHOD_NOT_FOUND, QStringLiteral("unknown method: %1").arg(method)));
    }
}

} // namespace verdanix::api
