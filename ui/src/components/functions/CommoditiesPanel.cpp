/*
 * Shows commodity futures either as a board of prices by sector or as the term structure of one
 * commodity, depending on whether the panel was given a symbol. Free functions turn the fetched
 * data into text, table rows, strip cells and points, and the widgets only display those results.
 * The panel builds its widgets first and then asks its frame to load, and the result handler fills
 * them. Table rows and the commands they open are made together as parallel lists, and a click
 * uses the row number to find the command to emit.
 */
#include "components/functions/CommoditiesPanel.h"

#include "components/panel/Hint.h"
#include "components/panel/PanelFrame.h"
#include "components/panel/ViewStyle.h"
#include "lib/api.h"
#include "lib/format.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace verdanix::ui {

namespace {

// The coordinate space that curveGeometry lays points out in and CurveDrawing scales from. Both
// must use the same pair, or the curve would no longer fit the widget.
constexpr double VIEW_W = 560;
constexpr double VIEW_H = 150;

// Shared by the board and the contract table. Its 560 equals VIEW_W and the strip's maximum, so a
// change of width has to be made in all three places.
constexpr TableStyle MARKET_TABLE = [] {
    TableStyle st = style::LABELLED_TABLE;
    st.maxWidthPx = 560;
    return st;
}();

/// A name in the text colour and, a blank apart, its small grey qualifier.
Cell nameCell(const QString& name, const QString& meta, const QString& tooltip)
{
    Cell c(Spans { Span { name + QLatin1Char(' '), Tone::Text }, Span { meta, Tone::Faint, 9 } });
    c.tooltip = tooltip;
    return c;
}

// Takes the cell by value and returns it, so a tooltip can be added inside a row's initializer
// list without a named variable.
Cell tipped(Cell c, const QString& tooltip)
{
    c.tooltip = tooltip;
    return c;
}

// Scales by ten, rounds to a whole number and scales back: 74.96 becomes 749.6, then 750, then
// 75.0.
double oneDecimal(double v) { return std::round(v * 10) / 10; }

// Tests the size without the sign, so -2.5 gets 3 decimals just as 2.5 does, while exactly 10 gets
// 2.
int cmdtyPxDecimals(double value) { return std::fabs(value) < 10 ? 3 : 2; }

} // namespace

QString cmdtyPx(std::optional<double> value)
{
    if (!value)
        return core::fmt::DASH;
    return core::fmtNumber(*value, 0, cmdtyPxDecimals(*value));
}

QString cmdtySignedPct(std::optional<double> value)
{
    if (!value)
        return core::fmt::DASH;
    // The sign helper and the number are given the same 2 decimals; keep them equal when changing
    // the precision.
    return core::fmt::plusSign(value, 2) + core::fmtNumber(*value, 0, 2) + QLatin1Char('%');
}

QString cmdtySignedChange(std::optional<double> value)
{
    if (!value)
        return core::fmt::DASH;
    // The decimals follow the size of the change, not of the price it belongs to: a change of
    // 0.125 on a price of 62.5 keeps its three decimals.
    return core::fmt::plusSign(value, cmdtyPxDecimals(*value)) + cmdtyPx(value);
}

// Scans all rows once per known sector, which groups them without sorting and keeps their order
// inside a sector. Sector names must match exactly; a row with any other sector is left out. Two
// ENERGY rows and one METALS row give five entries in both lists: caption, row, row, caption, row.
CommandRows boardRows(const core::CommodityBoard& board)
{
    CommandRows out;
    for (const QString& sector : CMDTY_SECTORS) {
        bool captioned = false;
        for (const core::CommodityRow& r : board.rows) {
            if (r.sector != sector)
                continue;
            // The caption is added on the first match only, so a sector without rows leaves no
            // empty heading.
            if (!captioned) {
                out.rows << TableRow(
                    { Cell(Spans { Span { sector, Tone::Amber, 9, false, 1.5 } }) }, std::nullopt,
                    true);
                // An empty command holds the caption's place. Without it the commands below would
                // shift by one and a click would open the wrong commodity.
                out.commands << QString();
                captioned = true;
            }
            const QString tip = r.symbol + QStringLiteral(" — futures curve");
            out.rows << TableRow({
                nameCell(r.name, r.unit, tip),
                tipped(Cell(cmdtyPx(r.price)), tip),
                tipped(Cell(cmdtySignedChange(r.change), directionTone(r.change)), tip),
                tipped(Cell(cmdtySignedPct(r.changePct), directionTone(r.changePct)), tip),
            });
            out.commands << r.symbol + QStringLiteral(" CMDTY");
        }
    }
    return out;
}

