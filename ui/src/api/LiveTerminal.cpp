/*
 * Serves the automation API from the running terminal: it reads quotes, panels, tables and charts
 * from the gateway state and the widgets, and sends command lines to the gateway. attach() ties
 * the object to the current session's gateway and notes the alerts and log lines already there, so
 * that only later ones are emitted. A command waits in m_pending until its ack, a timeout, a lost
 * connection or a new session takes it out and calls its callback. onAlerts() and onLog() compare
 * the state's lists with the remembered copy and emit what was added, oldest first.
 */
#include "api/LiveTerminal.h"

#include "App.h"
#include "api/TypedCells.h"
#include "chart/ChartWidget.h"
#include "components/frame/FunctionRegistry.h"
#include "components/frame/Terminal.h"
#include "components/frame/Watchlist.h"
#include "components/frame/Workspace.h"
#include "components/functions/GpPanel.h"
#include "components/panel/CsvExport.h"
#include "dock/DockArea.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>

namespace verdanix::api {

namespace {
const QString NOT_SIGNED_IN = QStringLiteral("the terminal is not signed in");

// Shared by table() and chartImage(), so that an unknown id reads the same from both.
ApiError unknownPanel(const QString& id)
{
    return ApiError { code::UNKNOWN_PANEL,
        QStringLiteral("no panel \"%1\"; panels.list names the open ones").arg(id) };
}

// Lets a script tell "not set" by null instead of having to test for an empty string.
QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}
} // namespace

LiveTerminal::LiveTerminal(ui::App& app, QObject* parent)
    : TerminalPort(parent)
    , m_app(&app)
{
    connect(&app, &ui::App::sessionChanged, this, &LiveTerminal::attach);
    attach();
}

LiveTerminal::~LiveTerminal() = default;

// Runs once at construction and again on each sessionChanged, with or without a gateway to attach
// to. What was remembered of the old session is cleared first, or the new session's log and alerts
// would be compared with those of another.
void LiveTerminal::attach()
{
    // Stops acks of the gateway held so far from reaching onAck() once the session has changed.
    if (m_gateway)
        m_gateway->disconnect(this);
    // Commands still waiting belong to the session that ended, so they are refused now instead of
    // running into their timeout.
    failPending(QStringLiteral("the session ended before the gateway answered"));
    m_gateway = m_app ? m_app->gateway() : nullptr;
    m_lastAlert.reset();
    m_seenLog.clear();
    m_seenRepeats.clear();
    if (!m_gateway)
        return;
    const core::GatewayState& state = m_gateway->state();
    // Alerts and log lines already present are the baseline. Without it, the first change after
    // signing in would send the whole backlog to subscribers as news.
    if (!state.alerts().isEmpty())
        m_lastAlert = state.alerts().first();
    m_seenLog = state.log();
    m_seenRepeats = state.logRepeats();
    connect(m_gateway, &core::Gateway::acknowledged, this, &LiveTerminal::onAck);
    connect(&state, &core::GatewayState::quoteChanged, this, &LiveTerminal::quoteChanged);
    connect(&state, &core::GatewayState::alertsChanged, this, &LiveTerminal::onAlerts);
    connect(&state, &core::GatewayState::logChanged, this, &LiveTerminal::onLog);
    connect(&state, &core::GatewayState::connectedChanged, this, [this] {
        // connectedChanged fires both ways; only the loss of the connection fails the waiting
        // commands.
        if (m_gateway && !m_gateway->state().connected())
            failPending(QStringLiteral("the gateway connection dropped before it answered"));
    });
}

ui::Terminal* LiveTerminal::terminal() const { return m_app ? m_app->terminal() : nullptr; }

QJsonObject LiveTerminal::sessionInfo() const
{
    // Signed out, `signedIn` is the only key, so a reader must test it before relying on the
    // others.
    if (!m_gateway)
        return QJsonObject { { QStringLiteral("signedIn"), false } };
    const core::GatewayState& state = m_gateway->state();
    return QJsonObject { { QStringLiteral("signedIn"), true },
        { QStringLiteral("user"), state.username() },
        { QStringLiteral("displayName"), state.user() },
        { QStringLiteral("entitlements"), QJsonArray::fromStringList(state.entitlements()) },
        { QStringLiteral("connected"), state.connected() },
        { QStringLiteral("authed"), state.authed() },
        { QStringLiteral("live"), m_gateway->isLive() } };
}

