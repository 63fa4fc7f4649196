/*
 * Fetches a yield curve and shows it as a strip of headline figures, a line drawing and a tenor
 * table. The free functions turn a curve into cells, rows, points and labels without touching a
 * widget; the panel's constructor builds the widgets, then gives its frame a fetch and a callback
 * that fills them. Points and labels are kept in a fixed 560 × 150 view box, and the drawing maps
 * them to widget pixels itself, so a resize needs no new geometry.
 */
#include "components/functions/YieldCurvePanel.h"

#include "components/panel/Hint.h"
#include "components/panel/PanelFrame.h"
#include "components/panel/ViewStyle.h"
#include "lib/api.h"
#include "lib/format.h"
#include "theme.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace verdanix::ui {

namespace {

// The first two are view box units; MAX_W is widget pixels, so the drawing is enlarged by at most
// 620 ÷ 560.
constexpr double VIEW_W = 560;
constexpr double VIEW_H = 150;
constexpr int MAX_W = 620;

double oneDecimal(double v) { return std::round(v * 10) / 10; }

// A missing value keeps its unit and reads "— bps".
QString bpsWithUnit(std::optional<double> v) { return bpsText(v) + QStringLiteral(" bps"); }

} // namespace

QString bpsText(std::optional<double> value)
{
    if (!value)
        return core::fmt::DASH;
    return core::fmt::plusSign(value, 1) + core::fmt::fixed(value, 1);
}

QList<StripCell> ycStrip(const core::YieldCurve& curve)
{
    QString spread = bpsWithUnit(curve.spread2s10sBps);
    // Strictly below zero: a spread of exactly 0 is not marked, and a missing one is not tested.
    if (curve.spread2s10sBps && *curve.spread2s10sBps < 0)
        spread += QStringLiteral(" · INVERTED");
    return {
        stripCell(QStringLiteral("AS OF"), curve.date),
        stripCell(QStringLiteral("2s10s"), spread, signTone(curve.spread2s10sBps, Tone::White)),
        stripCell(QStringLiteral("3M10Y"), bpsWithUnit(curve.spread3m10yBps),
            signTone(curve.spread3m10yBps, Tone::White)),
        stripCell(QStringLiteral("SOURCE"), curve.source + QStringLiteral(" · daily par yields")),
    };
}

QList<TableRow> ycRows(const core::YieldCurve& curve)
{
    QList<TableRow> rows;
    for (const core::YieldPoint& p : curve.points) {
        TableRow row({
            Cell(p.tenor),
            Cell(core::fmt::pct(p.yieldPct)),
            Cell(bpsText(p.chg1dBps), signTone(p.chg1dBps)),
            Cell(bpsText(p.chg1mBps), signTone(p.chg1mBps)),
        });
        // Each tenor is a chartable symbol of its own.
        row.symbol = QStringLiteral("UST") + p.tenor;
        rows << row;
    }
    return rows;
}

QList<QPointF> ycGeometry(const QList<double>& yields)
{
    QList<QPointF> out;
    if (yields.isEmpty())
        return out;
    // Both iterators are dereferenced below, which is why an empty list has returned already.
    const auto [lo, hi] = std::minmax_element(yields.begin(), yields.end());
    // A flat curve would divide by zero; with span 1 each of its points lands at y = 128, the
    // bottom of the plot.
    const double span = *hi - *lo == 0 ? 1 : *hi - *lo;
    const qsizetype n = yields.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Three points get x = 28, 280 and 532. The max keeps a single point from dividing by zero
        // and puts it at 28.
        const double x = 28 + double(i) * (VIEW_W - 56) / double(std::max<qsizetype>(n - 1, 1));
        // View y grows downwards, so the share is turned over: yields 4.0, 4.5 and 5.0 give y =
        // 128, 71 and 14. The 14 above and 22 below leave room for the labels.
        const double y = 14 + (1 - (yields[i] - *lo) / span) * (VIEW_H - 14 - 22);
        out << QPointF(oneDecimal(x), oneDecimal(y));
    }
    return out;
}

QList<DrawingLabel> ycLabels(const core::YieldCurve& curve)
{
    QList<DrawingLabel> out;
    if (curve.points.isEmpty())
        return out;
    QList<double> yields;
    for (const core::YieldPoint& p : curve.points)
        yields << p.yieldPct;
    // The x positions come from the same function as the drawn points, so a tenor stays under its
    // dot; point i belongs to curve point i because one yield was added for each.
    const QList<QPointF> pts = ycGeometry(yields);
    for (qsizetype i = 0; i < pts.size(); ++i)
        out << DrawingLabel { curve.points[i].tenor, QPointF(pts[i].x(), 144), Qt::AlignHCenter };
    const auto [lo, hi] = std::minmax_element(yields.begin(), yields.end());
    out << DrawingLabel { core::fmt::pct(*hi), QPointF(28, 10), Qt::AlignLeft };
    out << DrawingLabel { core::fmt::pct(*lo) + QStringLiteral(" min"), QPointF(532, 10),
        Qt::AlignRight };
    return out;
}

