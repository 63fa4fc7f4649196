/*
 * Compares several symbols as percent lines on one chart, with a legend entry for each symbol. A
 * change of basket or range goes through load(), which fetches the bars of every symbol, rebases
 * them and passes the whole set to apply() once the last answer is in. apply() stores the lines,
 * redraws the chart, rebuilds the legend and shows the errors. m_lines keeps plain percent values,
 * so switching the scale redraws without fetching again. A token from m_load marks the newest
 * load, and answers to older ones are dropped.
 */
#include "components/functions/ComparePanel.h"

#include "components/functions/GpPanel.h"
#include "components/panel/Chips.h"
#include "components/panel/FlowLayout.h"
#include "components/panel/PanelFrame.h"
#include "components/panel/Tone.h"
#include "components/panel/ViewStyle.h"
#include "lib/Clock.h"
#include "lib/api.h"
#include "lib/format.h"
#include "lib/rangeplan.h"
#include "theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace verdanix::ui {

namespace {

// The legend row is a touch taller than a bar row so its swatches breathe.
constexpr QMargins LEGEND_ROW { 10, 5, 10, 5 };

} // namespace

// The list is built once and shared by reference. It holds as many colours as a full basket has
// symbols, so no two lines share one. A colour belongs to the position: removing a symbol shifts
// the colours of those after it.
const QList<QColor>& compColors()
{
    static const QList<QColor> colors {
        theme::GREEN,
        theme::BLUE,
        theme::VIOLET,
        theme::AMBER,
        theme::DOWN,
        theme::TEAL,
        theme::YELLOW,
        theme::ORANGE,
    };
    return colors;
}

QStringList seedBasket(const QString& symbol, const QStringList& watchlist)
{
    if (!symbol.isEmpty()) {
        QStringList basket { symbol };
        if (symbol != QLatin1String("SPY"))
            basket << QStringLiteral("SPY");
        return basket;
    }
    if (watchlist.isEmpty())
        return { QStringLiteral("SPY"), QStringLiteral("QQQ"), QStringLiteral("BTC-USD") };
    return watchlist.mid(0, COMP_MAX);
}

bool addToBasket(QStringList& basket, const QString& text)
{
    const QString sym = text.trimmed().toUpper();
    // The test runs on the normalised text, so " msft " is refused when MSFT is already there. A
    // basket of seven still takes one more, a basket of eight does not. On false the basket is
    // unchanged and add() skips the reload.
    if (sym.isEmpty() || basket.contains(sym) || basket.size() >= COMP_MAX)
        return false;
    basket.append(sym);
    return true;
}

CompLine rebase(
    const QString& sym, const QColor& color, const QList<core::Bar>& bars, double cutoffSecs)
{
    // Both early returns below hand back this line as it is: symbol and colour set, no points, no
    // return and no error. It then keeps its legend entry but draws nothing.
    CompLine line { sym, color, {}, std::nullopt, {} };
    QList<const core::Bar*> kept;
    // Bar stamps are in milliseconds and the cutoff is in seconds. The pointers refer into `bars`,
    // so `kept` must not outlive this call.
    for (const core::Bar& b : bars)
        if (b.ts / 1000.0 >= cutoffSecs)
            kept.append(&b);
    if (kept.size() < 2)
        return line;
    const double base = kept.first()->close;
    // A zero first close can't serve as a base, as every point would be divided by it.
    if (base == 0)
        return line;
    // Closes of 50, 55 and 45 become 0, 10 and −10, and the return is then −10. Times are floored
    // to whole seconds, so a stamp of 1500 ms becomes 1. The bars keep the order they came in;
    // nothing is sorted here.
    for (const core::Bar* b : kept)
        line.points.append(
            { chart::Time(std::floor(b->ts / 1000.0)), (b->close / base - 1.0) * 100.0 });
    line.ret = line.points.last().value;
    return line;
}

