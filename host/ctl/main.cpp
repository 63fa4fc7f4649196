// verdanix-ctl: the running terminal's automation API from a shell.
#include "CtlClient.h"

#include "lib/csv.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTextStream>

#include <cstdio>

using namespace verdanix;
using ctl::Status;

namespace {

enum class Format { Text, Json, Csv };

// One stream serves all normal output, so its buffered text keeps its order. Errors go to stderr
// directly and can overtake text that is not flushed yet.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Hands the status back so that a caller can report and leave in one statement.
int fail(Status status, const QString& message)
{
    std::fprintf(stderr, "verdanix-ctl: %s\n", qPrintable(message));
    return status;
}

// The fewest digits that read back as the same double: 0.1 prints as 0.1, without rounding noise
// or padding zeros.
QString number(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

QString cellText(const QJsonValue& value)
{
    if (value.isDouble())
        return number(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // A field the terminal left out becomes an empty cell, so the cells after it keep their
    // columns.
    if (value.isNull() || value.isUndefined())
        return QString();
    // Arrays and objects also end here and give an empty text.
    return value.toString();
}

/// Columns padded to their widest cell, figures to the right.
void printAligned(const QStringList& header, const QList<QJsonArray>& rows)
{
    // Widths start from the titles, so a table without rows still prints a proper header line.
    QList<int> widths;
    for (const QString& title : header)
        widths << int(title.size());
    for (const QJsonArray& row : rows) {
        // Cells beyond the last title have no column and are left out of the measuring, as they
        // are of the printing below.
        for (qsizetype c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], int(cellText(row[c]).size()));
    }
    QStringList line;
    for (qsizetype c = 0; c < header.size(); ++c)
        line << header[c].leftJustified(widths[c]);
    // Cuts the padding that the last column would leave at the end of the line.
    out() << line.join(QStringLiteral("  ")).trimmed() << '\n';
    for (const QJsonArray& row : rows) {
        line.clear();
        // Runs over the titles, not the cells: a row that is too short yields undefined values,
        // which print as blanks.
        for (qsizetype c = 0; c < header.size(); ++c) {
            const QJsonValue v = row.at(c);
            const QString text = cellText(v);
            // The side is chosen by the value in the cell, not by the column. In a width of 6, the
            // number 12.5 gets two spaces before it and the text "12.5" two after it.
            line << (v.isDouble() ? text.rightJustified(widths[c]) : text.leftJustified(widths[c]));
        }
        out() << line.join(QStringLiteral("  ")).trimmed() << '\n';
    }
    out().flush();
}

// With no rows this prints the header alone. A stream does that once and then passes false for its
// rows, so the titles are not repeated.
void printCsv(const QStringList& header, const QList<QJsonArray>& rows, bool withHeader = true)
{
    QList<QStringList> records;
    if (withHeader)
        records << header;
    for (const QJsonArray& row : rows) {
        QStringList record;
        // Unlike the aligned table, a record keeps exactly the cells of its row, whatever the
        // length of the header.
        for (const QJsonValue& v : row)
            record << cellText(v);
        records << record;
    }
    out() << core::toCsv(records);
    out().flush();
}

void printJson(const QJsonValue& value)
{
    // The compact form has no line breaks of its own, so a reader can take one line as one
    // document. A value that is neither array nor object prints as {}.
    out() << (value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject()))
                 .toJson(QJsonDocument::Compact)
          << '\n';
    out().flush();
}

// The keys in column order, also used as the CSV header. The titles of the text table in runQuotes
// are matched to them by position, so both lists must change together.
const QStringList QUOTE_FIELDS { "symbol", "price", "bid", "ask", "ts", "source" };

QJsonArray quoteRow(const QJsonObject& q)
{
    QJsonArray row;
    // A key missing from the quote still adds a null, so a row has as many cells as there are
    // fields.
    for (const QString& field : QUOTE_FIELDS)
        row.append(q.value(field));
    return row;
}

/// The result of an answer, or the exit status of its error (after saying why).
std::optional<QJsonObject> resultOf(const std::optional<QJsonObject>& answer, int& status)
{
    // The status is written on failure alone, so callers start it at OK and return it when they
    // get none.
    if (!answer) {
        status = fail(ctl::NO_TERMINAL, QStringLiteral("the terminal closed the connection"));
        return std::nullopt;
    }
    if (answer->contains(QLatin1String("error"))) {
        status = fail(ctl::REFUSED,
            answer->value(QLatin1String("error"))[QLatin1String("message")].toString());
        return std::nullopt;
    }
    // A result that is missing or not an object becomes an empty object, which still counts as
    // success. The subscribe calls need no more than that.
    return answer->value(QLatin1String("result")).toObject();
}

int runQuotes(ctl::CtlClient& client, const QStringList& symbols, bool follow, Format format)
{
    QJsonObject params;
    // Without symbols the parameter is left out altogether rather than sent as an empty list.
    if (!symbols.isEmpty())
        params.insert(QStringLiteral("symbols"), QJsonArray::fromStringList(symbols));
    int status = ctl::OK;
    if (!follow) {
        const std::optional<QJsonObject> result
            = resultOf(client.call(QStringLiteral("quotes.snapshot"), params), status);
        if (!result)
            return status;
        QList<QJsonArray> rows;
        for (const QJsonValue& q : result->value(QLatin1String("quotes")).toArray()) {
            // JSON is printed as the loop goes; the rows collected beside it serve the two table
            // formats.
            if (format == Format::Json)
                printJson(q);
            rows << quoteRow(q.toObject());
        }
        if (format == Format::Text)
            printAligned({ "SYMBOL", "PRICE", "BID", "ASK", "TS", "SOURCE" }, rows);
        else if (format == Format::Csv)
            printCsv(QUOTE_FIELDS, rows);
        // Symbols without a quote are named on stderr, which keeps stdout parseable. One of them
        // is enough for exit status 1: if one of two symbols is missing, the other's row is
        // printed and the run still ends with 1.
        const QJsonArray missing = result->value(QLatin1String("missing")).toArray();
        for (const QJsonValue& symbol : missing)
            std::fprintf(stderr, "verdanix-ctl: no quote of %s\n", qPrintable(symbol.toString()));
        return missing.isEmpty() ? ctl::OK : ctl::REFUSED;
    }
    // The answer matters here just for its error; the quotes themselves come as notifications.
    if (!resultOf(client.call(QStringLiteral("quotes.subscribe"), params), status))
        return status;
    // The header is written before the first quote arrives, so a reader has the columns even while
    // the market is silent.
    if (format == Format::Csv)
        printCsv(QUOTE_FIELDS, {});
    // Quotes that overtook the subscription's answer were queued by the client and come out first
    // here.
    while (const std::optional<QJsonObject> note = client.nextNotification()) {
        if (note->value(QLatin1String("method")) != QLatin1String("quote"))
            continue;
        const QJsonObject q = note->value(QLatin1String("params")).toObject();
        // The text form reads ts as milliseconds since the epoch and shows local time. Its lines
        // end in Qt::endl, which flushes, so a pipe gets a quote as it comes rather than when a
        // buffer fills.
        if (format == Format::Json)
            printJson(q);
        else if (format == Format::Csv)
            printCsv(QUOTE_FIELDS, { quoteRow(q) }, false);
        else
            out() << QDateTime::fromMSecsSinceEpoch(qint64(q.value("ts").toDouble()))
                         .toString("HH:mm:ss.zzz")
                  << "  " << q.value("symbol").toString() << "  "
                  << number(q.value("price").toDouble()) << Qt::endl;
    }
    // A stream has no successful end: the loop is left when the connection closes, so the status
    // is 3.
    return fail(ctl::NO_TERMINAL, QStringLiteral("the terminal closed the connection"));
}

// Subscribes with `method`, then prints the notifications whose own method is `kind`. The kind
// also selects the text layout, so a new one without a branch of its own is printed through its
// "line" field.
int runFollow(ctl::CtlClient& client, const QString& method, const QString& kind, Format format)
{
    int status = ctl::OK;
    if (!resultOf(client.call(method), status))
        return status;
    while (const std::optional<QJsonObject> note = client.nextNotification()) {
        if (note->value(QLatin1String("method")) != kind)
            continue;
        const QJsonObject params = note->value(QLatin1String("params")).toObject();
        if (format == Format::Json) {
            printJson(params);
        } else if (kind == QLatin1String("alert")) {
            // An alert with op "above", price 201.5 and threshold 200 ends in "201.5 ≥ 200". An op
            // other than "above" is shown with ≤.
            out() << QDateTime::fromMSecsSinceEpoch(qint64(params.value("ts").toDouble()))
                         .toString("HH:mm:ss")
                  << "  ⚡ " << params.value("symbol").toString() << ' '
                  << number(params.value("price").toDouble())
                  << (params.value("op") == QLatin1String("above") ? " ≥ " : " ≤ ")
                  << number(params.value("threshold").toDouble()) << Qt::endl;
        } else {
            out() << params.value("line").toString() << Qt::endl;
        }
    }
    return fail(ctl::NO_TERMINAL, QStringLiteral("the terminal closed the connection"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("verdanix-ctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VERDANIX_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Drives the running Verdanix terminal.\n\n"
        "  cmd \"AAPL GP 1Y\" [--new]            run a command as the command bar does\n"
        "  quotes [SYMBOL...] [--follow]        current quotes, or a stream of them\n"
        "  panels                               the open panels\n"
        "  table PANEL [--index N] [--json|--csv]  the table a panel shows\n"
        "  chart PANEL FILE.png                 save a panel's chart\n"
        "  alerts --follow                      a stream of the alerts that fire\n"
        "  log --follow                         a stream of the command log\n\n"
        "Exit status: 0 ok, 1 refused, 2 usage, 3 no running terminal."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption newPanel(QStringLiteral("new"), QStringLiteral("Open a new panel."));
    const QCommandLineOption follow(QStringLiteral("follow"), QStringLiteral("Keep streaming."));
    const QCommandLineOption json(
        QStringLiteral("json"), QStringLiteral("One JSON object a line."));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("Comma-separated values."));
    const QCommandLineOption socket(QStringLiteral("socket"),
        QStringLiteral("The terminal's socket (default $XDG_RUNTIME_DIR/verdanix/api.sock)."),
        QStringLiteral("path"));
    const QCommandLineOption index(QStringLiteral("index"),
        QStringLiteral("Which of the panel's tables, top first (table)."), QStringLiteral("n"),
        QStringLiteral("0"));
    parser.addOptions({ newPanel, follow, json, csv, socket, index });
    parser.addPositionalArgument(QStringLiteral("command"),
        QStringLiteral("cmd, quotes, panels, table, chart, alerts or log"));
    // parse() is used instead of process(), which would end the program itself with status 1 on a
    // bad option. Here that status means a refusal, and wrong usage must give 2. It also leaves
    // help and version to be handled below.
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(ctl::USAGE, parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        out() << parser.helpText();
        return ctl::OK;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        out() << "verdanix-ctl " << QCoreApplication::applicationVersion() << '\n';
        return ctl::OK;
    }
    const QStringList args = parser.positionalArguments();
    // value(0) is an empty string when there are no arguments, so the missing command is caught by
    // the lookup below instead of by an index out of range.
    const QString verb = args.value(0);
    const QStringList rest = args.mid(1);
    // Prints the reason and the whole help to stderr, so that stdout holds nothing a script could
    // take for data.
    const auto usage = [&parser](const QString& why) {
        std::fprintf(
            stderr, "verdanix-ctl: %s\n\n%s", qPrintable(why), qPrintable(parser.helpText()));
        return int(ctl::USAGE);
    };
    if (parser.isSet(json) && parser.isSet(csv))
        return usage(QStringLiteral("--json and --csv exclude each other"));
    const Format format = parser.isSet(json) ? Format::Json
        : parser.isSet(csv)                  ? Format::Csv
                                             : Format::Text;
    // How many arguments may follow the command word; options do not count. "chart 3" has one
    // where two are needed and is a usage error, while quotes takes any number.
    const struct
    {
        const char* verb;
        int least;
        int most; // -1: any number
    } shapes[] = { { "cmd", 1, 1 }, { "quotes", 0, -1 }, { "panels", 0, 0 }, { "table", 1, 1 },
        { "chart", 2, 2 }, { "alerts", 0, 0 }, { "log", 0, 0 } };
    bool known = false;
    for (const auto& shape : shapes) {
        if (verb != QLatin1String(shape.verb))
            continue;
        known = true;
        // The later branches index `rest` without looking at its size, so they depend on these
        // bounds. A new command needs its row here as well as its branch below.
        if (rest.size() < shape.least || (shape.most >= 0 && rest.size() > shape.most))
            return usage(QStringLiteral("wrong number of arguments for %1").arg(verb));
    }
    if (!known)
        return usage(verb.isEmpty() ? QStringLiteral("a command is needed")
                                    : QStringLiteral("unknown command: %1").arg(verb));
    // These two have no one-time form, so the flag is demanded rather than assumed.
    if ((verb == QLatin1String("alerts") || verb == QLatin1String("log")) && !parser.isSet(follow))
        return usage(QStringLiteral("%1 streams: give --follow").arg(verb));
    // first() is valid because cmd has passed the check for exactly one argument. An unquoted line
    // such as cmd AAPL GP counts as two arguments and was turned away there.
    if (verb == QLatin1String("cmd") && rest.first().trimmed().isEmpty())
        return usage(QStringLiteral("the command line is empty"));

    // All usage checks come before this point, so a mistyped command gives status 2 whether or not
    // a terminal is running.
    const QString path = parser.isSet(socket) ? parser.value(socket) : ctl::defaultSocketPath();
    ctl::CtlClient client;
    if (!client.connectTo(path))
        return fail(ctl::NO_TERMINAL,
            QStringLiteral("no running terminal at %1 (is verdanix running, without --no-api?)")
                .arg(path));

    int status = ctl::OK;
    if (verb == QLatin1String("cmd")) {
        QJsonObject params { { QStringLiteral("line"), rest.first() } };
        if (parser.isSet(newPanel))
            params.insert(QStringLiteral("newPanel"), true);
        const std::optional<QJsonObject> ack
            = resultOf(client.call(QStringLiteral("command"), params), status);
        if (!ack)
            return status;
        // A command can fail in two ways: an error answer, handled above, or a proper answer whose
        // "ok" is false. Both give status 1, but with --json the second still prints its object to
        // stdout.
        const bool ok = ack->value(QLatin1String("ok")).toBool();
        if (format == Format::Json)
            printJson(*ack);
        else if (ok)
            out() << "✓ " << ack->value("command").toString() << "  →  "
                  << ack->value("message").toString() << Qt::endl;
        else
            // A refusal is an error of the run: scripts read it where errors go.
            std::fprintf(stderr, "✗ %s  →  %s\n", qPrintable(ack->value("command").toString()),
                qPrintable(ack->value("message").toString()));
        return ok ? ctl::OK : ctl::REFUSED;
    }
    if (verb == QLatin1String("quotes"))
        return runQuotes(client, rest, parser.isSet(follow), format);
    if (verb == QLatin1String("panels")) {
        const std::optional<QJsonObject> result
            = resultOf(client.call(QStringLiteral("panels.list")), status);
        if (!result)
            return status;
        // Paired by position with the titles of the text table below; these keys are also the CSV
        // header.
        const QStringList fields { "id", "fn", "symbol", "range", "window", "linkColor", "title" };
        QList<QJsonArray> rows;
        for (const QJsonValue& panel : result->value(QLatin1String("panels")).toArray()) {
            if (format == Format::Json)
                printJson(panel);
            QJsonArray row;
            for (const QString& field : fields)
                row.append(panel.toObject().value(field));
            rows << row;
        }
        if (format == Format::Text)
            printAligned({ "ID", "FN", "SYMBOL", "RANGE", "WINDOW", "LINK", "TITLE" }, rows);
        else if (format == Format::Csv)
            printCsv(fields, rows);
        return ctl::OK;
    }
    if (verb == QLatin1String("table")) {
        const std::optional<QJsonObject> result
            = resultOf(client.call(QStringLiteral("panels.table"),
                           { { QStringLiteral("id"), rest.first() },
                               { QStringLiteral("index"), parser.value(index).toInt() } }),
                status);
        if (!result)
            return status;
        // JSON passes the whole result on as one object, with the columns and rows inside it, not
        // one line for a row as quotes and panels do.
        if (format == Format::Json) {
            printJson(*result);
            return ctl::OK;
        }
        // The titles come from the answer, as the columns depend on the table shown.
        QStringList header;
        for (const QJsonValue& title : result->value(QLatin1String("columns")).toArray())
            header << title.toString();
        QList<QJsonArray> rows;
        for (const QJsonValue& row : result->value(QLatin1String("rows")).toArray())
            rows << row.toArray();
        if (format == Format::Csv)
            printCsv(header, rows);
        else
            printAligned(header, rows);
        return ctl::OK;
    }
    if (verb == QLatin1String("chart")) {
        // The path is sent to the terminal, another process whose working directory may differ.
        // Making it absolute here ties a relative name to the caller's directory: out.png given in
        // /tmp is sent as /tmp/out.png.
        const QString file = QFileInfo(rest[1]).absoluteFilePath();
        const std::optional<QJsonObject> result
            = resultOf(client.call(QStringLiteral("chart.image"),
                           { { QStringLiteral("id"), rest[0] }, { QStringLiteral("path"), file } }),
                status);
        if (!result)
            return status;
        if (format == Format::Json)
            printJson(*result);
        else
            out() << file << "  " << result->value("width").toInt() << 'x'
                  << result->value("height").toInt() << Qt::endl;
        return ctl::OK;
    }
    if (verb == QLatin1String("alerts"))
        return runFollow(
            client, QStringLiteral("alerts.subscribe"), QStringLiteral("alert"), format);
    // Only log can get here: unknown words were rejected by the table of shapes, and the other
    // commands have returned.
    return runFollow(client, QStringLiteral("log.subscribe"), QStringLiteral("log"), format);
}