YieldCurveDrawing::YieldCurveDrawing(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("YieldCurveDrawing"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void YieldCurveDrawing::setCurve(const QList<QPointF>& points, const QList<DrawingLabel>& labels)
{
    m_points = points;
    m_labels = labels;
    update();
}

// A width of 280 gives 75; 620 gives 166.07, so 167, and wider widgets get the same 167.
int YieldCurveDrawing::heightForWidth(int width) const
{
    // Rounded up: a height short of the ratio would make the height, not the width, set the scale.
    return int(std::ceil(std::min(width, MAX_W) * VIEW_H / VIEW_W));
}

QSize YieldCurveDrawing::sizeHint() const { return { MAX_W, heightForWidth(MAX_W) }; }

QRectF YieldCurveDrawing::viewRect() const
{
    // Scaled to the width (at most 620 px), the aspect ratio kept, centred both ways.
    const double scale = std::min(std::min(width(), MAX_W) / VIEW_W, height() / VIEW_H);
    // A widget of 1000 × 167 has scale 620 ÷ 560, as the height would allow slightly more; the box
    // is then 620 wide with 190 free on either side.
    const double w = VIEW_W * scale;
    const double h = VIEW_H * scale;
    return { (width() - w) / 2, (height() - h) / 2, w, h };
}

// Repeats the translation and scale that paintEvent gives the painter; change the two together, or
// these points no longer match the picture.
QList<QPointF> YieldCurveDrawing::drawnPoints() const
{
    const QRectF r = viewRect();
    const double s = r.width() / VIEW_W;
    QList<QPointF> out;
    for (const QPointF& p : m_points)
        out << QPointF(r.left() + p.x() * s, r.top() + p.y() * s);
    return out;
}

void YieldCurveDrawing::paintEvent(QPaintEvent*)
{
    if (m_points.isEmpty())
        return;
    const QRectF r = viewRect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // From here on coordinates are view box units, so line width, dot radius and font size scale
    // with the drawing. Both axes take the same factor, which keeps the dots round.
    p.translate(r.topLeft());
    p.scale(r.width() / VIEW_W, r.width() / VIEW_W);
    p.setPen(QPen(theme::AMBER, 1.5));
    p.setBrush(Qt::NoBrush);
    // A single point makes no line; only its dot below shows.
    p.drawPolyline(m_points.constData(), int(m_points.size()));
    // Without a pen the dots are pure fill; the line's pen would make them larger.
    p.setPen(Qt::NoPen);
    p.setBrush(theme::AMBER);
    for (const QPointF& pt : m_points)
        p.drawEllipse(pt, 2.5, 2.5);
    const QFont f = theme::font(style::CAPTION.px);
    // Measured at the unscaled font size, so the widths are in the same units as the label
    // positions.
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(theme::MUTED);
    // The text is drawn from its left baseline point, so centred and right-aligned labels are
    // first moved left by half or all of their width.
    for (const DrawingLabel& l : m_labels) {
        const double w = fm.horizontalAdvance(l.text);
        double x = l.at.x();
        if (l.align & Qt::AlignHCenter)
            x -= w / 2;
        else if (l.align & Qt::AlignRight)
            x -= w;
        p.drawText(QPointF(x, l.at.y()), l.text);
    }
}

// The child widgets start without a parent; adding them to the layouts below gives them one.
YieldCurvePanel::YieldCurvePanel(QWidget* parent)
    : QWidget(parent)
    , m_frame(new PanelFrame(QStringLiteral("loading the curve…")))
    , m_strip(new Strip)
    , m_drawing(new YieldCurveDrawing)
    , m_table(new DataTable)
    , m_hint(new Hint({
          hintText(QStringLiteral("Tenors are chartable symbols too — try ")),
          hintBold(QStringLiteral("UST10Y GP 1Y")),
          hintText(QStringLiteral(" or ")),
          hintBold(QStringLiteral("UST10Y STAT")),
          hintText(QStringLiteral(".")),
      }))
{
    setObjectName(QStringLiteral("YieldCurvePanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::FLUSH);
    column->addWidget(m_frame, 1);

    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(style::FLUSH);
    v->setSpacing(10);
    v->addWidget(m_strip);
    v->addWidget(m_drawing);
    m_table->setExportName(QStringLiteral("yield-curve"));
    m_table->setRowsClickable(true);
    // The columns must stay in the order in which ycRows builds its cells: tenor, yield, one-day
    // and one-month change.
    m_table->setColumns({
        symbolColumn(QStringLiteral("TENOR")),
        [] {
            Column c(QStringLiteral("YIELD"), Qt::AlignRight, Tone::White);
            c.bold = true;
            return c;
        }(),
        Column(QStringLiteral("Δ1D BPS"), Qt::AlignRight),
        Column(QStringLiteral("Δ1M BPS"), Qt::AlignRight),
    });
    v->addWidget(m_table);
    // Lifts any limit on the hint's width, so it can run as wide as the table.
    m_hint->setMaximumWidth(QWIDGETSIZE_MAX);
    v->addWidget(m_hint);
    m_frame->setContent(body);

    // Comes last because the second callback writes into the strip, drawing and table set up
    // above.
    m_frame->load<core::YieldCurve>(
        [](QObject* ctx, core::Callback<core::YieldCurve> done) {
            core::fetchYieldCurve(ctx, std::move(done));
        },
        [this](const core::YieldCurve& curve) {
            m_strip->setCells(ycStrip(curve));
            QList<double> yields;
            for (const core::YieldPoint& p : curve.points)
                yields << p.yieldPct;
            // Points and labels come from the same curve and go in with one call, so a repaint
            // never mixes two curves.
            m_drawing->setCurve(ycGeometry(yields), ycLabels(curve));
            m_table->setRows(ycRows(curve));
        });
}

} // namespace verdanix::ui
