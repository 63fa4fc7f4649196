/*
 * Draws one symbol's price chart and builds the panel that holds it. A load asks for bars and for
 * the service's studies separately; prepare() turns the bars into series on a worker, and the
 * answer is adopted as it is or rebuilt by drawBars() if the window or the chart type has changed.
 * Quotes pass through m_live to foldCandle(), which edits the end of m_raw, the bars that the
 * drawing code shares. GpPanel sends the head's choices to the chart and hands the chart's
 * preferences back to the head and its errors to the frame.
 */
#include "components/functions/GpPanel.h"

#include "components/functions/GpExport.h"
#include "components/functions/StudyEditor.h"
#include "components/panel/Chips.h"
#include "components/panel/PanelFrame.h"
#include "components/panel/ViewStyle.h"
#include "lib/Clock.h"
#include "lib/analytics.h"
#include "lib/api.h"
#include "lib/format.h"
#include "lib/rangeplan.h"
#include "lib/studies.h"
#include "theme.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace verdanix::ui {

namespace {

// The chart's axes and legend use a monospace face at the hint's size so figures line up.
constexpr int CHART_FONT_PX = style::HINT.px;
// The chip strip hugs the chart under it.
constexpr QMargins CHIP_STRIP { 6, 4, 6, 6 };
// The legend keeps clear of the price axis on the right (84 px wide).
constexpr QMargins LEGEND { 6, 4, 84, 0 };

} // namespace

namespace {

// A scale id ties a pane to its series, so the same string must go to addPane(), setScaleMargins()
// and the options of each series drawn there. The price plot's id is the empty string.
const QString RSI_SCALE = QStringLiteral("rsi");
const QString MACD_SCALE = QStringLiteral("macd");
const QString VOLUME_SCALE = QStringLiteral("volume");
/// The price plot's margins; the oscillators draw in panes of their own below it.
constexpr ScaleMargins PRICE_MARGINS { 0.06, 0.08 };
constexpr ScaleMargins PANE_MARGINS { 0.1, 0.08 };
constexpr double VOLUME_WEIGHT = 0.22;
// Keys into m_study for the two series that accompany the MACD line. They are not studies to
// switch on by themselves: applyStudies() shows them with "MACD".
const QString MACD_SIGNAL = QStringLiteral("MACD_SIGNAL");
const QString MACD_HIST = QStringLiteral("MACD_HIST");

QString shortMonth(const QDate& d) { return QLocale().monthName(d.month(), QLocale::ShortFormat); }

// First second of the plan's window, counted back from the present, so two calls for one load can
// differ. At 1,700,000,500,900 ms a window of 86,400 s starts at 1,700,000,500 - 86,400 =
// 1,699,914,100.
qint64 cutoffSecs(const core::GpPlan& plan)
{
    return qint64(std::floor(double(core::nowMs()) / 1000.0)) - plan.windowSecs;
}

// Rounding down rather than cutting off the fraction keeps times before 1970 in order: -1500 ms
// becomes -2 s, not -1 s.
chart::Time secsOf(double tsMs) { return chart::Time(std::floor(tsMs / 1000.0)); }

chart::Candle toChart(const core::Candle& c)
{
    return { c.time, c.open, c.high, c.low, c.close, c.volume };
}

QList<chart::Candle> toChart(const QList<core::Candle>& bars)
{
    QList<chart::Candle> out;
    out.reserve(chart::withRoom(bars.size()));
    for (const core::Candle& c : bars)
        out.append(toChart(c));
    return out;
}

QList<chart::LinePoint> closesOf(const QList<core::Candle>& bars)
{
    QList<chart::LinePoint> out;
    out.reserve(chart::withRoom(bars.size()));
    for (const core::Candle& c : bars)
        out.append({ c.time, c.close });
    return out;
}

// Keeps the points at or after the cutoff and tests the time before it is rounded. With a cutoff
// of 100 s, a point at 99,999 ms is dropped and one at 100,400 ms is kept as second 100.
QList<chart::LinePoint> pointsSince(const QList<core::IndicatorPoint>& points, qint64 cutoff)
{
    QList<chart::LinePoint> out;
    for (const core::IndicatorPoint& p : points)
        if (p.ts / 1000.0 >= double(cutoff))
            out.append({ secsOf(p.ts), p.value });
    return out;
}

chart::ScaleMode scaleModeOf(core::PriceScaleKind kind)
{
    // Without a default case, compilers that check enum switches can point out a newly added kind;
    // the return below covers a value outside the enum.
    switch (kind) {
    case core::PriceScaleKind::Linear:
        return chart::ScaleMode::Linear;
    case core::PriceScaleKind::Log:
        return chart::ScaleMode::Log;
    case core::PriceScaleKind::Percent:
        return chart::ScaleMode::Percent;
    }
    return chart::ScaleMode::Linear;
}

} // namespace

// The first string of an entry is the key that studyEnabled() and m_study go by, so it has to
// match the keys used in the Chart constructor.
const QList<Study>& studies()
{
    static const QList<Study> list {
        { QStringLiteral("SMA"), QStringLiteral("SMA 20"), theme::BLUE },
        { QStringLiteral("EMA"), QStringLiteral("EMA 50"), theme::VIOLET },
        { QStringLiteral("RSI"), QStringLiteral("RSI 14"), theme::YELLOW },
        { QStringLiteral("MACD"), QStringLiteral("MACD 12·26·9"), theme::ORANGE },
    };
    return list;
}

