/*
 * Shows macro indicators as a table grouped by category, with the latest value, the change over
 * the period and over a year, and the date. The kind and unit of each record choose how its
 * numbers are written. A change travels as text together with the number behind it, and that
 * number gives the cell its colour. The constructor lays out the hint and the table, then starts
 * the single read whose answer ecoRows() turns into rows.
 */
#include "components/functions/EconomicsPanel.h"

#include "components/panel/Hint.h"
#include "components/panel/PanelFrame.h"
#include "components/panel/ViewStyle.h"
#include "lib/api.h"
#include "lib/format.h"

#include <QDate>
#include <QVBoxLayout>

#include <cmath>

namespace verdanix::ui {

namespace {

QString whole(double v) { return core::fmtNumber(v, 0, 0); }

QString withUnit(const QString& text, const QString& unit)
{
    return unit.isEmpty() ? text : text + QLatin1Char(' ') + unit;
}

} // namespace

// The kind is tested before the unit, so a count keeps its unit as a separate word even if that
// unit is "K". Amounts in "$M" are divided by 1000 and shown in billions: 2500 becomes "$2.5B".
// Whatever matches no case gets two decimals and no unit.
QString ecoLatest(const core::EcoRow& row)
{
    if (row.kind == QLatin1String("rate") || row.kind == QLatin1String("growth"))
        return core::fmt::numFixed(row.value, 2) + QLatin1Char('%');
    if (row.kind == QLatin1String("count"))
        return withUnit(whole(row.value), row.unit);
    if (row.unit == QLatin1String("$M"))
        return QLatin1Char('$') + core::fmt::numFixed(row.value / 1000, 1) + QLatin1Char('B');
    if (row.unit == QLatin1String("K"))
        return whole(row.value) + QLatin1Char('K');
    return core::fmt::numFixed(row.value, 2);
}

// An index is compared in percent, from chgPct; the other kinds use the absolute change in chg. A
// missing number gives a dash and no sign, so the cell has no direction to colour. Kinds other
// than index, rate and count end at the last line, in percentage points with one decimal.
EcoChange ecoDelta(const core::EcoRow& row)
{
    if (row.kind == QLatin1String("index")) {
        if (!row.chgPct)
            return { core::fmt::DASH, std::nullopt };
        return { core::fmt::signedNum(row.chgPct, 2) + QLatin1Char('%'), row.chgPct };
    }
    if (!row.chg)
        return { core::fmt::DASH, std::nullopt };
    if (row.kind == QLatin1String("rate"))
        return { core::fmt::signedNum(row.chg, 2) + QStringLiteral("pp"), row.chg };
    if (row.kind == QLatin1String("count")) {
        const double c = *row.chg;
        // The sign is judged after rounding to whole numbers: −12.4 reads "−12", while 0.3 reads
        // "0" with no plus. The number is then formatted without its sign, or a negative change
        // would carry two.
        const int shown = core::fmt::shownSign(c, 0);
        const QString sign = shown > 0 ? QStringLiteral("+")
            : shown < 0                ? QStringLiteral("−")
                                       : QString();
        return { withUnit(sign + whole(std::fabs(c)), row.unit), row.chg };
    }
    return { core::fmt::signedNum(row.chg, 1) + QStringLiteral("pp"), row.chg };
}

// A count shows its yearly change in percent, although ecoDelta() shows its period change in
// units. A rate stays in percentage points in both.
EcoChange ecoYoy(const core::EcoRow& row)
{
    if (row.kind == QLatin1String("index") || row.kind == QLatin1String("count")) {
        if (!row.yoyPct)
            return { core::fmt::DASH, std::nullopt };
        return { core::fmt::signedNum(row.yoyPct, 2) + QLatin1Char('%'), row.yoyPct };
    }
    if (row.kind == QLatin1String("rate")) {
        if (!row.yoyChg)
            return { core::fmt::DASH, std::nullopt };
        return { core::fmt::signedNum(row.yoyChg, 2) + QStringLiteral("pp"), row.yoyChg };
    }
    // A growth series is itself an annualised rate: a change over a year says nothing more.
    return { core::fmt::DASH, std::nullopt };
}

QString ecoAsOf(const QString& isoDate, const QString& freq, const QLocale& locale)
{
    // Read as a calendar date, never as an instant: "2025-06-30" is the 30th wherever the viewer
    // is.
    const QDate date = QDate::fromString(isoDate.left(10), Qt::ISODate);
    // Text that is no date is shown as it came rather than hidden.
    if (!date.isValid())
        return isoDate;
    if (freq == QLatin1String("Monthly") || freq == QLatin1String("Quarterly"))
        return locale.toString(date, QStringLiteral("MMM yy"));
    // Day and month in the locale's own order ("Jun 30" in en-US, "30 Jun" in en-GB).
    const QString pattern = locale.dateFormat(QLocale::ShortFormat);
    // The order comes from which letter stands first in the locale's short pattern: "M/d/yy" has M
    // before d and gives "MMM d", "dd/MM/yyyy" gives "d MMM".
    const bool dayFirst = pattern.indexOf(QLatin1Char('d')) < pattern.indexOf(QLatin1Char('M'));
    return locale.toString(date, dayFirst ? QStringLiteral("d MMM") : QStringLiteral("MMM d"));
}

// The outer loop sets the order of the groups, and rows within a group keep the order of the
// report. A row whose category is not in ECO_CATEGORIES does not appear in the table.
QList<TableRow> ecoRows(const core::EcoReport& report, const QLocale& locale)
{
    QList<TableRow> rows;
    for (const QString& category : ECO_CATEGORIES) {
        bool captioned = false;
        for (const core::EcoRow& r : report.rows) {
            if (r.category != category)
                continue;
            // The caption waits for the first matching row, so a category without rows leaves no
            // empty heading.
            if (!captioned) {
                rows << TableRow({ Cell(Spans { Span { category, Tone::Amber, 9, false, 1.5 } }) },
                    std::nullopt, true);
                captioned = true;
            }
            const EcoChange delta = ecoDelta(r);
            const EcoChange yoy = ecoYoy(r);
            rows << TableRow({
                Cell(Spans { Span { r.label + QLatin1Char(' '), Tone::Text },
                    Span { r.id, Tone::Faint, 9 } }),
                Cell(ecoLatest(r)),
                Cell(delta.text, directionTone(delta.sign)),
                Cell(yoy.text, directionTone(yoy.sign)),
                Cell(ecoAsOf(r.asof, r.freq, locale)),
            });
        }
    }
    return rows;
}

EconomicsPanel::EconomicsPanel(QWidget* parent)
    : QWidget(parent)
    , m_hint(new Hint({
          hintText(QStringLiteral("US macro monitor — headline indicators from ")),
          hintBold(QStringLiteral("FRED")),
          hintText(QStringLiteral(" (keyless), each with its latest print, period change, and "
                                  "year-over-year. Consensus forecasts and forward release dates "
                                  "are proprietary and not shown here: every value is the actual "
                                  "as published.")),
      }))
    , m_frame(new PanelFrame(QStringLiteral("loading macro data…")))
    , m_table(nullptr)
{
    setObjectName(QStringLiteral("EconomicsPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::FLUSH);
    column->setSpacing(0);
    // The hint stands above the states: it shows while the data loads and when it fails.
    auto* hintBox = new QWidget;
    auto* hintLayout = new QVBoxLayout(hintBox);
    hintLayout->setContentsMargins(style::HINT_BLOCK);
    hintLayout->addWidget(m_hint);
    column->addWidget(hintBox);

    // A copy of the shared style, so the width limit applies to this table alone.
    TableStyle st = style::LABELLED_TABLE;
    st.maxWidthPx = 700;
    m_table = new DataTable(st);
    m_table->setExportName(QStringLiteral("economic-monitor"));
    m_table->setColumns({
        [] {
            Column c(QStringLiteral("INDICATOR"), Qt::AlignLeft, Tone::Text);
            c.stretch = true;
            return c;
        }(),
        Column(QStringLiteral("LATEST"), Qt::AlignRight, Tone::Text),
        Column(QStringLiteral("Δ PERIOD"), Qt::AlignRight),
        Column(QStringLiteral("YoY"), Qt::AlignRight),
        [] {
            Column c(QStringLiteral("AS OF"), Qt::AlignRight, Tone::Muted);
            c.px = 11;
            return c;
        }(),
    });
    // Set before the load starts, so the text is in place if the read fails.
    m_frame->setFallbackError(QStringLiteral("FRED unavailable"));
    m_frame->setContent(m_table);
    column->addWidget(m_frame, 1);

    // The table already has its columns and sits in the frame, so the answer only has to supply
    // rows.
    m_frame->load<core::EcoReport>(
        [](QObject* ctx, core::Callback<core::EcoReport> done) {
            core::fetchEconomics(ctx, std::move(done));
        },
        [this](const core::EcoReport& report) { m_table->setRows(ecoRows(report)); });
}

} // namespace verdanix::ui