// Delivers a refusal from the event loop, so the callback does not run while its caller is still
// inside command(). With `this` as the timer's context, nothing is called once this object is
// destroyed.
void LiveTerminal::later(Answer done, ApiResult<core::CommandAck> result)
{
    QTimer::singleShot(
        0, this, [done = std::move(done), result = std::move(result)] { done(result); });
}

// `done` is called later with the gateway's ack or with an error. A line is refused at once when
// there is no gateway or it is not live, and is then neither logged nor queued.
void LiveTerminal::command(const QString& line, bool newPanel, Answer done)
{
    if (!m_gateway) {
        later(std::move(done), refuse(code::NOT_CONNECTED, NOT_SIGNED_IN));
        return;
    }
    if (!m_gateway->isLive()) {
        later(std::move(done),
            refuse(code::NOT_CONNECTED,
                QStringLiteral(
                    "the gateway is not connected; try again once the terminal is live")));
        return;
    }
    const QString trimmed = line.trimmed();
    // Marked, so that the user sees which commands a script gave.
    m_gateway->writeLog(logMarker() + trimmed);
    const int seq = ++m_seq;
    // Queued before the line is sent, so that an ack arriving during the call below already finds
    // its entry.
    m_pending.push_back(Pending { seq, trimmed, std::move(done) });
    m_gateway->command(trimmed, newPanel);
    // The timer is not cancelled when the ack comes; it then finds no entry with its number and
    // does nothing. It searches by `seq` because the same line may be waiting more than once.
    QTimer::singleShot(COMMAND_TIMEOUT_MS, this, [this, seq] {
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (it->seq != seq)
                continue;
            // The callback is moved out and the entry erased before the call, since the callback
            // may issue another command and change m_pending. The loop must not go on after the
            // erase, which invalidates its iterator.
            Answer answer = std::move(it->done);
            m_pending.erase(it);
            answer(refuse(code::FAILED,
                QStringLiteral("the gateway did not answer within %1 s")
                    .arg(COMMAND_TIMEOUT_MS / 1000)));
            return;
        }
    });
}

void LiveTerminal::onAck(const core::CommandAck& ack)
{
    // The gateway answers in order; a line typed in the command bar meanwhile has an answer of
    // its own, which is not ours.
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        // Acks are matched by their text, which is why command() stores exactly the trimmed line
        // it sends. New entries go to the back, so of two equal lines the older one is answered
        // first.
        if (it->line != ack.command)
            continue;
        Answer answer = std::move(it->done);
        m_pending.erase(it);
        answer(ack);
        return;
    }
}

void LiveTerminal::failPending(const QString& message)
{
    // Emptying the queue before the first call keeps the loop valid if a callback queues a new
    // command. Such a command goes into the fresh m_pending and is not failed along with the old
    // ones.
    std::deque<Pending> pending = std::exchange(m_pending, {});
    for (Pending& p : pending)
        p.done(refuse(code::NOT_CONNECTED, message));
}

// The state lists the newest alert first. With A remembered and the list [C, B, A], the walk stops
// at A and prepending turns the rest into B, C, the order in which they fired. If the remembered
// alert is no longer listed, the whole list counts as new.
void LiveTerminal::onAlerts()
{
    if (!m_gateway)
        return;
    const QList<core::AlertFireItem>& alerts = m_gateway->state().alerts();
    QList<core::AlertFireItem> fresh;
    for (const core::AlertFireItem& item : alerts) {
        if (m_lastAlert && item == *m_lastAlert)
            break;
        fresh.prepend(item);
    }
    // Moved forward before emitting, so that a change caused by a receiver is compared with the
    // current list and no alert is sent twice.
    if (!alerts.isEmpty())
        m_lastAlert = alerts.first();
    for (const core::AlertFireItem& a : std::as_const(fresh))
        emit alertFired(QJsonObject { { QStringLiteral("ruleId"), a.ruleId },
            { QStringLiteral("symbol"), a.symbol }, { QStringLiteral("op"), a.op },
            { QStringLiteral("threshold"), a.threshold }, { QStringLiteral("price"), a.price },
            { QStringLiteral("ts"), a.ts } });
}