// Splits the height into bands, each given as the fractions left free above and below it. A scale
// without a value is not shown. applyStudies() uses only the ratios between these bands, since the
// oscillators have panes of their own.
StudyLayout studyLayout(bool rsi, bool macd)
{
    // The price band is 1 - 0.02 - 0.52 = 0.46 high and each oscillator 0.20, with gaps between
    // them so that they do not overlap.
    if (rsi && macd)
        return { { 0.02, 0.52 }, ScaleMargins { 0.54, 0.26 }, ScaleMargins { 0.78, 0.02 } };
    // A single oscillator gets 1 - 0.7 - 0.02 = 0.28 of the height and leaves 0.63 to the price;
    // the MACD case below mirrors this.
    if (rsi)
        return { { 0.03, 0.34 }, ScaleMargins { 0.7, 0.02 }, std::nullopt };
    if (macd)
        return { { 0.03, 0.34 }, std::nullopt, ScaleMargins { 0.7, 0.02 } };
    return { { 0.06, 0.08 }, std::nullopt, std::nullopt };
}

// Each tick names only the unit that changes there, in local time. With an English locale, 14:30
// on 5 March 2024 reads "2024" at a year tick, "Mar" at a month, "5 Mar" at a day and "14:30" at a
// minute.
QString gpTickLabel(chart::Time t, chart::TickWeight weight)
{
    const QDateTime d = QDateTime::fromSecsSinceEpoch(t);
    switch (weight) {
    case chart::TickWeight::Year:
        return QString::number(d.date().year());
    case chart::TickWeight::Month:
        return shortMonth(d.date());
    case chart::TickWeight::Day:
        return QStringLiteral("%1 %2").arg(d.date().day()).arg(shortMonth(d.date()));
    case chart::TickWeight::Hour:
    case chart::TickWeight::Minute:
        return d.toString(QStringLiteral("HH:mm"));
    case chart::TickWeight::Second:
        return d.toString(QStringLiteral("HH:mm:ss"));
    }
    return {};
}

// The crosshair stands alone, so its label carries the whole date and time, such as "5 Mar 24
// 14:30".
QString gpCrosshairLabel(chart::Time t)
{
    const QDateTime d = QDateTime::fromSecsSinceEpoch(t);
    return QStringLiteral("%1 %2 %3 %4")
        .arg(d.date().day())
        .arg(shortMonth(d.date()), d.toString(QStringLiteral("yy")),
            d.toString(QStringLiteral("HH:mm")));
}

// The legend takes its font from here too, so a font change reaches both the axes and the legend.
chart::ChartOptions chartOptions()
{
    chart::ChartOptions o;
    o.background = theme::PANEL;
    o.text = theme::MUTED;
    o.grid = theme::GRID;
    o.border = theme::BORDER;
    o.crosshair = theme::MUTED;
    o.labelBackground = theme::BORDER;
    o.labelText = theme::TEXT;
    QFont font;
    font.setFamilies(
        { QStringLiteral("ui-monospace"), QStringLiteral("Menlo"), QStringLiteral("monospace") });
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(CHART_FONT_PX);
    o.font = font;
    o.tickLabel = gpTickLabel;
    o.crosshairTimeLabel = gpCrosshairLabel;
    // The price cells' precision on the axis, the last-price label and the crosshair: an FX pair
    // moves in its fourth decimal, so 1.0378 must not read as 1.04.
    o.priceLabel = [](double v) { return QString::number(v, 'f', core::fmt::priceDecimals(v)); };
    return o;
}

// A bar counts by its opening time: one that opened before the cutoff is dropped whole, even if it
// runs on past it.
QList<chart::Candle> candlesSince(const QList<core::Bar>& bars, qint64 cutoff)
{
    QList<chart::Candle> out;
    out.reserve(bars.size());
    for (const core::Bar& b : bars)
        if (b.ts / 1000.0 >= double(cutoff))
            out.append({ secsOf(b.ts), b.open, b.high, b.low, b.close, b.volume });
    return out;
}

namespace {

// Follows the same rule as candlesSince() but returns the app's own candles, which the studies and
// the live updates work on.
QList<core::Candle> barsSince(const QList<core::Bar>& bars, qint64 cutoff)
{
    QList<core::Candle> out;
    // The live candles append to these: room for them, not a copy at the first.
    out.reserve(chart::withRoom(bars.size()));
    for (const core::Bar& b : bars)
        if (b.ts / 1000.0 >= double(cutoff))
            out.append({ secsOf(b.ts), b.open, b.high, b.low, b.close, b.volume });
    return out;
}

/// The volume bar of `raw` candle `i` in the colour of the candle drawn, `drawn` (Heikin-Ashi
/// bars have a direction of their own).
chart::HistogramPoint volumeBarOf(const core::Candle& raw, const core::Candle& drawn)
{
    return { raw.time, raw.volume,
        drawn.close >= drawn.open ? theme::VOLUME_UP : theme::VOLUME_DOWN };
}

QList<chart::HistogramPoint> volumeOf(const QList<core::Candle>& raw, const QList<core::Candle>& ha)
{
    QList<chart::HistogramPoint> bars;
    bars.reserve(chart::withRoom(raw.size()));
    // The Heikin-Ashi bars give the colours only when there is one for every raw bar. For the
    // other chart types `ha` is empty, and each raw bar sets its own colour.
    const bool own = ha.size() == raw.size();
    for (int i = 0; i < raw.size(); ++i)
        bars.append(volumeBarOf(raw[i], own ? ha[i] : raw[i]));
    return bars;
}

} // namespace

