/*
 * Connects the drawings on a price chart with a store that holds them by symbol, converting
 * between the chart's and the store's types at the border. User edits run from the drawing layer
 * into the store, and the store's change signal runs back through pull(), which reloads the layer.
 * The tool chip only asks for a tool: the layer takes the request and its toolChanged signal then
 * updates the chip. A horizontal line's alert request gets its side from the last price and is
 * armed through callbacks that attachDrawings builds. The store is shared by all panels of one
 * gateway.
 */
#include "components/functions/GpDrawings.h"

#include "chart/ChartWidget.h"
#include "chart/DrawingLayer.h"
#include "components/functions/GpPanel.h"
#include "components/panel/Chips.h"
#include "components/panel/ViewStyle.h"
#include "lib/DrawingStore.h"
#include "lib/api.h"
#include "lib/gateway.h"
#include "lib/notify.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QMenu>

namespace verdanix::ui {

namespace {

struct Tool
{
    chart::DrawingKind kind;
    const char* name; ///< in the list
    const char* chip; ///< on the chip while chosen
};

constexpr Tool TOOLS[] = {
    { chart::DrawingKind::Trend, "Trend line", "TREND" },
    { chart::DrawingKind::Ray, "Ray", "RAY" },
    { chart::DrawingKind::HLine, "Horizontal line", "H-LINE" },
    { chart::DrawingKind::VLine, "Vertical line", "V-LINE" },
    { chart::DrawingKind::Rect, "Rectangle", "RECT" },
    { chart::DrawingKind::Fib, "Fibonacci retracement", "FIB" },
    { chart::DrawingKind::Text, "Text note", "NOTE" },
};

// The two enumerations list the kinds in the same order.
chart::DrawingKind toChart(core::DrawingKind k) { return chart::DrawingKind(int(k)); }
// Both casts carry the bare number across. The asserts below compare only two of the kinds, so a
// new kind has to be put at the same place in both enumerations.
core::DrawingKind toCore(chart::DrawingKind k) { return core::DrawingKind(int(k)); }
static_assert(int(chart::DrawingKind::Text) == int(core::DrawingKind::Text));
static_assert(int(chart::DrawingKind::HLine) == int(core::DrawingKind::HLine));

// Keeps the order of the stored list.
QList<chart::Drawing> toChart(const QList<core::Drawing>& items)
{
    QList<chart::Drawing> out;
    for (const core::Drawing& d : items)
        out.append(toChartDrawing(d));
    return out;
}

} // namespace

chart::Drawing toChartDrawing(const core::Drawing& d)
{
    chart::Drawing out { d.id, toChart(d.kind), {}, QColor(d.color), d.text };
    for (const core::DrawingPoint& p : d.points)
        out.anchors.append({ p.ts, p.price });
    // Colours are stored as text; an empty or unreadable one gives an invalid QColor, which is
    // replaced by amber here. The next edit then stores that amber, since toStoredDrawing writes
    // whatever colour the chart drawing carries.
    if (!out.color.isValid())
        out.color = theme::AMBER;
    return out;
}

// HexRgb writes "#rrggbb" without alpha, so a translucent colour comes back opaque after a round
// trip through the store.
core::Drawing toStoredDrawing(const chart::Drawing& d)
{
    core::Drawing out { d.id, toCore(d.kind), {}, d.color.name(QColor::HexRgb), d.text };
    for (const chart::Anchor& a : d.anchors)
        out.points.append({ a.timeMs, a.price });
    return out;
}

std::optional<QString> alertSide(double level, std::optional<double> lastPrice)
{
    if (!lastPrice)
        return std::nullopt;
    // With a last price of 100, a level of 105 gives "above" and 95 gives "below". A level of
    // exactly 100 counts as "below".
    return level > *lastPrice ? QStringLiteral("above") : QStringLiteral("below");
}

DrawingTools::DrawingTools(QWidget* parent)
    : QWidget(parent)
    , m_chip(new Chip(QStringLiteral("DRAW"), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(style::FLUSH);
    row->addWidget(m_chip);
    m_chip->setObjectName(QStringLiteral("drawTools"));
    m_chip->setToolTip(tr("drawing tools"));
    connect(m_chip, &QPushButton::clicked, this, [this] {
        // The chip shows the tool, not its own toggling.
        m_chip->setChecked(m_tool.has_value());
        openMenu();
    });
}

// Only updates the display and emits nothing, so it can be called in answer to the layer's
// toolChanged without starting a loop. Choosing the Fibonacci tool makes the chip read "DRAW ·
// FIB"; no tool leaves plain "DRAW" and an unlit chip.
void DrawingTools::setTool(std::optional<chart::DrawingKind> tool)
{
    m_tool = tool;
    QString label = QStringLiteral("DRAW");
    for (const Tool& t : TOOLS)
        if (tool && t.kind == *tool)
            label += QStringLiteral(" · ") + QLatin1String(t.chip);
    m_chip->setText(label);
    m_chip->setChecked(tool.has_value());
    // The new text changes the width the chip needs, so the layout is told to ask for it again.
    m_chip->updateGeometry();
}

void DrawingTools::openMenu()
{
    // At most one menu is kept open. The old one deletes itself on closing, and m_menu points to
    // the new one from the next line on.
    if (m_menu)
        m_menu->close();
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Tool& t : TOOLS) {
        QAction* a = m_menu->addAction(tr(t.name));
        a->setCheckable(true);
        a->setChecked(m_tool && *m_tool == t.kind);
        // The choice is only requested: m_tool and the chip stay as they are until setTool is
        // called. The kind is captured by value, so each entry sends its own.
        connect(a, &QAction::triggered, this,
            [this, kind = t.kind] { emit toolRequested(std::optional(kind)); });
    }
    if (m_tool) {
        m_menu->addSeparator();
        connect(m_menu->addAction(tr("Stop drawing")), &QAction::triggered, this,
            [this] { emit toolRequested(std::nullopt); });
    }
    m_menu->popup(m_chip->mapToGlobal(QPoint(0, m_chip->height())));
}

// Belongs to the panel as its QObject child and keeps the symbol the chart has at this moment;
// store access and alerts use that copy from then on.
GpDrawings::GpDrawings(
    GpPanel& panel, core::DrawingStore& store, Arm arm, LastPrice lastPrice, Report failed)
    : QObject(&panel)
    , m_symbol(panel.chart()->symbol())
    , m_store(store)
    , m_layer(new chart::DrawingLayer(panel.chart()->chartWidget(),
          chart::DrawingStyle { theme::AMBER, theme::BG, theme::PANEL, theme::AMBER,
              panel.chart()->chartWidget()->font() }))
    , m_tools(new DrawingTools)
{
    panel.head()->addControl(m_tools);
    connect(m_tools, &DrawingTools::toolRequested, m_layer,
        [this](std::optional<chart::DrawingKind> tool) { m_layer->setTool(tool); });
    // Every tool change reported by the layer reaches the chip this way, including those that did
    // not start from the menu.
    connect(m_layer, &chart::DrawingLayer::toolChanged, m_tools,
        [this] { m_tools->setTool(m_layer->tool()); });
    // The signal carries the whole list of drawings, and that list is handed to the store as the
    // symbol's items, not as a single change.
    connect(m_layer, &chart::DrawingLayer::edited, this, [this](const QList<chart::Drawing>& d) {
        QList<core::Drawing> items;
        for (const chart::Drawing& one : d)
            items.append(toStoredDrawing(one));
        m_store.setItems(m_symbol, items);
    });
    chart::ChartWidget* chartWidget = panel.chart()->chartWidget();
    connect(m_layer, &chart::DrawingLayer::alertRequested, this,
        [this, arm = std::move(arm), lastPrice = std::move(lastPrice), failed = std::move(failed),
            chartWidget](double level) {
            const std::optional<QString> side = alertSide(level, lastPrice());
            // Without a last price no side can be chosen, so the request ends in a failure message
            // and nothing is armed.
            if (!side) {
                failed(QStringLiteral("no alert on %1: no last price to compare %2 with")
                           .arg(m_symbol, chartWidget->priceLabel(level)));
                return;
            }
            arm(m_symbol, *side, level);
        });
    // The connection is made before watch(), so a change reported during that call is not missed.
    // The closing pull() shows what the store already holds, for which no signal may come.
    connect(m_store.signal(m_symbol), &core::DrawingSignal::changed, this, &GpDrawings::pull);
    m_store.watch(m_symbol);
    pull();
}

void GpDrawings::pull()
{
    // Since an edit hands over the complete list, editing waits until the symbol's stored drawings
    // are loaded; otherwise a first stroke could be stored as the whole list.
    m_layer->setEditable(m_store.loaded(m_symbol));
    m_layer->setDrawings(toChart(m_store.items(m_symbol)));
}

core::DrawingStore& drawingStore(core::Gateway& gateway)
{
    static const QString NAME = QStringLiteral("drawingStore");
    // The object name is the lookup key: the store is found again among the gateway's direct
    // children, so later calls return the same one, and it is destroyed with the gateway.
    if (auto* store = gateway.findChild<core::DrawingStore*>(NAME, Qt::FindDirectChildrenOnly))
        return *store;
    auto* store = new core::DrawingStore({}, {}, &gateway);
    store->setObjectName(NAME);
    QObject::connect(store, &core::DrawingStore::saveFailed, &gateway,
        [&gateway](const QString& symbol, const QString& message) {
            gateway.reportFailure(
                QStringLiteral("%1 drawings not saved: %2 — they stay on the chart and are saved "
                               "with the next edit or sign-in")
                    .arg(symbol, message));
        });
    // A sign-in after an outage: what failed to read or save during it is worth another try.
    QObject::connect(
        &gateway.state(), &core::GatewayState::authedChanged, store, [&gateway, store] {
            // The signal also fires on sign-out, when there is nothing to resume.
            if (gateway.state().authed())
                store->resume();
        });
    QObject::connect(store, &core::DrawingStore::loadFailed, &gateway,
        [&gateway](const QString& symbol, const QString& message) {
            gateway.reportFailure(
                QStringLiteral("%1 drawings not loaded: %2").arg(symbol, message));
        });
    return *store;
}

// Returns null for a chart without a symbol, as there is nothing to store drawings under.
// Otherwise the result is owned by the panel.
GpDrawings* attachDrawings(GpPanel& panel, core::Gateway& gateway)
{
    if (panel.chart()->symbol().isEmpty())
        return nullptr;
    core::Gateway* g = &gateway;
    Chart* chart = panel.chart();
    chart::ChartWidget* chartWidget = chart->chartWidget();
    // Evaluated anew at each alert request. The live quote comes first, then the close of the
    // forming bar, then the close of the last candle drawn; an empty chart with neither gives no
    // price.
    auto lastPrice = [g, chart]() -> std::optional<double> {
        if (const core::Quote* q = g->state().quote(chart->symbol()))
            return q->price;
        if (const auto& forming = chart->forming())
            return forming->close;
        const QList<chart::Candle> candles = chart->chartWidget()->candles(chart->candleSeries());
        return candles.isEmpty() ? std::nullopt : std::optional(candles.last().close);
    };
    auto arm = [g, chartWidget, context = &panel](
                   const QString& symbol, const QString& op, double threshold) {
        // The answer about notifications is ignored: the alert is created whether or not they are
        // allowed.
        core::ensureNotifyPermission(context, [](bool) {});
        // The text is made before the request, so the later success or failure message names the
        // level as it was labelled when armed.
        const QString what
            = QStringLiteral("%1 %2 %3").arg(symbol, op, chartWidget->priceLabel(threshold));
        core::createAlert(
            context, symbol, op, threshold, [g, what](core::Result<QList<core::AlertRule>> answer) {
                if (!answer) {
                    g->reportFailure(
                        QStringLiteral("alert %1 not armed: %2").arg(what, answer.error().message));
                    return;
                }
                g->reportDone(QStringLiteral("alert armed from the chart: %1").arg(what));
            });
    };
    return new GpDrawings(panel, drawingStore(gateway), std::move(arm), std::move(lastPrice),
        [g](const QString& text) { g->reportFailure(text); });
}

} // namespace verdanix::ui