// Both logs are newest first, and the lines returned are oldest first. Example below the cap: "a"
// seen once, and now "b" twice above "a" three times. One entry is fresh, so the result is "a",
// "a" for its two further repeats, then "b", "b".
QStringList freshLogLines(const QStringList& seen, const QList<int>& seenRepeats,
    const QStringList& log, const QList<int>& repeats)
{
    // One update may write several lines, and a line equal to the newest only counts a repeat:
    // the new log is some fresh lines on top of the old one (cut at the cap), whose newest line
    // may have been repeated meanwhile.
    const auto tailMatches = [&](qsizetype fresh) {
        // Tests whether the log from position `fresh` on is the old log. Running past the end of
        // the old log counts as a match, as everything there was to compare agreed.
        for (qsizetype i = fresh; i < log.size(); ++i) {
            const qsizetype old = i - fresh;
            if (old >= seen.size())
                return true;
            if (log[i] != seen[old])
                return false;
            const int now = repeats.value(i, 1);
            const int before = seenRepeats.value(old, 1);
            // Only the old newest line can have gained repeats since, so its count may have grown
            // but not shrunk. For the older ones any difference means that the logs do not line up
            // here.
            if (old == 0 ? now < before : now != before)
                return false;
        }
        return true;
    };
    // Below the cap nothing fell off the end, so the count of fresh lines is known; at the cap
    // the first fit counts.
    qsizetype fresh = seen.isEmpty() ? log.size()
        : log.size() < core::LOG_CAP ? std::max<qsizetype>(0, log.size() - seen.size())
                                     : 0;
    // If no position fits, `fresh` ends at log.size() and the whole log is reported as new.
    while (fresh < log.size() && !tailMatches(fresh))
        ++fresh;
    QStringList lines;
    if (fresh < log.size() && !seen.isEmpty()) {
        // The old newest line, written again as often as its count grew.
        for (int n = repeats.value(fresh, 1) - seenRepeats.value(0, 1); n > 0; --n)
            lines << log[fresh];
    }
    // Walks from the oldest fresh line up to the newest, writing each as often as it was repeated.
    for (qsizetype i = fresh - 1; i >= 0; --i) {
        for (int n = repeats.value(i, 1); n > 0; --n)
            lines << log[i];
    }
    return lines;
}

void LiveTerminal::onLog()
{
    if (!m_gateway)
        return;
    const core::GatewayState& state = m_gateway->state();
    const QStringList lines
        = freshLogLines(m_seenLog, m_seenRepeats, state.log(), state.logRepeats());
    // The new baseline is stored before the lines are emitted: a receiver that writes to the log
    // leads back here, and must not see these lines counted as fresh again.
    m_seenLog = state.log();
    m_seenRepeats = state.logRepeats();
    for (const QString& line : lines)
        emit logWritten(line);
}

QList<core::Quote> LiveTerminal::quotes() const
{
    return m_gateway ? m_gateway->state().quotes() : QList<core::Quote>();
}

std::optional<core::Quote> LiveTerminal::quote(const QString& symbol) const
{
    if (!m_gateway)
        return std::nullopt;
    const core::Quote* q = m_gateway->state().quote(symbol);
    return q ? std::optional<core::Quote>(*q) : std::nullopt;
}

// The monitor comes first and is listed even when there is no usable dock. It is not a dock panel,
// so its entry is written by hand, with null for what it lacks.
QJsonArray LiveTerminal::panels() const
{
    QJsonArray out;
    ui::Terminal* term = terminal();
    if (!term)
        return out;
    out.append(QJsonObject { { QStringLiteral("id"), QString::fromLatin1(MONITOR_ID) },
        { QStringLiteral("fn"), QJsonValue::Null }, { QStringLiteral("symbol"), QJsonValue::Null },
        { QStringLiteral("range"), QJsonValue::Null },
        { QStringLiteral("title"), QStringLiteral("MARKET MONITOR") },
        { QStringLiteral("window"), 0 }, { QStringLiteral("linkColor"), QJsonValue::Null } });
    ui::Workspace* workspace = term->workspace();
    dock::DockArea* dock = workspace->dock();
    if (!dock || dock->isDisposed())
        return out;
    for (const QString& id : dock->panels()) {
        const ui::FnParams params = ui::FnParams::fromJson(dock->parameters(id));
        out.append(QJsonObject { { QStringLiteral("id"), id },
            { QStringLiteral("fn"), textOrNull(params.fn) },
            { QStringLiteral("symbol"), textOrNull(params.symbol) },
            { QStringLiteral("range"), textOrNull(params.range) },
            { QStringLiteral("title"), dock->title(id) },
            { QStringLiteral("window"), dock->model().windowOf(dock->model().groupOf(id)) },
            // The stored name, which the colour menu shows capitalised; a name this terminal
            // does not know links nothing, so it is no colour here either.
            { QStringLiteral("linkColor"), textOrNull(workspace->link(id)) } });
    }
    return out;
}