// Runs on the worker that loadHistory() starts, so it must work from its arguments alone and touch
// no widget. The type, specs and series ids are those at the time of the request; the caller has
// to check that they still hold when the result arrives.
Chart::Prepared Chart::prepare(QList<core::Candle> raw, qint64 cutoff, core::ChartType type,
    const QList<core::StudySpec>& studies, SeriesIds ids)
{
    Prepared p;
    p.cutoff = cutoff;
    p.type = type;
    std::vector<chart::PreparedSeries> series;
    switch (type) {
    case core::ChartType::Candles:
    case core::ChartType::Bars:
        series.push_back(chart::preparedCandles(ids.price, toChart(raw)));
        break;
    case core::ChartType::HeikinAshi:
        p.ha = core::heikinAshi(raw);
        series.push_back(chart::preparedCandles(ids.price, toChart(p.ha)));
        break;
    case core::ChartType::Line:
    case core::ChartType::Area:
        series.push_back(chart::preparedLine(ids.price, closesOf(raw)));
        break;
    }
    // Comes after the switch because the volume colours need p.ha, which the Heikin-Ashi case
    // fills.
    series.push_back(chart::preparedHistogram(ids.volume, volumeOf(raw, p.ha), true));
    // Marks where the series made from the bars end: price and volume, so 2. adoptBars() cuts the
    // list here when the studies are out of date, so study series must be added after this point.
    p.barSeries = series.size();
    // The studies are computed from the traded bars even when Heikin-Ashi candles are drawn.
    p.studies = LibraryStudies::prepare(studies, raw);
    LibraryStudies::chartSeries(p.studies, std::move(ids.studies), series);
    p.chart = chart::prepareChart(std::move(series));
    // Moved last, since every step above still reads the bars.
    p.raw = std::move(raw);
    return p;
}