// Spreads the points evenly by index between side margins of 28 and scales prices between top and
// bottom margins of 18, with y growing downwards. Prices 70, 72, 71 have lo 70 and span 2, giving
// (28, 132), (280, 18) and (532, 75).
QList<QPointF> curveGeometry(const QList<double>& prices)
{
    QList<QPointF> out;
    // Must come before the minimum and maximum are read: for an empty list both iterators would be
    // the end and could not be dereferenced.
    if (prices.isEmpty())
        return out;
    const auto [lo, hi] = std::minmax_element(prices.begin(), prices.end());
    // Equal prices would divide zero by zero. With a span of 1 each of them lands on the bottom
    // margin, y = 132.
    const double span = *hi - *lo == 0 ? 1 : *hi - *lo;
    const qsizetype n = prices.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A single point stays at the left margin, because n - 1 would be zero.
        const double x = n > 1 ? 28 + double(i) * (VIEW_W - 56) / double(n - 1) : 28;
        const double y = 18 + (1 - (prices[i] - *lo) / span) * (VIEW_H - 36);
        out << QPointF(oneDecimal(x), oneDecimal(y));
    }
    return out;
}

// An empty result also tells showCurve to hide the badge.
QString curveBadge(const core::CommodityCurve& curve)
{
    if (curve.shape == QLatin1String("flat") || curve.points.size() < 2)
        return {};
    return curve.shape.toUpper();
}

// Compares with the lower-case shape as received, so pass curve.shape and not the upper-cased
// badge text.
QColor curveBadgeColor(const QString& shape)
{
    if (shape == QLatin1String("contango"))
        return theme::BLUE;
    if (shape == QLatin1String("backwardation"))
        return theme::AMBER;
    return theme::MUTED;
}

// The prices and the spread come from the curve's own fields, while the labels come from its first
// and last points, so the points must be ordered from front to back. The spread's tone follows the
// shape, not the sign of the percentage.
QList<StripCell> curveStrip(const core::CommodityCurve& curve)
{
    const auto priceWithLabel = [](std::optional<double> price, const QString& label) {
        return Spans { Span { cmdtyPx(price) + QLatin1Char(' '), Tone::Text },
            Span { label, Tone::Muted, 10 } };
    };
    Tone spreadTone = Tone::Text;
    if (curve.shape == QLatin1String("contango"))
        spreadTone = Tone::Up;
    else if (curve.shape == QLatin1String("backwardation"))
        spreadTone = Tone::Down;
    // first() and last() may not be called on an empty list, so the labels fall back to empty
    // text.
    const QString front = curve.points.isEmpty() ? QString() : curve.points.first().label;
    const QString back = curve.points.isEmpty() ? QString() : curve.points.last().label;
    return {
        StripCell { QStringLiteral("FRONT"), priceWithLabel(curve.frontPrice, front) },
        StripCell { QStringLiteral("BACK"), priceWithLabel(curve.backPrice, back) },
        stripCell(QStringLiteral("FRONT→BACK"), cmdtySignedPct(curve.spreadPct), spreadTone),
        stripCell(QStringLiteral("CONTRACTS"), QString::number(curve.points.size()), Tone::Text),
    };
}

// Measures each contract against the curve's front price, not against the previous contract: with
// a front of 70, one at 72.5 shows a difference of 2.5.
CommandRows contractRows(const core::CommodityCurve& curve)
{
    CommandRows out;
    for (const core::CurvePoint& p : curve.points) {
        const QString command = p.symbol + QStringLiteral(" GP");
        // Stays empty when the front price is unknown, which shows as a dash instead of a
        // misleading number.
        std::optional<double> d;
        if (curve.frontPrice)
            d = p.price - *curve.frontPrice;
        out.rows << TableRow({
            nameCell(p.label, p.symbol, command),
            tipped(Cell(cmdtyPx(p.price)), command),
            tipped(Cell(cmdtySignedChange(d), directionTone(d)), command),
        });
        out.commands << command;
    }
    return out;
}

ShapeBadge::ShapeBadge(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ShapeBadge"));
    applyFont(this, style::BADGE);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ShapeBadge::setBadge(const QString& text, const QColor& color)
{
    m_text = text;
    m_color = color;
    // The size policy is fixed, so the width comes from sizeHint. The layout has to be told that
    // the hint changed, or new text would be drawn in the old width; update() then repaints text
    // and colour.
    updateGeometry();
    update();
}

QSize ShapeBadge::sizeHint() const
{
    const QFontMetrics fm(font());
    // Leaves 6 px on each side of the text and 2 px above and below it, since paintEvent centres
    // the text in the whole rectangle.
    return { fm.horizontalAdvance(m_text) + 12, fm.height() + 4 };
}

void ShapeBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_color);
    p.setPen(theme::BLACK);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