// The widget in which table() and chartImage() search. Null means that no widget was found for the
// id, but also that there is no terminal, so both callers test terminal() first to give the right
// error.
QWidget* LiveTerminal::scopeOf(const QString& panelId) const
{
    ui::Terminal* term = terminal();
    if (!term)
        return nullptr;
    if (panelId == QLatin1String(MONITOR_ID))
        return term->monitor();
    dock::DockArea* dock = term->workspace()->dock();
    if (!dock || dock->isDisposed() || !dock->panels().contains(panelId))
        return nullptr;
    dock::PanelRenderer* renderer = dock->renderer(panelId);
    return renderer ? renderer->widget() : nullptr;
}

ApiResult<PanelTable> LiveTerminal::table(const QString& panelId, int index) const
{
    if (!terminal())
        return refuse(code::NOT_CONNECTED, NOT_SIGNED_IN);
    QWidget* scope = scopeOf(panelId);
    if (!scope)
        return tl::unexpected(unknownPanel(panelId));
    // The tables a user sees in the panel, in the order Ctrl+Shift+C looks for the first one.
    QList<ui::CsvExport*> shown;
    // isVisibleTo() asks whether the table would show if the panel did. A panel behind another tab
    // can thus still be read, while a table hidden within its panel is left out. The index counts
    // only the shown tables, so it can shift when one is hidden.
    for (ui::CsvExport* csv : scope->findChildren<ui::CsvExport*>()) {
        if (csv->view() && csv->view()->isVisibleTo(scope))
            shown << csv;
    }
    if (shown.isEmpty())
        return refuse(code::NO_TABLE, QStringLiteral("panel \"%1\" shows no table").arg(panelId));
    if (index < 0 || index >= shown.size())
        return refuse(code::INVALID_PARAMS,
            QStringLiteral("panel \"%1\" shows %2 table(s); \"index\" goes from 0 to %3")
                .arg(panelId)
                .arg(shown.size())
                .arg(shown.size() - 1));
    PanelTable table = typedTable(shown[index]->records(), QDateTime::currentDateTime());
    table.index = index;
    table.count = int(shown.size());
    return table;
}

ApiResult<QImage> LiveTerminal::chartImage(const QString& panelId) const
{
    if (!terminal())
        return refuse(code::NOT_CONNECTED, NOT_SIGNED_IN);
    QWidget* scope = scopeOf(panelId);
    if (!scope)
        return tl::unexpected(unknownPanel(panelId));
    // Only the first chart visible in the panel is considered. If its picture comes out null, the
    // search ends and the panel is reported as showing no chart.
    for (chart::ChartWidget* chart : scope->findChildren<chart::ChartWidget*>()) {
        if (!chart->isVisibleTo(scope))
            continue;
        // The picture "Save Chart Image…" writes, where the chart has one (a GP's holds its
        // legend); at the widget's device pixel ratio, so it has the screen's pixels.
        const ui::Chart* gp = nullptr;
        // Climbs from the chart towards the panel's widget and takes the nearest ui::Chart around
        // it. Stopping at `scope` keeps the search inside this panel.
        for (QObject* up = chart->parent(); up && up != scope && !gp; up = up->parent())
            gp = qobject_cast<const ui::Chart*>(up);
        QImage image = gp ? gp->renderImage() : chart->renderImage();
        if (image.isNull())
            break;
        return image;
    }
    return refuse(code::NO_CHART, QStringLiteral("panel \"%1\" shows no chart").arg(panelId));
}

} // namespace verdanix::api
