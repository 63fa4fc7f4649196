/*
 * Shows a scanned universe of symbols as a table that can be narrowed and sorted without another
 * fetch. The constructor builds the widgets and loads one report into m_report. Chips, criterion
 * fields and header clicks each make a changed copy of m_state and hand it to setState(), which
 * passes through refresh() to screenRows() for filtering and sorting and to eqsTableRows() for the
 * cells. eqsCols() fixes the order of the numeric columns; the cells and the header click mapping
 * both depend on it.
 */
#include "components/functions/ScreenerPanel.h"

#include "components/panel/Chips.h"
#include "components/panel/FlowLayout.h"
#include "components/panel/Hint.h"
#include "components/panel/PanelFrame.h"
#include "components/panel/ViewStyle.h"
#include "lib/analytics.h"
#include "lib/format.h"
#include "theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>

namespace verdanix::ui {

namespace {

// Used in both directions by EndsBar: between chips and fields on one line, and between the two
// blocks when the fields go below.
constexpr int BAR_GAP_PX = 8;
// The space chipsWidth() counts between neighbours: four chips have three gaps, 12 px.
constexpr int CHIP_GAP_PX = 4;

/// The number a criterion field holds, if it holds one.
std::optional<double> criterion(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// For figures where a gain needs no colour: zero, positive and missing values stay plain.
Tone negOnly(std::optional<double> v) { return v && *v < 0 ? Tone::Neg : Tone::Plain; }

/// The chips at one end and the criteria at the other; when both do not fit on one line the
/// criteria wrap below the chips.
class EndsBar final : public QWidget
{
public:
    EndsBar(Chips* chips, QWidget* fields)
        : m_chips(chips)
        , m_fields(fields)
    {
        // The bar has no layout. It becomes the parent of both widgets and positions them itself
        // in place().
        chips->setParent(this);
        fields->setParent(this);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The height depends on whether the fields wrap, so the enclosing layout has to ask for it
        // at each width.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // A dry run of the same arithmetic that positions the children, so the reported height and the
    // real arrangement cannot disagree.
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override
    {
        // This is exactly the width at which place() still chooses one line, since its comparison
        // includes equality.
        const int w = chipsWidth() + BAR_GAP_PX + m_fields->sizeHint().width();
        return { w, place(w, false) };
    }
    QSize minimumSizeHint() const override
    {
        // The fields wrap among themselves: the bar is as narrow as the chips or one field.
        const int w = std::max(chipsWidth(), m_fields->minimumSizeHint().width());
        return { w, place(w, false) };
    }

protected:
    // The only call that moves the children; the size queries pass false.
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    int chipsWidth() const
    {
        int w = 0;
        // The gap goes in front of each chip except the first. Chips of 30, 50 and 60 px give 30 +
        // 54 + 64 = 148.
        for (const QString& key : m_chips->keys())
            w += m_chips->chip(key)->sizeHint().width() + (w > 0 ? CHIP_GAP_PX : 0);
        return w;
    }

    // Returns the height needed at a width and, when apply is set, also moves the children. With
    // chips 200 wide and fields 300 wide, one line needs 200 + 8 + 300 = 508 px: a bar of 508
    // keeps them together, one of 507 puts the fields below.
    int place(int width, bool apply) const
    {
        const QSize chips(chipsWidth(), m_chips->sizeHint().height());
        const QSize fields = m_fields->sizeHint();
        if (chips.width() + BAR_GAP_PX + fields.width() <= width) {
            const int h = std::max(chips.height(), fields.height());
            if (apply) {
                // The lower of the two is centred against the taller one: chips 20 high beside
                // fields 24 high start at y = 2.
                m_chips->setGeometry(0, (h - chips.height()) / 2, chips.width(), chips.height());
                m_fields->setGeometry(width - fields.width(), (h - fields.height()) / 2,
                    fields.width(), fields.height());
            }
            return h;
        }
        // Below the chips the fields take their preferred width or the bar's, whichever is less.
        // The height has to be asked for at that final width, because a narrower box wraps its
        // fields onto more rows.
        const int fieldsWidth = std::min(width, fields.width());
        const int fieldsHeight = m_fields->heightForWidth(fieldsWidth);
        if (apply) {
            m_chips->setGeometry(0, 0, std::min(width, chips.width()), chips.height());
            m_fields->setGeometry(0, chips.height() + BAR_GAP_PX, fieldsWidth, fieldsHeight);
        }
        return chips.height() + BAR_GAP_PX + fieldsHeight;
    }

    Chips* m_chips;
    QWidget* m_fields;
};

QLineEdit* numberField(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    theme::setPlaceholder(field, QStringLiteral("any"));
    field->setFixedWidth(64);
    theme::setRole(field, "wl-input");
    applyFont(field, style::HINT);
    // One compiled pattern serves all the fields. It admits "-2.5" and refuses the "e" of "1e3",
    // but it also lets through unfinished text such as "-", which criterion() then treats as no
    // number.
    static const QRegularExpression number(QStringLiteral(R"(-?\d*(\.\d*)?)"));
    // The field is the validator's parent, so the two are destroyed together.
    field->setValidator(new QRegularExpressionValidator(number, field));
    return field;
}

} // namespace

const QList<EqsColumn>& eqsCols()
{
    // Built on the first call and kept, so the returned reference stays valid. Entry i is table
    // column i + 2, after SYMBOL and CLASS. A new entry also needs a branch in eqsValue() and a
    // cell at the same position in eqsTableRows().
    static const QList<EqsColumn> cols {
        { QStringLiteral("last"), QStringLiteral("LAST") },
        { QStringLiteral("ret_1w_pct"), QStringLiteral("1W%") },
        { QStringLiteral("ret_1m_pct"), QStringLiteral("1M%") },
        { QStringLiteral("ret_3m_pct"), QStringLiteral("3M%") },
        { QStringLiteral("ret_1y_pct"), QStringLiteral("1Y%") },
        { QStringLiteral("vol_1y_pct"), QStringLiteral("VOL 1Y") },
        { QStringLiteral("max_dd_1y_pct"), QStringLiteral("MAX DD") },
        { QStringLiteral("net_margin_pct"), QStringLiteral("NET MGN") },
        { QStringLiteral("roe_pct"), QStringLiteral("ROE") },
        { QStringLiteral("rev_growth_pct"), QStringLiteral("REV YoY") },
        { QStringLiteral("pe"), QStringLiteral("P/E") },
    };
    return cols;
}

std::optional<double> eqsValue(const core::EqsRow& r, const QString& key)
{
    if (key == QLatin1String("last"))
        return r.last;
    if (key == QLatin1String("ret_1w_pct"))
        return r.ret1wPct;
    if (key == QLatin1String("ret_1m_pct"))
        return r.ret1mPct;
    if (key == QLatin1String("ret_3m_pct"))
        return r.ret3mPct;
    if (key == QLatin1String("ret_1y_pct"))
        return r.ret1yPct;
    if (key == QLatin1String("vol_1y_pct"))
        return r.vol1yPct;
    if (key == QLatin1String("max_dd_1y_pct"))
        return r.maxDd1yPct;
    if (key == QLatin1String("net_margin_pct"))
        return r.netMarginPct;
    if (key == QLatin1String("roe_pct"))
        return r.roePct;
    if (key == QLatin1String("rev_growth_pct"))
        return r.revGrowthPct;
    if (key == QLatin1String("pe"))
        return r.pe;
    // An unknown key counts as a missing value. Sorting by one makes all rows equal in
    // screenRows(), which leaves them in report order.
    return std::nullopt;
}

ScreenState clickSort(ScreenState state, const QString& key)
{
    // Works on its own copy, so the caller can still compare the result with the old state. From
    // the default, a click on VOL 1Y turns it ascending, a click on SYMBOL then sorts A to Z, and
    // a click on P/E starts with the largest.
    if (state.sortKey == key) {
        state.ascending = !state.ascending;
    } else {
        state.sortKey = key;
        state.ascending = key == QLatin1String("symbol");
    }
    return state;
}

QString sortIndicator(const ScreenState& state, const QString& key)
{
    if (state.sortKey != key)
        return {};
    return state.ascending ? QStringLiteral(" ▲") : QStringLiteral(" ▼");
}

QList<core::EqsRow> screenRows(
    const QList<core::EqsRow>& rows, const ScreenState& state, const QCollator& collator)
{
    // The chips are upper case while the rows are matched in lower case: "EQUITY" is compared as
    // "equity". The row's own class is not converted.
    const QString cls = state.assetClass.toLower();
    // The texts are parsed once, before the loop, not again for each row.
    const std::optional<double> minRet = criterion(state.minRet1m);
    const std::optional<double> maxVol = criterion(state.maxVol);
    const std::optional<double> minMargin = criterion(state.minMargin);
    QList<core::EqsRow> out;
    for (const core::EqsRow& r : rows) {
        if (state.assetClass != QLatin1String("ALL") && r.assetClass != cls)
            continue;
        // An active criterion also removes rows that lack the figure. With a minimum of 5, a row
        // at 5.0 stays, while one at 4.9 and one without a value go. The two tests below work the
        // same way, the volatility one as an upper limit.
        if (minRet && !(r.ret1mPct && *r.ret1mPct >= *minRet))
            continue;
        if (maxVol && !(r.vol1yPct && *r.vol1yPct <= *maxVol))
            continue;
        if (minMargin && !(r.netMarginPct && *r.netMarginPct >= *minMargin))
            continue;
        out << r;
    }
    const bool asc = state.ascending;
    if (state.sortKey == QLatin1String("symbol")) {
        std::stable_sort(out.begin(), out.end(), [&](const core::EqsRow& a, const core::EqsRow& b) {
            // Equal symbols compare false in both directions, so they keep the report's order
            // whether the sort is ascending or descending.
            const int c = collator.compare(a.symbol, b.symbol);
            return asc ? c < 0 : c > 0;
        });
    } else {
        const QString key = state.sortKey;
        std::stable_sort(out.begin(), out.end(), [&](const core::EqsRow& a, const core::EqsRow& b) {
            // A row with a value precedes one without, and two without count as equal, which keeps
            // the comparison a valid ordering for std::stable_sort. The values 3, none, 1 become
            // 1, 3, none ascending and 3, 1, none descending.
            const std::optional<double> va = eqsValue(a, key);
            const std::optional<double> vb = eqsValue(b, key);
            // Rows without a value go last in either direction.
            if (!va || !vb)
                return va.has_value() && !vb.has_value();
            return asc ? *va < *vb : *va > *vb;
        });
    }
    return out;
}

QString eqsPct(std::optional<double> value)
{
    // The plus sign is added separately from the number, and a missing value is caught first so
    // that the dash stands alone.
    return value ? core::fmt::plusSign(value, 2) + core::fmt::pct(value, 2) : core::fmt::DASH;
}

QString eqsLvl(std::optional<double> value) { return core::fmt::pct(value, 2); }

QString eqsPx(double value, const QLocale& locale)
{
    return locale.toString(value, 'f', core::fmt::priceDecimals(value));
}

QList<StripCell> eqsStrip(const core::EqsReport& r)
{
    // Zero means no scan time; without the test it would be shown as 1970-01-01. The date is taken
    // in UTC so that it does not shift with the viewer's time zone.
    const QString asof = r.asof == 0
        ? core::fmt::DASH
        : QDateTime::fromMSecsSinceEpoch(qint64(r.asof), QTimeZone::utc())
              .date()
              .toString(Qt::ISODate);
    return {
        stripCell(QStringLiteral("UNIVERSE"),
            QStringLiteral("%1 / %2 SYMBOLS").arg(r.rows.size()).arg(r.universe)),
        stripCell(QStringLiteral("AS OF"), asof),
        stripCell(QStringLiteral("WINDOW"), QStringLiteral("1Y DAILY BARS")),
        stripCell(QStringLiteral("SOURCE"), r.source + QStringLiteral(" scan")),
    };
}

QList<Column> eqsColumns(const ScreenState& state)
{
    // The arrow is part of the header text, which is why setState() sets the columns again
    // whenever the sort changes.
    Column symbol
        = symbolColumn(QStringLiteral("SYMBOL") + sortIndicator(state, QStringLiteral("symbol")));
    symbol.sortable = true;
    // CLASS is not marked sortable, and eqsCols() has no entry for it.
    Column cls(QStringLiteral("CLASS"), Qt::AlignLeft, Tone::Muted);
    cls.px = 10;
    cls.letterSpacingPx = 1;
    QList<Column> out { symbol, cls };
    for (const EqsColumn& c : eqsCols()) {
        Column col(c.header + sortIndicator(state, c.key), Qt::AlignRight);
        col.sortable = true;
        if (c.key == QLatin1String("last")) {
            col.tone = Tone::White;
            col.bold = true;
        }
        out << col;
    }
    return out;
}

QList<TableRow> eqsTableRows(const QList<core::EqsRow>& rows, const QLocale& locale)
{
    QList<TableRow> out;
    for (const core::EqsRow& r : rows) {
        // Thirteen cells: symbol, class, then the eleven figures in the order of eqsCols().
        // Nothing ties the two lists together, so they have to be changed as a pair.
        QList<Cell> cells {
            Cell(r.symbol),
            Cell(r.assetClass.toUpper()),
            Cell(eqsPx(r.last, locale)),
            Cell(eqsPct(r.ret1wPct), signTone(r.ret1wPct)),
            Cell(eqsPct(r.ret1mPct), signTone(r.ret1mPct)),
            Cell(eqsPct(r.ret3mPct), signTone(r.ret3mPct)),
            Cell(eqsPct(r.ret1yPct), signTone(r.ret1yPct)),
            // Without a volatility the cell still carries its unit: "—%".
            Cell(core::fmt::fixed(r.vol1yPct, 2) + QLatin1Char('%')),
            Cell(eqsPct(r.maxDd1yPct), negOnly(r.maxDd1yPct)),
            Cell(eqsLvl(r.netMarginPct), negOnly(r.netMarginPct)),
            Cell(eqsLvl(r.roePct), negOnly(r.roePct)),
            Cell(eqsPct(r.revGrowthPct), signTone(r.revGrowthPct)),
            Cell(core::fmt::fixed(r.pe, 2)),
        };
        // When the row has a fiscal year the tooltip goes on all its cells, the price and returns
        // included; otherwise none is set.
        if (r.fy)
            for (Cell& c : cells)
                c.tooltip = QStringLiteral("fundamentals: 10-K FY ending ") + *r.fy;
        TableRow row(cells);
        row.symbol = r.symbol;
        out << row;
    }
    return out;
}

Spans eqsHint(const core::EqsReport& r)
{
    Spans pieces;
    // Compares the rows received with the universe size: 40 rows of 50 symbols bring the note, 50
    // of 50 do not.
    if (r.rows.size() < r.universe)
        pieces << hintText(QStringLiteral("Your feeds cover %1 of %2 universe symbols — "
                                          "entitlements gate the rest. ")
                               .arg(r.rows.size())
                               .arg(r.universe));
    if (r.fundaSymbols == 0)
        pieces << hintText(QStringLiteral("Fundamentals empty — run "))
               << hintBold(QStringLiteral("just fundamentals"))
               << hintText(QStringLiteral(" (bulk companyfacts.zip). "));
    pieces << hintText(QStringLiteral("Click a header to sort; criteria screen locally. Stats "
                                      "scanned in ClickHouse; fundamentals from the latest 10-K "
                                      "via the SEC bulk zip."));
    return pieces;
}

// The three fields and the table start as null and are created in the body, before any signal is
// connected or the load begins. The first columns and the active chip come from the defaults of
// m_state.
ScreenerPanel::ScreenerPanel(QWidget* parent)
    : QWidget(parent)
    , m_frame(new PanelFrame(QStringLiteral("scanning the universe…")))
    , m_strip(new Strip)
    , m_chips(new Chips(EQS_CLASSES))
    , m_minRet(nullptr)
    , m_maxVol(nullptr)
    , m_minMargin(nullptr)
    , m_table(nullptr)
    , m_hint(new Hint)
    , m_empty(new Hint({
          Span { QStringLiteral("bars_daily is empty — run ") },
          Span { QStringLiteral("just backfill"), Tone::Plain, 0, true },
          Span { QStringLiteral(" to load the universe.") },
      }))
{
    setObjectName(QStringLiteral("ScreenerPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::FLUSH);
    column->addWidget(m_frame, 1);

    auto* fields = new QWidget;
    // In a narrow panel the fields wrap onto rows of their own.
    auto* row = new FlowLayout(fields, 14, 6);
    row->setContentsMargins(style::FLUSH);
    // Each label and its field share one box, so the flow layout moves them to the next row
    // together and never parts them.
    const auto addField = [&](const QString& label) {
        auto* pairBox = new QWidget(fields);
        auto* pair = new QHBoxLayout(pairBox);
        pair->setContentsMargins(style::FLUSH);
        pair->setSpacing(6);
        QLabel* l = theme::plainLabel(label);
        theme::setRole(l, "muted");
        applyFont(l, style::LABEL);
        QLineEdit* field = numberField(pairBox);
        // A screen reader names the field by the label beside it.
        l->setBuddy(field);
        pair->addWidget(l);
        pair->addWidget(field);
        row->addWidget(pairBox);
        return field;
    };
    m_minRet = addField(QStringLiteral("1M% ≥"));
    m_maxVol = addField(QStringLiteral("VOL ≤"));
    m_minMargin = addField(QStringLiteral("MGN ≥"));
    m_chips->setActive(m_state.assetClass);
    // EndsBar becomes the parent of the chips and of the fields box; the body's layout then adopts
    // the bar.
    auto* bar = new EndsBar(m_chips, fields);

    m_table = new DataTable(style::denseTable(10, 3, 5));
    m_table->setExportName(QStringLiteral("screener"));
    m_table->setEmptyText(QStringLiteral("no rows pass the screen"));
    // A row retargets the panels linked with this one.
    m_table->setRowsClickable(true);
    m_table->setColumns(eqsColumns(m_state));

    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(style::FLUSH);
    v->setSpacing(0);
    v->addWidget(m_strip);
    v->addSpacing(10);
    v->addWidget(bar);
    v->addSpacing(10);
    v->addWidget(m_empty);
    v->addWidget(m_table);
    v->addSpacing(10);
    v->addWidget(m_hint);
    m_frame->setContent(body);

    // The handler changes a copy, because setState() compares its argument with m_state. Changing
    // m_state directly would make the two equal, and nothing would be redrawn.
    connect(m_chips, &Chips::clicked, this, [this](const QString& key) {
        ScreenState next = m_state;
        next.assetClass = key;
        setState(next);
    });
    // Builds the handler for one criterion from a pointer to the ScreenState member it writes.
    // That pointer is captured by value, since the parameter is gone by the time a signal arrives.
    const auto onText = [this](QString ScreenState::*field) {
        return [this, field](const QString& text) {
            ScreenState next = m_state;
            next.*field = text;
            setState(next);
        };
    };
    connect(m_minRet, &QLineEdit::textChanged, this, onText(&ScreenState::minRet1m));
    connect(m_maxVol, &QLineEdit::textChanged, this, onText(&ScreenState::maxVol));
    connect(m_minMargin, &QLineEdit::textChanged, this, onText(&ScreenState::minMargin));
    // Maps a table column back to its key, undoing the two leading columns: column 2 is "last" and
    // column 7 is entry 5, "vol_1y_pct".
    connect(m_table, &DataTable::headerClicked, this, [this](int column) {
        const QString key
            = column == 0 ? QStringLiteral("symbol") : eqsCols().value(column - 2).key;
        setState(clickSort(m_state, key));
    });

    // The whole report is kept so that later filtering can start from it. Emptiness is judged by
    // the universe, not by the rows: feeds covering 0 of 50 symbols still show the table and the
    // entitlement note. refresh() is called directly, because setState() would return early on an
    // unchanged state.
    m_frame->load<core::EqsReport>(
        [](QObject* ctx, core::Callback<core::EqsReport> done) {
            core::fetchEqs(ctx, std::move(done));
        },
        [this](const core::EqsReport& report) {
            m_report = report;
            m_strip->setCells(eqsStrip(report));
            const bool empty = report.universe == 0;
            m_empty->setVisible(empty);
            m_table->setVisible(!empty);
            m_hint->setVisible(!empty);
            m_hint->setPieces(eqsHint(report));
            refresh();
        });
}

void ScreenerPanel::setState(const ScreenState& state)
{
    if (state == m_state)
        return;
    // Has to be worked out before m_state is overwritten, after which both sides would be equal. A
    // change of class or criterion leaves the headers as they are, since only the arrows depend on
    // the state.
    const bool sortChanged
        = state.sortKey != m_state.sortKey || state.ascending != m_state.ascending;
    m_state = state;
    m_chips->setActive(m_state.assetClass);
    if (sortChanged)
        m_table->setColumns(eqsColumns(m_state));
    refresh();
}

void ScreenerPanel::refresh()
{
    // Starts from the full report rather than from m_shown, so loosening a criterion brings rows
    // back.
    m_shown = screenRows(m_report.rows, m_state, m_collator);
    m_table->setRows(eqsTableRows(m_shown));
}

} // namespace verdanix::ui