CurveDrawing::CurveDrawing(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CurveDrawing"));
    setFixedHeight(int(VIEW_H));
    setMaximumWidth(int(VIEW_W));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CurveDrawing::setPoints(const QList<QPointF>& points)
{
    m_points = points;
    update();
}

// Scales each axis on its own: at a width of 280 the horizontal factor is 0.5, so a point at x =
// 28 is drawn at 14. It is worked out from the current size on each call, so a resize needs no new
// points.
QList<QPointF> CurveDrawing::drawnPoints() const
{
    // The view box is stretched to the widget: its aspect ratio is not kept.
    const double sx = width() / VIEW_W;
    const double sy = height() / VIEW_H;
    QList<QPointF> out;
    for (const QPointF& pt : m_points)
        out << QPointF(pt.x() * sx, pt.y() * sy);
    return out;
}

void CurveDrawing::paintEvent(QPaintEvent*)
{
    const QList<QPointF> pts = drawnPoints();
    if (pts.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::AMBER, 1.5));
    p.setBrush(Qt::NoBrush);
    // The points are already in widget pixels and the painter itself is not scaled, so the line
    // keeps its thickness and the dots stay round in a narrow panel.
    p.drawPolyline(pts.constData(), int(pts.size()));
    p.setPen(Qt::NoPen);
    p.setBrush(theme::AMBER);
    for (const QPointF& pt : pts)
        p.drawEllipse(pt, 2.5, 2.5);
}

// The symbol picks the mode once, and only that mode's widgets are created; the pointers of the
// other mode stay null.
CommoditiesPanel::CommoditiesPanel(const QString& symbol, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
{
    setObjectName(QStringLiteral("CommoditiesPanel"));
    if (boardMode())
        buildBoard();
    else
        buildCurve();
}

void CommoditiesPanel::buildBoard()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::FLUSH);
    column->setSpacing(0);
    // The hint stands above the states: it shows while the board loads and when it fails.
    m_hint = new Hint({
        hintText(QStringLiteral("Commodities board — front-month energy, metals & agriculturals "
                                "(keyless Yahoo futures). Click a row for its ")),
        hintBold(QStringLiteral("futures curve")),
        hintText(QStringLiteral(" (term structure), or chart it with ")),
        hintBold(QStringLiteral("CL=F GP")),
        hintText(QStringLiteral(". Ags quote in US cents.")),
    });
    // The wrapper gives the hint margins of its own, while the column stays flush for the frame
    // below.
    auto* hintBox = new QWidget;
    auto* hintLayout = new QVBoxLayout(hintBox);
    hintLayout->setContentsMargins(style::HINT_BLOCK);
    hintLayout->addWidget(m_hint);
    column->addWidget(hintBox);

    m_frame = new PanelFrame(QStringLiteral("loading commodities…"));
    m_frame->setFallbackError(QStringLiteral("commodities unavailable"));
    m_table = new DataTable(MARKET_TABLE);
    m_table->setAccessibleName(QStringLiteral("commodities"));
    m_table->setExportName(QStringLiteral("commodities"));
    m_table->setColumns({
        [] {
            Column c(QStringLiteral("COMMODITY"), Qt::AlignLeft, Tone::Text);
            c.stretch = true;
            return c;
        }(),
        Column(QStringLiteral("LAST"), Qt::AlignRight, Tone::Text),
        Column(QStringLiteral("CHG"), Qt::AlignRight),
        Column(QStringLiteral("%"), Qt::AlignRight),
    });
    m_table->setRowsClickable(true);
    connect(m_table, &DataTable::rowClicked, this, [this](int row) {
        // value() returns an empty string for a row outside the list, so such clicks are ignored
        // in the same way as clicks on a sector caption.
        const QString command = m_commands.value(row);
        if (!command.isEmpty())
            emit commandRequested(command);
    });
    m_frame->setContent(m_table);
    column->addWidget(m_frame, 1);

    m_frame->load<core::CommodityBoard>(
        [](QObject* ctx, core::Callback<core::CommodityBoard> done) {
            core::fetchCommodities(ctx, std::move(done));
        },
        [this](const core::CommodityBoard& board) {
            // Commands and rows come from the same boardRows call and are replaced together, which
            // keeps row numbers valid for the click handler.
            CommandRows rows = boardRows(board);
            m_commands = rows.commands;
            m_table->setRows(rows.rows);
        });
}