// An empty result doubles as the test for "nothing failed", both in apply() and in the sign-in
// handler.
QString compErrors(const QList<CompLine>& lines)
{
    QStringList parts;
    for (const CompLine& line : lines)
        if (!line.error.isEmpty())
            parts << line.sym + QStringLiteral(": ") + line.error;
    return parts.join(QStringLiteral(" · "));
}

QString fmtReturn(std::optional<double> ret)
{
    if (!ret)
        return QStringLiteral("—");
    return core::fmt::plusSign(ret, 1) + core::fmtNumber(*ret, 1, 1) + QLatin1Char('%');
}

QString fmtCompPrice(double value)
{
    // A value that reads as zero is labelled as the zero line is.
    return (core::fmt::shownSign(value, 1) >= 0 ? QStringLiteral("+") : QString())
        + core::fmtNumber(value, 1, 1) + QLatin1Char('%');
}

// Times are shown in the viewer's local zone and month names in the default locale. For 1 July
// 2024 a Month tick reads "Jul 24" and a Day tick "1 Jul" in English. The switch has no default,
// so a compiler can warn when a new weight is added.
QString compTickLabel(chart::Time t, chart::TickWeight weight)
{
    const QDateTime d = QDateTime::fromSecsSinceEpoch(t);
    const QString month = QLocale().monthName(d.date().month(), QLocale::ShortFormat);
    switch (weight) {
    case chart::TickWeight::Year:
        return QString::number(d.date().year());
    case chart::TickWeight::Month:
        return month + QLatin1Char(' ') + d.toString(QStringLiteral("yy"));
    case chart::TickWeight::Day:
        return QStringLiteral("%1 %2").arg(d.date().day()).arg(month);
    case chart::TickWeight::Hour:
    case chart::TickWeight::Minute:
    case chart::TickWeight::Second:
        return d.toString(QStringLiteral("HH:mm"));
    }
    return {};
}

ComparePanel::ComparePanel(
    const core::GatewayState& state, const QString& symbol, const QString& range, QWidget* parent)
    : QWidget(parent)
    , m_basket(seedBasket(symbol, state.watchlist()))
    , m_range(range.isEmpty() ? QStringLiteral("1Y") : range)
    , m_chips(new Chips(core::GP_RANGES))
    , m_logChip(new Chip(QStringLiteral("LOG")))
    , m_frame(new PanelFrame(QString(), Reread::KeepContent))
    , m_input(new QLineEdit)
    , m_legend(new QWidget)
    , m_legendRow(new FlowLayout(m_legend, 16, 5))
    , m_hint(theme::plainLabel(
          QStringLiteral("add symbols to compare — rebased to % from the window start")))
{
    // The price label reads m_log each time it is called, so setLog() needs no new options. On the
    // log scale a level of 110 is labelled as 10 percent.
    chart::ChartOptions options = chartOptions();
    options.tickLabel = compTickLabel;
    options.crosshairTimeLabel = nullptr;
    // On the log scale the values are levels of 100; the labels stay in percent.
    options.priceLabel = [this](double v) { return fmtCompPrice(m_log ? v - 100 : v); };
    m_chart = new chart::ChartWidget(options);
    m_chart->setChartName(QStringLiteral("comparison chart"));

    fillBackground(this, theme::PANEL);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::FLUSH);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(style::BAR_ROW);
    barRow->setSpacing(12);
    barRow->addWidget(m_chips);
    m_logChip->setToolTip(QStringLiteral("logarithmic scale"));
    barRow->addWidget(m_logChip);
    barRow->addWidget(m_input);
    theme::setPlaceholder(m_input, QStringLiteral("+ add symbol"));
    m_input->setAccessibleName(QStringLiteral("symbol to compare"));
    theme::setRole(m_input, "wl-input");
    applyFont(m_input, style::HINT);
    theme::setUpperCase(m_input);
    m_input->setFixedWidth(130);
    barRow->addStretch(1);
    column->addWidget(bar);
    column->addWidget(rule(theme::ROW));

    m_legendRow->setContentsMargins(LEGEND_ROW);
    theme::setRole(m_hint, "muted");
    applyFont(m_hint, style::HINT);
    column->addWidget(m_legend);
    column->addWidget(rule(theme::ROW));
    column->addWidget(m_frame, 1);
    m_frame->setContentMargins(0, 0, 0, 0);
    m_chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_frame->setContent(m_chart);
    m_frame->showContent();

    m_chips->setActive(m_range);
    connect(m_chips, &Chips::clicked, this, &ComparePanel::setRange);
    // m_log decides the new state, not the chip; setLog() then sets the chip to match.
    connect(m_logChip, &QPushButton::clicked, this, [this] { setLog(!m_log); });
    // The text is copied before the input is cleared. A symbol that add() refuses therefore
    // disappears from the input too.
    connect(m_input, &QLineEdit::returnPressed, this, [this] {
        const QString text = m_input->text();
        m_input->clear();
        add(text);
    });
    // A sign-in after an outage: the symbols that failed during it are worth another try.
    connect(&state, &core::GatewayState::authedChanged, this, [this, &state] {
        // The authed() test keeps a change to signed-out from starting a load. The whole basket is
        // read again, not just the symbols that failed.
        if (state.authed() && !compErrors(m_lines).isEmpty())
            load();
    });
    // m_lines is still empty here, so the legend holds only the hint until the first load is
    // applied.
    rebuildLegend();
    load();
}

