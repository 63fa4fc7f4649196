/*
 * Shows a symbol's option chain for one expiry: a strip of key figures, chips to pick the expiry,
 * and a table with calls left and puts right of the strike. A new symbol or a clicked chip changes
 * the stored choice and starts a load; the frame runs the fetch and hands the report to the render
 * step, which refills strip, chips and table together. The free functions turn a report into cells
 * and rows without touching a widget. The column list, the group spans and the cells of a row must
 * agree on the same eleven positions.
 */
#include "components/functions/OptionsMonitor.h"

#include "components/panel/Hint.h"
#include "components/panel/PanelFrame.h"
#include "components/panel/ViewStyle.h"
#include "lib/analytics.h"
#include "lib/format.h"
#include "theme.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>

namespace verdanix::ui {

namespace fmt = core::fmt;

namespace {

QString iv(std::optional<double> v) { return v ? fmt::fixed(v, 1) + QLatin1Char('%') : fmt::DASH; }

// The key is the whole millisecond count as text, and a click turns it back into a number. Chips
// and the active mark must both go through here, or the chosen chip would not match its key.
QString chipKey(double ms) { return QString::number(qint64(ms)); }

/// The five cells of a call, from the outside in: OI, IV, Δ, BID, ASK.
QList<Cell> callCells(const std::optional<core::OmonSide>& s)
{
    // A strike without this side still yields five cells, so the strike and the other side keep
    // their columns.
    if (!s)
        return QList<Cell>(5, Cell(fmt::DASH));
    return { Cell(fmt::num(s->openInterest, 3)), Cell(iv(s->ivPct)), Cell(fmt::fixed(s->delta, 2)),
        Cell(fmt::fixed(s->bid, 2)), Cell(fmt::fixed(s->ask, 2)) };
}

/// The five cells of a put, mirroring the call: BID, ASK, Δ, IV, OI.
QList<Cell> putCells(const std::optional<core::OmonSide>& s)
{
    if (!s)
        return QList<Cell>(5, Cell(fmt::DASH));
    return { Cell(fmt::fixed(s->bid, 2)), Cell(fmt::fixed(s->ask, 2)),
        Cell(fmt::fixed(s->delta, 2)), Cell(iv(s->ivPct)), Cell(fmt::num(s->openInterest, 3)) };
}

} // namespace

QString expiryLabel(double ms)
{
    // Read in UTC, because an expiry stamped at midnight UTC would fall on the day before in a
    // zone west of it. For example, 1741910400000 gives "MAR 14" everywhere.
    const QDate d = QDateTime::fromMSecsSinceEpoch(qint64(ms), QTimeZone::utc()).date();
    return QLocale(QLocale::English, QLocale::UnitedStates)
               .monthName(d.month(), QLocale::ShortFormat)
               .toUpper()
        + QStringLiteral(" %1").arg(d.day(), 2, 10, QLatin1Char('0'));
}

std::optional<double> atmStrike(const core::OmonReport& report)
{
    if (!report.spot || *report.spot == 0 || report.rows.isEmpty())
        return std::nullopt;
    const double spot = *report.spot;
    // Only a strictly smaller distance replaces the best so far, so a tie keeps the earlier row:
    // with spot 102.5 and strikes 100 then 105, both 2.5 away, 100 stays.
    double best = report.rows.first().strike;
    for (const core::OmonRow& row : report.rows)
        if (std::fabs(row.strike - spot) < std::fabs(best - spot))
            best = row.strike;
    return best;
}

QList<StripCell> omonStrip(const core::OmonReport& r)
{
    return {
        stripCell(QStringLiteral("SPOT"), fmt::fixed(r.spot, 2)),
        stripCell(QStringLiteral("EXPIRY"),
            // The days to expiry as the service counts them (it may count part of a day).
            expiryLabel(r.expiry) + QStringLiteral(" · ") + core::fmtNumber(r.dte, 0, 15, false)
                + QLatin1Char('d')),
        stripCell(QStringLiteral("ATM IV"), iv(r.atmIvPct)),
        stripCell(QStringLiteral("±MOVE (STRADDLE)"), iv(r.expectedMovePct)),
        stripCell(QStringLiteral("RISK-FREE"),
            fmt::fixed(r.riskFreePct, 2) + QStringLiteral("% · ") + r.rateSource),
    };
}

QList<ChipItem> expiryChips(const core::OmonReport& report)
{
    QList<ChipItem> chips;
    for (qsizetype i = 0; i < std::min<qsizetype>(OMON_MAX_CHIPS, report.expiries.size()); ++i)
        chips.append(
            { chipKey(report.expiries[i]), expiryLabel(report.expiries[i]), std::nullopt });
    return chips;
}

QString moreExpiries(const core::OmonReport& report)
{
    // The size is signed, so a list shorter than the cap gives a negative count and an empty note.
    const qsizetype more = report.expiries.size() - OMON_MAX_CHIPS;
    return more > 0 ? QStringLiteral("+%1 more").arg(more) : QString();
}

QList<Column> chainColumns()
{
    auto col = [](const char* title, Tone tone = Tone::Plain) {
        // Decoded as UTF-8 because the Δ title takes more than one byte.
        return Column(QString::fromUtf8(title), Qt::AlignRight, tone);
    };
    Column strike(QString(), Qt::AlignRight, Tone::Amber);
    strike.bold = true;
    strike.framed = true;
    return { col("OI", Tone::Muted), col("IV"), col("Δ"), col("BID"), col("ASK"), strike,
        col("BID"), col("ASK"), col("Δ"), col("IV"), col("OI", Tone::Muted) };
}

QList<TableRow> chainRows(const core::OmonReport& report)
{
    const std::optional<double> atm = atmStrike(report);
    QList<TableRow> rows;
    for (const core::OmonRow& row : report.rows) {
        // Puts mirror the calls: bid and ask next to the strike, open interest at both edges.
        QList<Cell> cells = callCells(row.call);
        cells.append(Cell(fmt::fixed(row.strike, 1)));
        cells.append(putCells(row.put));
        // Exact comparison of doubles works here: the at-the-money strike is a copy of one row's
        // value, not a computed one. Without a usable spot no row is highlighted.
        const bool highlighted = atm && row.strike == *atm;
        rows.append(TableRow(cells, highlighted ? std::optional(theme::WARM) : std::nullopt));
    }
    return rows;
}

OptionsMonitor::OptionsMonitor(const QString& symbol, QWidget* parent)
    : QWidget(parent)
    , m_frame(new PanelFrame(QStringLiteral("pulling the chain…"), Reread::KeepContent, this))
    , m_strip(new Strip)
    , m_chips(new Chips(Chips::Mode::Single))
    , m_chain(nullptr)
    , m_hint(new Hint({ hintText(QStringLiteral(
          "QuantLib BSM greeks off mid prices (European approx, q = 0); θ per day, vega per vol "
          "point. The highlighted row is at-the-money.")) }))
{
    setObjectName(QStringLiteral("OptionsMonitor"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(style::FLUSH);
    outer->addWidget(m_frame);

    auto* body = new QWidget;
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(style::FLUSH);
    column->setSpacing(0);
    column->addWidget(m_strip);
    column->addSpacing(10);
    column->addWidget(m_chips);
    column->addSpacing(10);
    TableStyle chain = style::denseTable(11, 3, 6);
    chain.fill = true;
    m_chain = new DataTable(chain);
    m_chain->setExportName(QStringLiteral("options"));
    m_chain->setColumns(chainColumns());
    // Each span is a first column and a count: calls take 0 to 4, the strike 5, puts 6 to 10.
    // Moving a column means changing these, the column list and the cell builders together.
    m_chain->setGroups({ ColumnGroup(QStringLiteral("CALLS"), 0, 5),
        ColumnGroup(QStringLiteral("STRIKE"), 5, 1, Tone::Muted, 0),
        ColumnGroup(QStringLiteral("PUTS"), 6, 5) });
    column->addWidget(m_chain, 1);
    column->addSpacing(8);
    column->addWidget(m_hint);
    column->addStretch(0);
    m_frame->setContent(body);

    connect(m_chips, &Chips::clicked, this,
        [this](const QString& key) { chooseExpiry(key.toDouble()); });
    // Comes last because it starts a load, which needs the frame, and whose result fills the
    // strip, chips and table built above.
    setSymbol(symbol);
}

void OptionsMonitor::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    // An expiry picked for the previous symbol need not exist for this one, so the choice is
    // dropped and the request goes out with 0.
    m_expirySecs.reset();
    load();
}

void OptionsMonitor::chooseExpiry(double expiryMs)
{
    // Chips carry milliseconds while the request takes seconds: 1741910400000 becomes 1741910400.
    const qint64 secs = qint64(expiryMs / 1000.0);
    // With no choice made yet the optional is empty and equals no number, so the first click loads
    // even the expiry already on show.
    if (m_expirySecs == secs)
        return;
    m_expirySecs = secs;
    load();
}

void OptionsMonitor::load()
{
    // The symbol and expiry are copied into the fetch, so a later choice can't alter a request
    // already set up.
    m_frame->load<core::OmonReport>(
        [symbol = m_symbol, expiry = m_expirySecs.value_or(0)](
            QObject* ctx, core::Callback<core::OmonReport> done) {
            core::fetchOmon(ctx, symbol, expiry, std::move(done));
        },
        [this](const core::OmonReport& r) { render(r); });
}

void OptionsMonitor::render(const core::OmonReport& r)
{
    m_strip->setCells(omonStrip(r));
    m_chips->setItems(expiryChips(r));
    m_chips->setNote(moreExpiries(r));
    // The active chip follows the expiry the report names, not the one requested, since a request
    // without a choice names none.
    m_chips->setActive(chipKey(r.expiry));
    m_chain->setRows(chainRows(r));
}

} // namespace verdanix::ui