void CommoditiesPanel::buildCurve()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::FLUSH);
    column->setSpacing(0);
    m_frame = new PanelFrame(QStringLiteral("loading futures curve…"));
    m_frame->setFallbackError(QStringLiteral("curve unavailable"));
    column->addWidget(m_frame, 1);

    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(style::FLUSH);
    v->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    m_symbolLabel = theme::plainLabel(QString());
    m_symbolLabel->setObjectName(QStringLiteral("curveSymbol"));
    theme::setRole(m_symbolLabel, "sym");
    applyFont(m_symbolLabel, style::TITLE);
    m_nameLabel = theme::plainLabel(QString());
    m_nameLabel->setObjectName(QStringLiteral("curveName"));
    m_nameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_nameLabel->setWordWrap(true); // a narrow panel wraps the name instead of widening
    m_badge = new ShapeBadge;
    head->addWidget(m_symbolLabel);
    head->addWidget(m_nameLabel, 1);
    head->addWidget(m_badge, 0, Qt::AlignVCenter);
    v->addLayout(head);
    v->addSpacing(8);

    // Takes the place of the strip, drawing and table when the curve has too few points; showCurve
    // switches between them.
    m_unavailable
        = theme::plainLabel(QStringLiteral("term structure unavailable for this contract"));
    theme::setRole(m_unavailable, "muted");
    v->addWidget(m_unavailable);

    StripStyle stripStyle;
    stripStyle.minColumnPx = 96;
    stripStyle.maxWidthPx = 560;
    stripStyle.labelPx = 9;
    stripStyle.valuePx = 13;
    m_strip = new Strip(stripStyle);
    v->addWidget(m_strip);
    v->addSpacing(8);
    m_drawing = new CurveDrawing;
    v->addWidget(m_drawing);
    v->addSpacing(2);

    m_table = new DataTable(MARKET_TABLE);
    m_table->setAccessibleName(QStringLiteral("futures curve"));
    m_table->setExportName(QStringLiteral("futures-curve"));
    m_table->setColumns({
        [] {
            Column c(QStringLiteral("CONTRACT"), Qt::AlignLeft, Tone::Text);
            c.stretch = true;
            return c;
        }(),
        Column(QStringLiteral("PRICE"), Qt::AlignRight, Tone::Text),
        Column(QStringLiteral("Δ FRONT"), Qt::AlignRight),
    });
    m_table->setRowsClickable(true);
    connect(m_table, &DataTable::rowClicked, this, [this](int row) {
        const QString command = m_commands.value(row);
        if (!command.isEmpty())
            emit commandRequested(command);
    });
    v->addWidget(m_table);
    m_frame->setContent(body);

    // The request holds its own copy of the symbol. Loading starts last, when every widget that
    // showCurve fills exists.
    m_frame->load<core::CommodityCurve>(
        [symbol = m_symbol](QObject* ctx, core::Callback<core::CommodityCurve> done) {
            core::fetchCommodityCurve(ctx, symbol, std::move(done));
        },
        [this](const core::CommodityCurve& curve) { showCurve(curve); });
}

// Fills the heading for any curve that was read, then shows either the notice or the strip,
// drawing and table.
void CommoditiesPanel::showCurve(const core::CommodityCurve& curve)
{
    m_symbolLabel->setText(curve.symbol);
    m_nameLabel->setText(curve.name + QStringLiteral(" futures · ") + curve.unit);
    const QString badge = curveBadge(curve);
    m_badge->setBadge(badge, curveBadgeColor(curve.shape));
    m_badge->setVisible(!badge.isEmpty());

    // A line needs two points. Visibility is set in both directions before the early return, so
    // the notice and the curve's parts are never switched on together.
    const bool drawable = curve.points.size() >= 2;
    m_unavailable->setVisible(!drawable);
    m_strip->setVisible(drawable);
    m_drawing->setVisible(drawable);
    m_table->setVisible(drawable);
    if (!drawable)
        return;
    m_strip->setCells(curveStrip(curve));
    QList<double> prices;
    for (const core::CurvePoint& p : curve.points)
        prices << p.price;
    m_drawing->setPoints(curveGeometry(prices));
    CommandRows rows = contractRows(curve);
    m_commands = rows.commands;
    m_table->setRows(rows.rows);
}

} // namespace verdanix::ui