// m_log must change before apply() runs, because apply() reads it to choose the drawn values. On
// the log scale a rise from 0 to 100 percent (100 to 200) is as tall as one from 100 to 300
// percent (200 to 400).
void ComparePanel::setLog(bool on)
{
    if (on == m_log)
        return;
    m_log = on;
    m_logChip->setChecked(on);
    m_chart->setScaleMode(on ? chart::ScaleMode::Log : chart::ScaleMode::Linear);
    apply(m_lines);
}

// Picking the active range again does nothing. The old lines stay on the chart until the new load
// has been answered in full.
void ComparePanel::setRange(const QString& range)
{
    if (range == m_range)
        return;
    m_range = range;
    m_chips->setActive(range);
    load();
}

void ComparePanel::add(const QString& text)
{
    if (addToBasket(m_basket, text))
        load();
}

// The symbol must match the basket entry exactly; unlike add(), nothing is trimmed or upper-cased.
// Removing the last symbol leads load() to clear the chart.
void ComparePanel::remove(const QString& symbol)
{
    if (m_basket.removeAll(symbol) > 0)
        load();
}

void ComparePanel::load()
{
    // Taken before the test for an empty basket, so that emptying it also outdates a load still
    // running. Otherwise its late answers would bring the removed lines back.
    const core::Latest::Token token = m_load.issue();
    if (m_basket.isEmpty()) {
        apply({});
        return;
    }
    // Shared by the callbacks of one load and freed with the last of them. Each load has its own,
    // so two overlapping loads never mix their lines.
    struct Pending
    {
        QList<CompLine> lines;
        int remaining = 0;
    };
    auto pending = std::make_shared<Pending>();
    // Set in full before the first fetch, so the count can't reach zero while symbols are still to
    // be asked for.
    pending->remaining = int(m_basket.size());
    for (qsizetype i = 0; i < m_basket.size(); ++i) {
        const QString sym = m_basket[i];
        const QColor color = compColors()[int(i % compColors().size())];
        pending->lines.append({ sym, color, {}, std::nullopt, {} });
        // The plan depends on the symbol as well as the range, so each symbol gets its own cutoff.
        // With the clock at 1,000,000 s and a window of 86,400 s, bars before 913,600 s are left
        // out.
        const core::GpPlan plan = core::gpPlan(sym, m_range);
        const double cutoff = double(core::nowMs()) / 1000.0 - double(plan.windowSecs);
        core::fetchBars(this, sym, int(plan.granularity),
            [this, token, pending, i, sym, color, cutoff](core::Result<QList<core::Bar>> bars) {
                // An outdated answer leaves before the countdown, so its load never reaches
                // apply().
                if (!m_load.isNewest(token))
                    return;
                // A failed symbol keeps its place in the legend with no line and no return, and
                // its error shows above the chart.
                if (bars)
                    pending->lines[i] = rebase(sym, color, *bars, cutoff);
                else
                    pending->lines[i].error = bars.error().message;
                // Failures count as answers too. Each answer wrote to its own index, so the lines
                // are in basket order whatever order the answers came in.
                if (--pending->remaining == 0)
                    apply(pending->lines);
            });
    }
}