// Without a symbol this builds an empty chart with a hint over it: no chips, no legend and no
// loading. The range is resolved from m_symbol because the parameter has already been moved from,
// so m_symbol must be declared before m_range.
Chart::Chart(
    QString symbol, const QString& range, QuoteFn quote, core::ChartPrefs prefs, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_range(core::resolveRange(m_symbol, range))
    , m_quote(std::move(quote))
    , m_chart(new chart::ChartWidget(chartOptions()))
    , m_prefs(std::move(prefs))
    , m_library(m_chart)
{
    fillBackground(this, theme::PANEL);
    m_chart->setChartName(m_symbol + QStringLiteral(" price chart"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::FLUSH);
    column->setSpacing(0);

    if (!m_symbol.isEmpty()) {
        auto* strip = new QWidget(this);
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(CHIP_STRIP);
        row->setSpacing(4);
        auto* label = theme::plainLabel(QStringLiteral("STUDIES"), strip);
        theme::setRole(label, "muted");
        applyFont(label, style::CAPTION);
        row->addWidget(label);
        // One flow of chips: the service studies, volume, the terminal's own studies and
        // "+ STUDY", so a narrow panel wraps them rather than pushing any out of sight.
        m_studyChips = new Chips(Chips::Mode::Multi, strip);
        connect(m_studyChips, &Chips::clicked, this, &Chart::onStudyChip);
        m_addMenu = new QMenu(this);
        for (core::StudyKind kind : core::studyKinds()) {
            // Each menu entry carries its own copy of the default spec, so picking it adds that
            // study with its default settings.
            const core::StudySpec spec = core::StudySpec::defaults(kind);
            connect(m_addMenu->addAction(spec.label()), &QAction::triggered, this,
                [this, spec] { addLibraryStudy(spec); });
        }
        row->addWidget(m_studyChips);
        row->addStretch(1);
        column->addWidget(strip);
    }

    // The hint lies over the chart in the same cell.
    auto* body = new QWidget(this);
    m_body = body;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(style::FLUSH);
    grid->addWidget(m_chart, 0, 0);
    column->addWidget(body, 1);
    if (!m_symbol.isEmpty()) {
        // Over the plot's top left, clear of the price axis; the pointer goes through to the chart.
        auto* over = new QWidget(body);
        over->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* stack = new QVBoxLayout(over);
        stack->setContentsMargins(LEGEND);
        m_legend = new chart::LegendLine(chartOptions().font, over);
        stack->addWidget(m_legend);
        stack->addStretch(1);
        grid->addWidget(over, 0, 0);
        connect(m_chart, &chart::ChartWidget::crosshairTimeChanged, this, &Chart::updateLegend);
        connect(m_chart, &chart::ChartWidget::contextMenuAboutToShow, this,
            [this](QMenu* menu, QPointF) { addChartExportActions(menu, this); });
    }

    // Panes before their series: a scale is made where its first series lands.
    m_chart->addPane(VOLUME_SCALE, QStringLiteral("VOL"), VOLUME_WEIGHT);
    m_chart->addPane(RSI_SCALE, QStringLiteral("RSI 14"));
    m_chart->addPane(MACD_SCALE, QStringLiteral("MACD 12·26·9"));
    // The candle, line and area series all exist from the start, and a change of chart type only
    // switches which one is visible and filled. Their ids therefore stay valid for as long as the
    // chart lives.
    m_candles = m_chart->addCandles({ theme::GREEN, theme::DOWN });
    m_volume = m_chart->addHistogram({ VOLUME_SCALE, chart::ColumnValue::Sum });
    // No margin at the bottom, so the volume columns stand on the floor of their pane.
    m_chart->setScaleMargins(VOLUME_SCALE, PANE_MARGINS.top, 0);
    m_chart->setScaleMargins(RSI_SCALE, PANE_MARGINS.top, PANE_MARGINS.bottom);
    m_chart->setScaleMargins(MACD_SCALE, PANE_MARGINS.top, PANE_MARGINS.bottom);
    m_line = m_chart->addLine({ theme::AMBER, 1.5, {}, std::nullopt, false });
    m_area = m_chart->addLine({ theme::AMBER, 1.5, {}, std::nullopt, false });
    m_chart->setLineFill(m_area, theme::AREA_FILL);
    m_study.insert(
        QStringLiteral("SMA"), m_chart->addLine({ theme::BLUE, 1, {}, std::nullopt, false }));
    m_study.insert(
        QStringLiteral("EMA"), m_chart->addLine({ theme::VIOLET, 1, {}, std::nullopt, false }));
    // RSI runs from 0 to 100 by definition, hence the pair of bounds; 30 and 70 are its customary
    // oversold and overbought levels.
    const chart::SeriesId rsi
        = m_chart->addLine({ theme::YELLOW, 1, RSI_SCALE, std::pair { 0.0, 100.0 }, false });
    m_chart->addPriceLine(rsi, 30, { theme::GUIDE, 1, true });
    m_chart->addPriceLine(rsi, 70, { theme::GUIDE, 1, true });
    m_study.insert(QStringLiteral("RSI"), rsi);
    m_study.insert(MACD_HIST, m_chart->addHistogram({ MACD_SCALE }));
    m_study.insert(QStringLiteral("MACD"),
        m_chart->addLine({ theme::BLUE, 1, MACD_SCALE, std::nullopt, false }));
    m_study.insert(
        MACD_SIGNAL, m_chart->addLine({ theme::ORANGE, 1, MACD_SCALE, std::nullopt, false }));
    applyStudies();
    // The type's series is shown and filled by drawBars(); the scale mode is the panel's.
    const core::ChartType type = std::exchange(m_prefs.type, core::ChartType::Candles);
    // setChartType() returns at once when the type is unchanged. m_prefs.type was therefore set to
    // Candles just above, so that a saved Line or Area goes through the full switch. For a saved
    // Candles the call does nothing, and these two lines are what hide the other series.
    m_chart->setSeriesVisible(m_line, false);
    m_chart->setSeriesVisible(m_area, false);
    setChartType(type);
    m_chart->setScaleMode(scaleModeOf(m_prefs.scale));
    m_chart->setSeriesVisible(m_volume, volumeShown());
    // There are no bars yet, but the specs must be in place before loadHistory(), which passes
    // them and their series ids to the worker.
    m_library.setSpecs(m_prefs.studies, m_raw);
    showStudyChips();

    if (m_symbol.isEmpty()) {
        const QString example = QStringLiteral(
            "<span style=\"color:%1; font-weight:600; white-space:nowrap\">%2</span>")
                                    .arg(theme::AMBER.name());
        m_hint = new QLabel(
            QStringLiteral("type %1 to chart a symbol — add a range: %2 (1D 5D 1M 3M 1Y)")
                .arg(example.arg(QStringLiteral("BTC&nbsp;USD&nbsp;GP")),
                    example.arg(QStringLiteral("AAPL&nbsp;GP&nbsp;1Y"))),
            body);
        m_hint->setTextFormat(Qt::RichText);
        m_hint->setWordWrap(true);
        m_hint->setAlignment(Qt::AlignCenter);
        m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        theme::setRole(m_hint, "muted");
        applyFont(m_hint, style::HINT);
        grid->addWidget(m_hint, 0, 0, Qt::AlignCenter);
        // With no symbol there is nothing to load and no quote to follow.
        return;
    }
    // The first quote is read right away, without waiting for the next change signal.
    loadHistory();
    onQuote();
}

void Chart::setRange(const QString& range)
{
    const QString resolved = core::resolveRange(m_symbol, range);
    // Compares resolved ranges, so a request that resolves to the range already on screen does not
    // load again.
    if (resolved == m_range)
        return;
    m_range = resolved;
    loadHistory();
    onQuote();
}

void Chart::reload()
{
    loadHistory();
    onQuote();
}

// Switches visibility only. loadTech() fetches all the service studies whether they are shown or
// not, so turning one on needs no request. The choice is kept in m_enabled, apart from m_prefs,
// and emits no prefsChanged.
void Chart::setStudy(const QString& key, bool on)
{
    if (on == studyEnabled(key))
        return;
    if (on)
        m_enabled.insert(key);
    else
        m_enabled.remove(key);
    applyStudies();
}

// An unset preference falls back to whether the symbol has volume at all; a chart without a symbol
// never shows it.
bool Chart::volumeShown() const
{
    return !m_symbol.isEmpty() && m_prefs.volume.value_or(core::hasVolume(m_symbol));
}

// For a symbol that has volume, switching it off stores false and switching it on again clears the
// stored value.
void Chart::setVolume(bool on)
{
    if (on == volumeShown())
        return;
    // Stored only where it differs from the symbol's default.
    m_prefs.volume = on == core::hasVolume(m_symbol) ? std::nullopt : std::optional(on);
    m_chart->setSeriesVisible(m_volume, on);
    showStudyChips();
    emit prefsChanged(m_prefs);
}

// The index must be valid in m_raw. As in volumeOf(), m_ha counts only while it has as many bars
// as m_raw.
chart::HistogramPoint Chart::volumeBar(int i) const
{
    return volumeBarOf(m_raw[i], m_ha.size() == m_raw.size() ? m_ha[i] : m_raw[i]);
}

void Chart::drawVolume() { m_chart->setHistogram(m_volume, volumeOf(m_raw, m_ha)); }

// The default case covers Candles, Bars and Heikin-Ashi, which share one candle series.
chart::SeriesId Chart::priceSeries() const
{
    switch (m_prefs.type) {
    case core::ChartType::Line:
        return m_line;
    case core::ChartType::Area:
        return m_area;
    default:
        return m_candles;
    }
}

void Chart::setChartType(core::ChartType type)
{
    if (type == m_prefs.type)
        return;
    // Stored before anything else, because priceSeries() and drawBars() both read it.
    m_prefs.type = type;
    const chart::SeriesId shown = priceSeries();
    for (chart::SeriesId id : { m_candles, m_line, m_area })
        m_chart->setSeriesVisible(id, id == shown);
    m_chart->setCandleShape(m_candles,
        type == core::ChartType::Bars ? chart::CandleShape::Bars : chart::CandleShape::Candles);
    drawBars();
    emit prefsChanged(m_prefs);
}

void Chart::setPriceScale(core::PriceScaleKind scale)
{
    if (scale == m_prefs.scale)
        return;
    m_prefs.scale = scale;
    // Only the axis changes; the bars and studies are left as they are.
    m_chart->setScaleMode(scaleModeOf(scale));
    emit prefsChanged(m_prefs);
}

// Rebuilds the price and volume series from m_raw for the current type. The library studies are
// left alone because they depend on the bars and not on the type, so a caller that has replaced
// m_raw must also call m_library.setBars().
void Chart::drawBars()
{
    // The series of the other types hold no bars: their old times would stay on the time scale
    // and stretch it beyond the bars of a new range.
    const chart::SeriesId shown = priceSeries();
    if (shown != m_candles && !m_chart->candles(m_candles).isEmpty())
        m_chart->setCandles(m_candles, {});
    for (chart::SeriesId id : { m_line, m_area })
        if (id != shown && !m_chart->line(id).isEmpty())
            m_chart->setLine(id, {});
    switch (m_prefs.type) {
    case core::ChartType::Candles:
    case core::ChartType::Bars:
        m_ha.clear();
        // Clears the traded price that the Heikin-Ashi case may have set, as these candles end at
        // the traded close themselves.
        m_chart->setLastPrice(m_candles, std::nullopt);
        m_chart->setCandles(m_candles, toChart(m_raw));
        break;
    case core::ChartType::HeikinAshi:
        m_ha = core::heikinAshi(m_raw);
        // The last-price line marks the traded price, not the Heikin-Ashi close.
        m_chart->setLastPrice(
            m_candles, m_raw.isEmpty() ? std::nullopt : std::optional(m_raw.last().close));
        m_chart->setCandles(m_candles, toChart(m_ha));
        break;
    case core::ChartType::Line:
    case core::ChartType::Area:
        m_ha.clear();
        m_chart->setLine(priceSeries(), closesOf(m_raw));
        break;
    }
    // Comes after the switch, since the volume colours depend on whether m_ha was just filled or
    // cleared.
    drawVolume();
    updateLegend();
}

// Puts a worker's result on the chart without computing the series again. The caller must already
// have moved the bars into m_raw and checked that the result was made for the current type and
// window.
void Chart::adoptBars(Prepared& p)
{
    m_ha = std::move(p.ha);
    m_chart->setLastPrice(m_candles,
        m_prefs.type == core::ChartType::HeikinAshi && !m_raw.isEmpty()
            ? std::optional(m_raw.last().close)
            : std::nullopt);
    // Studies changed since the bars were asked for are computed again; their points are at bar
    // times, so the scale made with them is the bars'. The other series are emptied by adopt().
    const bool studies = m_library.holds(p.studies);
    if (!studies)
        p.chart.series.resize(p.barSeries);
    m_chart->adopt(std::move(p.chart));
    if (studies)
        m_library.adoptValues(std::move(p.studies));
    else
        m_library.setBars(m_raw);
    updateLegend();
}

// Merges one live candle into the end of the bars. With the last bar at 600, a candle at 660 is
// appended, one at 600 replaces the last, and one at 540 is ignored. m_raw is changed first
// because the volume bar, the studies and the legend are all read from it.
void Chart::foldCandle(const core::Candle& c)
{
    const bool grows = m_raw.isEmpty() || c.time > m_raw.last().time;
    if (!grows && c.time < m_raw.last().time)
        return;
    if (grows)
        m_raw.append(c);
    else
        m_raw.last() = c;
    switch (m_prefs.type) {
    case core::ChartType::Candles:
    case core::ChartType::Bars:
        m_chart->updateCandle(m_candles, toChart(c));
        break;
    case core::ChartType::HeikinAshi: {
        // The forming bar follows the live candle from the Heikin-Ashi bar before it.
        if (!grows && !m_ha.isEmpty())
            m_ha.removeLast();
        // When a bar opens, the former last Heikin-Ashi bar stays and becomes the one before;
        // otherwise it was just removed, and the last one left is the finished bar ahead of it.
        // The first bar of all has none before it.
        const std::optional<core::Candle> before
            = m_ha.isEmpty() ? std::nullopt : std::optional(m_ha.last());
        // One removed at most and one added keeps m_ha as long as m_raw, which volumeBar() relies
        // on for the colour.
        m_ha.append(core::heikinAshiBar(before, c));
        m_chart->setLastPrice(m_candles, c.close);
        m_chart->updateCandle(m_candles, toChart(m_ha.last()));
        break;
    }
    case core::ChartType::Line:
    case core::ChartType::Area:
        m_chart->updateLine(priceSeries(), { c.time, c.close });
        break;
    }
    // Ticks carry no size: the forming bar's volume is the loaded bar's, or 0 for a new one,
    // so this redraws only when a bar opens or its direction turns.
    m_chart->updateHistogram(m_volume, volumeBar(int(m_raw.size()) - 1));
    m_library.updateLast(m_raw);
    updateLegend();
}

// Brings visibility, pane heights and chips in line with the enabled studies. It changes no study
// values, so it can run before any data has arrived, as it does in the constructor.
void Chart::applyStudies()
{
    const bool rsi = studyEnabled(QStringLiteral("RSI"));
    const bool macd = studyEnabled(QStringLiteral("MACD"));
    m_chart->setSeriesVisible(
        m_study.value(QStringLiteral("SMA")), studyEnabled(QStringLiteral("SMA")));
    m_chart->setSeriesVisible(
        m_study.value(QStringLiteral("EMA")), studyEnabled(QStringLiteral("EMA")));
    m_chart->setSeriesVisible(m_study.value(QStringLiteral("RSI")), rsi);
    for (const QString& key : { QStringLiteral("MACD"), MACD_SIGNAL, MACD_HIST })
        m_chart->setSeriesVisible(m_study.value(key), macd);

    // The oscillators' panes keep the proportions of the bands they once had under the price.
    const StudyLayout layout = studyLayout(rsi, macd);
    const auto band = [](const ScaleMargins& m) { return 1 - m.top - m.bottom; };
    m_chart->setScaleMargins(QString(), PRICE_MARGINS.top, PRICE_MARGINS.bottom);
    // A pane's weight is its band's share of the price band. One oscillator alone gets 0.28 /
    // 0.63, about 0.44; with both shown, each gets 0.20 / 0.46, about 0.43.
    if (layout.rsi)
        m_chart->setPaneWeight(RSI_SCALE, band(*layout.rsi) / band(layout.price));
    if (layout.macd)
        m_chart->setPaneWeight(MACD_SCALE, band(*layout.macd) / band(layout.price));

    // An enabled study's chip takes the study's colour.
    showStudyChips();
}

// Null on a chart without a symbol, where no chips are made.
Chip* Chart::studyChip(const QString& key) const
{
    return m_studyChips ? m_studyChips->chip(key) : nullptr;
}

// Joins what failed into one line, such as "timeout · studies: timeout"; it is empty when both
// loads are fine, which GpPanel takes as the sign to show the chart.
QString Chart::loadError() const
{
    QStringList parts;
    if (!m_historyError.isEmpty())
        parts << m_historyError;
    if (!m_studiesError.isEmpty())
        parts << QStringLiteral("studies: ") + m_studiesError;
    return parts.join(QStringLiteral(" · "));
}

// Takes both messages at once, so a caller that changes one passes the other back as stored. The
// signal goes out only if the joined text differs, so repeated failures with the same message stay
// quiet.
void Chart::setErrors(const QString& history, const QString& studies)
{
    const QString before = loadError();
    m_historyError = history;
    m_studiesError = studies;
    if (loadError() != before)
        emit loadErrorChanged(loadError());
}

// Starts a new load of bars and studies for the current range. The two answers may arrive in
// either order: m_bars tells loadTech() whether the candles are there, and m_pendingStudies holds
// studies that came first.
void Chart::loadHistory()
{
    if (m_symbol.isEmpty())
        return;
    const core::GpPlan plan = core::gpPlan(m_symbol, m_range);
    // Each load takes a new token, so a slow answer for an earlier range is dropped when it
    // arrives after the range has changed.
    const core::Latest::Token token = m_history.issue();
    m_bars = Bars::Pending;
    // Studies still waiting here belong to the previous load and must not be drawn over the new
    // bars.
    m_pendingStudies.reset();
    // Everything drawn from the bars alone is made on the worker that decodes them, with the
    // window's start as of now: the answer keeps no bar that is older when it lands.
    core::fetchPreparedBars<Prepared>(
        this, m_symbol, int(plan.granularity),
        [cutoff = cutoffSecs(plan), type = m_prefs.type, specs = m_library.specs(),
            ids = SeriesIds { priceSeries(), m_volume, m_library.seriesIds() }](
            QList<core::Bar> bars) {
            return prepare(barsSince(bars, cutoff), cutoff, type, specs, ids);
        },
        [this, token, plan](core::Result<Prepared> ready) {
            if (!m_history.isNewest(token))
                return;
            // Studies belong to the candles of their load: the ones on screen were computed for
            // the previous range (or bar size), and with no candles there is nothing to study.
            const std::optional<StudyData> studies = std::exchange(m_pendingStudies, {});
            if (!ready) {
                m_bars = Bars::Failed;
                // Emptied before drawBars() and setBars(), which then clear the price, the volume
                // and the library studies, so no bars of the previous range stay under the error.
                m_raw.clear();
                drawBars();
                m_library.setBars(m_raw);
                m_live.reset(std::nullopt);
                clearStudies();
                // The studies' own message is passed through unchanged, as that request succeeds
                // or fails by itself.
                setErrors(ready.error().message, m_studiesError);
                return;
            }
            m_bars = Bars::Loaded;
            setErrors(QString(), m_studiesError);
            Prepared& p = *ready;
            // The window moved on while the answer was made: bars that fell out of it change
            // every study's start, so what was made from them is made again.
            const qint64 cutoff = cutoffSecs(plan);
            // Looking at the first bar is enough only because the bars run from oldest to newest.
            // If the window now starts at 1000 and the first bar is at 990, the prepared series
            // hold a bar too many.
            const bool stale = !p.raw.isEmpty() && p.raw.first().time < cutoff;
            if (stale) {
                p.raw.removeIf([cutoff](const core::Candle& c) { return c.time < cutoff; });
                p.raw.reserve(chart::withRoom(p.raw.size()));
            }
            m_raw = std::move(p.raw);
            // Live ticks carry on from the last loaded bar; with no bars there is none to
            // continue.
            m_live.reset(m_raw.isEmpty() ? std::nullopt : std::optional(m_raw.last()));
            // The type can change during the load. A result made for Candles would fill the candle
            // series while the line is the one on show.
            if (!stale && p.type == m_prefs.type) {
                adoptBars(p);
            } else {
                // Made for other bars or another chart type: made again here.
                drawBars();
                m_library.setBars(m_raw);
                updateLegend();
            }
            // Studies that arrived before the bars are drawn now. Otherwise the old ones are
            // cleared, and loadTech() draws the new ones when they come, as m_bars is then Loaded.
            if (studies)
                drawStudies(*studies);
            else
                clearStudies();
            // The bars, not every series: studies may reach a bar further, or land later.
            m_chart->fitSeries(priceSeries());
        });
    // Called after m_bars is set to Pending, so that a quick answer is held back until the candles
    // are in.
    loadTech();
}

// Fetches the service's studies for the current range. Besides following each load of bars, it
// runs alone when onQuote() asks for a refresh, and then draws over the bars already shown.
void Chart::loadTech()
{
    const core::GpPlan plan = core::gpPlan(m_symbol, m_range);
    const core::Latest::Token token = m_studies.issue();
    core::fetchTechnicals(this, m_symbol, int(plan.granularity),
        [this, token, plan](core::Result<core::TechnicalsReport> report) {
            // Its own token, apart from the bars': refreshing the studies must not make a bar
            // request that is still running look outdated.
            if (!m_studies.isNewest(token))
                return;
            if (!report) {
                m_pendingStudies.reset();
                clearStudies();
                setErrors(m_historyError, report.error().message);
                return;
            }
            setErrors(m_historyError, QString());
            // Taken when the answer arrives, so the studies are cut at the window's present start.
            const qint64 cutoff = cutoffSecs(plan);
            StudyData data;
            data.sma = pointsSince(report->sma, cutoff);
            data.ema = pointsSince(report->ema, cutoff);
            data.rsi = pointsSince(report->rsi, cutoff);
            // The signal and the histogram can be missing at a point. Such a point is left out of
            // that series, so it starts later rather than dropping to zero.
            for (const core::MacdPoint& p : report->macd) {
                if (p.ts / 1000.0 < double(cutoff))
                    continue;
                const chart::Time t = secsOf(p.ts);
                data.macd.append({ t, p.macd });
                if (p.signal)
                    data.signal.append({ t, *p.signal });
                if (p.hist)
                    data.hist.append(
                        { t, *p.hist, *p.hist >= 0 ? theme::HIST_UP : theme::HIST_DOWN });
            }
            // Studies wait while the candles are loading, are drawn at once when they are there,
            // and are discarded if the candles failed, since there is nothing to lay them over.
            switch (m_bars) {
            case Bars::Pending:
                m_pendingStudies = std::move(data);
                break;
            case Bars::Loaded:
                drawStudies(data);
                break;
            case Bars::Failed:
                break;
            }
        });
}

// Fills hidden series as well, which is why setStudy() can show one without fetching.
void Chart::drawStudies(const StudyData& data)
{
    m_chart->setLine(m_study.value(QStringLiteral("SMA")), data.sma);
    m_chart->setLine(m_study.value(QStringLiteral("EMA")), data.ema);
    m_chart->setLine(m_study.value(QStringLiteral("RSI")), data.rsi);
    m_chart->setLine(m_study.value(QStringLiteral("MACD")), data.macd);
    m_chart->setLine(m_study.value(MACD_SIGNAL), data.signal);
    m_chart->setHistogram(m_study.value(MACD_HIST), data.hist);
    updateLegend();
}

// Empties the service studies' series but keeps them and their visibility, so the next
// drawStudies() fills them as before.
void Chart::clearStudies()
{
    for (const QString& key : { QStringLiteral("SMA"), QStringLiteral("EMA"), QStringLiteral("RSI"),
             QStringLiteral("MACD"), MACD_SIGNAL })
        m_chart->setLine(m_study.value(key), {});
    m_chart->setHistogram(m_study.value(MACD_HIST), {});
}

// Runs for each quote of the symbol and right after a load starts. m_live turns the price into
// candles of the plan's bar size; this method only draws them and, when told to, asks for the
// studies again.
void Chart::onQuote()
{
    if (m_symbol.isEmpty() || !m_quote)
        return;
    const std::optional<core::Quote> quote = m_quote();
    if (!quote)
        return;
    const core::GpPlan plan = core::gpPlan(m_symbol, m_range);
    const core::LiveCandles::Step step
        = m_live.tick(quote->price, quote->ts, plan.granularity, core::nowMs());
    // One tick can give several candles. They are folded in the order given, and as foldCandle()
    // ignores any older than the last bar, they need to come oldest first.
    for (const core::Candle& c : step.draw)
        foldCandle(c);
    if (step.refreshStudies)
        loadTech();
}

// The head and the chart are built from m_symbol and m_range, so these two must be declared before
// them.
GpPanel::GpPanel(const core::GatewayState& state, QString symbol, const QString& range,
    core::ChartPrefs prefs, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_range(core::resolveRange(m_symbol, range))
    , m_head(new GpHead(m_symbol, m_range, this))
    , m_frame(new PanelFrame(QString(), Reread::KeepContent, this))
    , m_chart(new Chart(
          m_symbol, m_range,
          [&state, symbol = m_symbol]() -> std::optional<core::Quote> {
              // The quote is looked up afresh on each call and copied, so the chart holds no
              // pointer into the gateway's state. The state itself is held by reference and must
              // outlive the chart.
              const core::Quote* q = state.quote(symbol);
              return q ? std::optional(*q) : std::nullopt;
          },
          std::move(prefs), this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::FLUSH);
    column->setSpacing(0);
    column->addWidget(m_head);
    column->addWidget(m_frame, 1);
    m_frame->setContentMargins(0, 0, 0, 0);
    m_chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_frame->setContent(m_chart);
    m_frame->showContent();
    connect(m_chart, &Chart::loadErrorChanged, m_frame, [this](const QString& error) {
        if (error.isEmpty())
            m_frame->showContent();
        else
            m_frame->showError(error);
    });
    // A click on a range is only passed on as a request; the panel keeps its range until the owner
    // calls setRange().
    connect(m_head, &GpHead::rangeClicked, this, &GpPanel::rangeRequested);
    // Replaces the default preferences that the head showed since its own constructor.
    m_head->setPrefs(m_chart->prefs());
    connect(m_head, &GpHead::typeClicked, m_chart, &Chart::setChartType);
    connect(m_head, &GpHead::scaleClicked, m_chart, &Chart::setPriceScale);
    // The head is updated from the chart and not from the click, so it shows what the chart has
    // taken on. The same signal then goes to the owner.
    connect(m_chart, &Chart::prefsChanged, this, [this](const core::ChartPrefs& prefs) {
        m_head->setPrefs(prefs);
        emit prefsChanged(prefs);
    });
    // A sign-in after an outage: what failed during it is worth another try.
    connect(&state, &core::GatewayState::authedChanged, this, [this, &state] {
        // A chart that loaded without errors is left alone, so signing in again does not fetch
        // everything anew.
        if (state.authed() && !m_chart->loadError().isEmpty())
            m_chart->reload();
    });
    // The panel's own symbol only: the ticks of every other symbol never wake it.
    if (!m_symbol.isEmpty())
        connect(state.quoteSignal(m_symbol), &core::QuoteSignal::changed, m_chart, &Chart::onQuote);
}

// Sets the range on the head and the chart together and emits nothing, so an owner may call it in
// answer to rangeRequested without causing a loop.
void GpPanel::setRange(const QString& range)
{
    m_range = core::resolveRange(m_symbol, range);
    m_head->setRange(m_range);
    m_chart->setRange(m_range);
}

} // namespace verdanix::ui
