/*
 * Holds the table that maps each function mnemonic to its panel's title, view factory and optional
 * range updater, and mounts views from it. The table is built on the first fnViews() call and only
 * read afterwards; panelTitle and createFnSurface both reach their row through findFnView.
 * createFnSurface packs the gateway, symbol, range and panel handle into an FnInputs for the row's
 * factory. A factory that needs a way back connects its view's signals either to the panel handle,
 * which changes the stored parameters, or to the gateway. FnInputs is a temporary, so whatever a
 * connection needs later has to be captured apart from it.
 */
#include "components/frame/FunctionRegistry.h"

#include "components/functions/AdminPanel.h"
#include "components/functions/AlertsPanel.h"
#include "components/functions/CommoditiesPanel.h"
#include "components/functions/ComparePanel.h"
#include "components/functions/CorrelationPanel.h"
#include "components/functions/DescribePanel.h"
#include "components/functions/EconomicsPanel.h"
#include "components/functions/EventsPanel.h"
#include "components/functions/FundamentalsPanel.h"
#include "components/functions/GpDrawings.h"
#include "components/functions/GpPanel.h"
#include "components/functions/NewsPanel.h"
#include "components/functions/OptionsMonitor.h"
#include "components/functions/PortfolioPanel.h"
#include "components/functions/RiskPanel.h"
#include "components/functions/ScreenerPanel.h"
#include "components/functions/SearchPanel.h"
#include "components/functions/StatsPanel.h"
#include "components/functions/WatchManager.h"
#include "components/functions/YieldCurvePanel.h"
#include "components/panel/PanelFrame.h"
#include "components/panel/SymbolPick.h"
#include "lib/SoftAssert.h"
#include "lib/functions.h"
#include "lib/gateway.h"
#include "lib/rangeplan.h"