void ComparePanel::apply(QList<CompLine> lines)
{
    m_lines = std::move(lines);
    for (chart::SeriesId id : m_chart->seriesIds())
        m_chart->removeSeries(id);
    bool first = true;
    for (const CompLine& line : m_lines) {
        if (line.points.isEmpty())
            continue;
        const chart::SeriesId id = m_chart->addLine({ line.color, 2, {}, std::nullopt, true });
        // Works on a copy: adding 100 to m_lines itself would spoil the percent values that the
        // legend and the next redraw use.
        QList<chart::LinePoint> points = line.points;
        if (m_log)
            for (chart::LinePoint& p : points)
                p.value += 100;
        m_chart->setLine(id, std::move(points));
        // One guide marks the window start, at 0 percent or level 100. It hangs on the first line
        // that has points, which need not be the first symbol of the basket.
        if (first)
            m_chart->addPriceLine(id, m_log ? 100 : 0, { theme::GUIDE, 1, true });
        first = false;
    }
    m_chart->fitContent();
    rebuildLegend();
    if (const QString errors = compErrors(m_lines); errors.isEmpty())
        m_frame->showContent();
    else
        m_frame->showError(errors);
}

void ComparePanel::rebuildLegend()
{
    // The hint is reused, so it is taken out first; the loop below would delete it with the old
    // entries.
    m_legendRow->removeWidget(m_hint);
    while (QLayoutItem* item = m_legendRow->takeAt(0)) {
        // Entries go later: the remove button that asked for this may still be in its handler.
        if (QWidget* w = item->widget()) {
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    for (const CompLine& line : m_lines) {
        auto* entry = new QWidget(m_legend);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(style::FLUSH);
        row->setSpacing(5);
        auto* swatch = new QWidget(entry);
        swatch->setFixedSize(11, 3);
        fillBackground(swatch, line.color);
        row->addWidget(swatch, 0, Qt::AlignVCenter);
        auto* sym = theme::plainLabel(line.sym, entry);
        sym->setObjectName(QStringLiteral("sym"));
        setTone(sym, Tone::Text);
        applyFont(sym, style::HINT);
        row->addWidget(sym);
        auto* ret = theme::plainLabel(fmtReturn(line.ret), entry);
        ret->setObjectName(QStringLiteral("ret"));
        setTone(ret, directionTone(line.ret, Tone::Text));
        applyFont(ret, style::HINT);
        row->addWidget(ret);
        auto* drop = new QPushButton(QStringLiteral("✕"), entry);
        drop->setObjectName(QStringLiteral("remove"));
        theme::setRole(drop, "wl-remove");
        theme::setPlainToolTip(drop, QStringLiteral("remove ") + line.sym);
        drop->setAccessibleName(QStringLiteral("remove ") + line.sym);
        drop->setFocusPolicy(Qt::TabFocus);
        drop->setCursor(Qt::PointingHandCursor);
        // The handler keeps its own copy of the symbol, because `line` belongs to m_lines, which
        // the next apply() replaces.
        connect(drop, &QPushButton::clicked, this, [this, s = line.sym] { remove(s); });
        row->addWidget(drop);
        m_legendRow->addWidget(entry);
    }
    // In the legend before it is shown: shown while it has no parent yet, the hint would open as
    // a window of its own for a moment and take the keyboard away from the terminal.
    m_legendRow->addWidget(m_hint);
    m_hint->setVisible(m_lines.size() < 2);
}

} // namespace verdanix::ui