namespace verdanix::ui {

namespace {

/// A click in the finder or the commodities board: the linked group of the panel it was in
/// follows the symbol of `line` ("7203.T GP"); a panel in no group opens the line in a new one.
void openOrRetarget(core::Gateway& gateway, const QWidget* view, const QString& line)
{
    // "7203.T GP" splits into "7203.T" and "GP"; the trailing mnemonic is dropped and "7203.T" is
    // announced. A symbol of several words survives, because the remaining words are joined again
    // with single spaces.
    QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A lone word is kept even when it equals a mnemonic, so the announced symbol never becomes
    // empty just because the last word was removed.
    if (words.size() > 1 && core::FUNCTIONS.contains(words.last()))
        words.removeLast();
    // The group needs only the symbol, since each linked panel keeps its own function. The
    // fallback sends the untouched line, because a new panel must also be told which function to
    // show.
    if (!SymbolPick::announce(view, words.join(QLatin1Char(' '))))
        gateway.command(line, true);
}

/// "AAPL DES", or just "DES" without a symbol.
QString symbolTitle(const FnParams& p) { return (p.symbol + QLatin1Char(' ') + p.fn).trimmed(); }

// For functions whose title doesn't depend on the symbol or range; the parameters are accepted
// only to match the signature of FnView::title.
std::function<QString(const FnParams&)> fixedTitle(const QString& title)
{
    // The text is captured by value: the returned function lives in the registry, long after the
    // argument is gone.
    return [title](const FnParams&) { return title; };
}

/// With a symbol: the symbol and `withSymbol`; without: `bare`.
std::function<QString(const FnParams&)> symbolOr(const QString& withSymbol, const QString& bare)
{
    // Nothing is inserted between the two parts, so `withSymbol` must bring its own leading space:
    // "AAPL" and " COMP · COMPARE" give "AAPL COMP · COMPARE".
    return [withSymbol, bare](
               const FnParams& p) { return p.symbol.isEmpty() ? bare : p.symbol + withSymbol; };
}

/// The in-place range update of views of type `View`. The surface handed over is the view its
/// row's factory built, so one of another type is a programmer error, reported and left alone.
template <class View>
std::function<void(QWidget*, const QString&)> rangeUpdate(void (View::*apply)(const QString&))
{
    // Wraps a typed setter in the untyped signature that FnView::updateRange stores, so the caller
    // can update a mounted view without knowing its class.
    return [apply](QWidget* surface, const QString& range) {
        // The cast gives null both for a null surface and for a widget of another class, which is
        // why the message below tells the two apart.
        auto* view = qobject_cast<View*>(surface);
        VERDANIX_ASSERT(view,
            QStringLiteral("range update for %1 handed a %2")
                .arg(QLatin1String(View::staticMetaObject.className()),
                    QLatin1String(surface ? surface->metaObject()->className() : "null surface")),
            return );
        (view->*apply)(range);
    };
}

// Rows are filled by position in the order of FnView's fields: fn, about, title, create,
// updateRange, needsSymbol. An empty `{}` in fifth place is a null updateRange, meaning later
// ranges are ignored, and a row that stops there leaves needsSymbol false. Reordering the fields
// of FnView means reordering every row here.
QList<FnView> buildRegistry()
{
    // Mnemonics must be unique: findFnView returns the first match, so a second row with the same
    // one would never be reached.
    return {
        { QStringLiteral("GP"), QStringLiteral("price chart"),
            [](const FnParams& p) {
                // The title shows the range that core::resolveRange returns, not the raw
                // parameter, which may be empty. Trimming removes the leading space left when
                // there is no symbol.
                return (p.symbol + QStringLiteral(" GP · ") + core::resolveRange(p.symbol, p.range))
                    .trimmed();
            },
            [](const FnInputs& in) -> QWidget* {
                auto* view = new GpPanel(in.gateway.state(), in.symbol, in.range,
                    core::ChartPrefs::fromParams(in.panel.params()));
                attachDrawings(*view, in.gateway);
                // The panel's parameters hold the range: updating them saves the layout, retitles
                // the tab and hands the range back to the view in place.
                QObject::connect(
                    view, &GpPanel::rangeRequested, view, [panel = in.panel](const QString& range) {
                        // Only the range key is passed. The handle was copied into the lambda
                        // because `in` is gone by the time the signal fires.
                        panel.updateParameters(QJsonObject { { QStringLiteral("range"), range } });
                    });
                // Type, scale and studies are stored beside the range; a change saves the layout.
                QObject::connect(view, &GpPanel::prefsChanged, view,
                    [panel = in.panel](const core::ChartPrefs& prefs) {
                        panel.updateParameters(prefs.toParams());
                    });
                return view;
            },
            // The chart follows a new range in place: its studies stay.
            rangeUpdate(&GpPanel::setRange), true },
        // The comparison reads the range once, when it is built, and keeps its own after that.
        { QStringLiteral("COMP"), QStringLiteral("comparison chart"),
            symbolOr(QStringLiteral(" COMP · COMPARE"), QStringLiteral("COMP · COMPARE")),
            [](const FnInputs& in) -> QWidget* {
                // Without a symbol this view is still built, as needsSymbol is false for this row;
                // the title then uses its bare form.
                return new ComparePanel(in.gateway.state(), in.symbol, in.range);
            },
            {} },
        { QStringLiteral("DES"), QStringLiteral("description"), symbolTitle,
            [](const FnInputs& in) -> QWidget* { return new DescribePanel(in.symbol); }, {}, true },
        { QStringLiteral("STAT"), QStringLiteral("statistics"), symbolTitle,
            [](const FnInputs& in) -> QWidget* { return new StatsPanel(in.symbol); }, {}, true },
        { QStringLiteral("FA"), QStringLiteral("fundamentals"), symbolTitle,
            [](const FnInputs& in) -> QWidget* { return new FundamentalsPanel(in.symbol); }, {},
            true },
        { QStringLiteral("EVTS"), QStringLiteral("company events"), symbolTitle,
            [](const FnInputs& in) -> QWidget* { return new EventsPanel(in.symbol); }, {}, true },
        { QStringLiteral("OMON"), QStringLiteral("options monitor"), symbolTitle,
            [](const FnInputs& in) -> QWidget* { return new OptionsMonitor(in.symbol); }, {},
            true },
        // Board and curve rows open their command in a new panel beside this one.
        { QStringLiteral("CMDTY"), QStringLiteral("commodities"),
            symbolOr(QStringLiteral(" CMDTY · CURVE"), QStringLiteral("CMDTY · COMMODITIES")),
            [](const FnInputs& in) -> QWidget* {
                auto* view = new CommoditiesPanel(in.symbol);
                // The address of the gateway is taken rather than capturing `in`, which ends with
                // the factory call. The gateway itself has to outlive the view.
                core::Gateway* gateway = &in.gateway;
                // The view is also the connection's context object, so the connection ends with it
                // and the captured pointer can't be used after the view is destroyed.
                QObject::connect(view, &CommoditiesPanel::commandRequested, view,
                    [gateway, view](const QString& line) { openOrRetarget(*gateway, view, line); });
                return view;
            },
            {} },
        { QStringLiteral("EQS"), QStringLiteral("equity screener"),
            fixedTitle(QStringLiteral("EQS · SCREENER")),
            [](const FnInputs&) -> QWidget* { return new ScreenerPanel; }, {} },
        { QStringLiteral("CORR"), QStringLiteral("correlation matrix"),
            fixedTitle(QStringLiteral("CORR · MATRIX")),
            [](const FnInputs&) -> QWidget* { return new CorrelationPanel; }, {} },
        { QStringLiteral("RISK"), QStringLiteral("portfolio risk"),
            fixedTitle(QStringLiteral("RISK · PORTFOLIO RISK")),
            [](const FnInputs&) -> QWidget* { return new RiskPanel; }, {} },
        { QStringLiteral("PORT"), QStringLiteral("portfolio"),
            fixedTitle(QStringLiteral("PORT · PORTFOLIO")),
            [](const FnInputs&) -> QWidget* { return new PortfolioPanel; }, {} },
        { QStringLiteral("YC"), QStringLiteral("yield curve"),
            fixedTitle(QStringLiteral("YC · PAR CURVE")),
            [](const FnInputs&) -> QWidget* { return new YieldCurvePanel; }, {} },
        { QStringLiteral("ECO"), QStringLiteral("economic monitor"),
            fixedTitle(QStringLiteral("ECO · ECONOMIC MONITOR")),
            [](const FnInputs&) -> QWidget* { return new EconomicsPanel; }, {} },
        { QStringLiteral("N"), QStringLiteral("news"),
            symbolOr(QStringLiteral(" N"), QStringLiteral("N · NEWS")),
            [](const FnInputs& in) -> QWidget* {
                return new NewsPanel(in.gateway.state(), in.symbol);
            },
            {} },
        // A hit opens in a new panel, so the finder stays for the next lookup.
        { QStringLiteral("SECF"), QStringLiteral("security finder"),
            fixedTitle(QStringLiteral("SECF · SECURITY FINDER")),
            [](const FnInputs& in) -> QWidget* {
                auto* view = new SearchPanel;
                // Takes the same route as a commodities row: the linked group of this panel is
                // tried first, and a new panel opens only if there is none.
                QObject::connect(view, &SearchPanel::commandRequested, view,
                    [gateway = &in.gateway, view](
                        const QString& line) { openOrRetarget(*gateway, view, line); });
                return view;
            },
            {} },
        { QStringLiteral("W"), QStringLiteral("watchlist manager"),
            fixedTitle(QStringLiteral("W · WATCHLIST")),
            [](const FnInputs& in) -> QWidget* {
                auto* view = new WatchManager(in.gateway.state());
                // With the gateway as receiver, a toggle goes straight to its member function and
                // the panel's own parameters stay as they are.
                QObject::connect(
                    view, &WatchManager::toggled, &in.gateway, &core::Gateway::toggleWatch);
                return view;
            },
            {} },
        { QStringLiteral("ALRT"), QStringLiteral("price alerts"),
            fixedTitle(QStringLiteral("ALRT · ALERTS")),
            [](const FnInputs& in) -> QWidget* {
                return new AlertsPanel(in.gateway.state(), in.symbol);
            },
            {} },
        { QStringLiteral("ADMN"), QStringLiteral("entitlements administration"),
            fixedTitle(QStringLiteral("ADMN · ENTITLEMENTS")),
            [](const FnInputs&) -> QWidget* { return new AdminPanel; }, {} },
    };
}

} // namespace

// Reads just these three keys. Other parameters kept in the same object, such as the link colour
// or the chart's preferences, are lost if it is converted to FnParams and back.
FnParams FnParams::fromJson(const QJsonObject& params)
{
    // Values are assigned by position, so this order must match the fields of FnParams. A value
    // that is not a string reads as "", like a missing one.
    return FnParams {
        params.value(QLatin1String("fn")).toString(),
        params.value(QLatin1String("symbol")).toString(),
        params.value(QLatin1String("range")).toString(),
    };
}

// Writes all three keys even when they are empty, so an empty range is stored as "" and keeps its
// meaning of the function's default.
QJsonObject FnParams::toJson() const
{
    return QJsonObject { { QStringLiteral("fn"), fn }, { QStringLiteral("symbol"), symbol },
        { QStringLiteral("range"), range } };
}

const QList<FnView>& fnViews()
{
    // Built once, on first use, and constant from then on. That keeps the row pointers handed out
    // by findFnView valid for the rest of the run.
    static const QList<FnView> registry = buildRegistry();
    return registry;
}

const FnView* findFnView(const QString& fn)
{
    // The comparison is exact and case-sensitive: "GP" finds the chart's row, "gp" finds nothing.
    // The loop variable must stay a reference, since the address of a copy would dangle.
    for (const FnView& view : fnViews())
        if (view.fn == fn)
            return &view;
    return nullptr;
}

QString panelTitle(const FnParams& params)
{
    // An unknown mnemonic still gets a readable title from the fallback, such as "AAPL XYZ", so a
    // panel with an unregistered function can be told from others.
    const FnView* view = findFnView(params.fn);
    return view ? view->title(params) : symbolTitle(params);
}

QString needsSymbolText(const QString& fn)
{
    // One arg() call fills both places, because QString replaces every occurrence of the same
    // marker.
    return QStringLiteral("%1 needs a symbol — e.g. AAPL %1").arg(fn);
}

QWidget* createFnSurface(
    core::Gateway& gateway, const FnParams& params, const dock::PanelHandle& panel)
{
    const FnView* view = findFnView(params.fn);
    // Checked before the symbol, so a function without a view gives null rather than an error
    // about a missing symbol.
    if (!view || !view->create)
        return nullptr;
    // A symbol made only of spaces counts as missing here, although the factory is later given the
    // symbol untrimmed.
    if (view->needsSymbol && params.symbol.trimmed().isEmpty()) {
        // The error is shown in a widget of its own and returned like a view, so the caller mounts
        // and owns it the same way and null keeps its separate meaning.
        auto* frame = new PanelFrame(QString());
        frame->showError(needsSymbolText(params.fn));
        return frame;
    }
    return view->create(FnInputs { gateway, params.symbol, params.range, panel });
}

} // namespace verdanix::ui
