/*
 * Draws the risk view's three pictures: a split bar with a legend, a table of factor bars and a
 * pair of small bars for a holding. Free functions turn figures into widths and texts, the
 * widgets' geometry methods place them for the current size, and the paint events fill those
 * rectangles. Nothing is cached: geometry is worked out again from the stored values and the font
 * on each call. The setters of RiskSplit and FactorBars must refresh both layout and painting, as
 * new data can change the height.
 */
#include "components/functions/RiskDrawings.h"

#include "components/panel/ViewStyle.h"
#include "lib/format.h"
#include "theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace verdanix::ui {

namespace {

constexpr int BAR_H = 12;
constexpr int MAX_W = 560;
constexpr int LEGEND_GAP = 6; ///< between the bar and its legend
constexpr int SQUARE = 8;
constexpr int NAME_W = 132;
constexpr int BETA_W = 44;
constexpr int PART_GAP = 10;
constexpr int ROW_GAP = 2;
constexpr int TRACK_H = 11;
// Enters only the minimum width of FactorBars: 132 + 44 + 2 × 10 + 8 = 204 px.
constexpr int MIN_TRACK_W = 8;
constexpr int MINI_W = 90;
// Larger betas are drawn as a full half track; their printed number is not capped.
constexpr double MAX_BETA = 1.5;

QString betaNum(std::optional<double> beta) { return core::fmt::numFixed(beta, 2); }

} // namespace

SplitWidths splitWidths(double r2, double widthPx)
{
    // Shares are clamped at zero, so an r2 of 1.2 gives the systematic part the full width and an
    // r2 of −0.1 gives it to the specific part.
    const double systematic = std::max(r2, 0.0);
    const double idiosyncratic = std::max(1 - r2, 0.0);
    if (systematic + idiosyncratic <= 0)
        return {};
    if (systematic == 0)
        return { 0, widthPx };
    if (idiosyncratic == 0)
        return { widthPx, 0 };
    // The gap is taken off before sharing: r2 0.25 in 401 px leaves 400, split into 100 and 300. A
    // bar narrower than 1 px yields zero widths, not negative ones.
    const double room = std::max(widthPx - 1, 0.0);
    return { room * systematic / (systematic + idiosyncratic),
        room * idiosyncratic / (systematic + idiosyncratic) };
}

qint64 wholePercent(double fraction)
{
    // Halves round up, as the figures elsewhere are rounded for display; −0 reads 0.
    const qint64 v = qint64(std::floor(fraction * 100 + 0.5));
    return v == 0 ? 0 : v;
}

QStringList splitLegend(const core::RiskReport& r)
{
    // A missing r2 reads as 0% systematic and 100% specific. Both shares are rounded on their own,
    // so they may not add up to 100: 0.125 gives 13% and 88%.
    const double r2 = r.r2.value_or(0);
    const auto pct = [](std::optional<double> v) {
        return v ? core::fmt::numFixed(v, 2) + QLatin1Char('%') : core::fmt::DASH;
    };
    return {
        QStringLiteral("systematic %1% · %2").arg(wholePercent(r2)).arg(pct(r.systematicVolPct)),
        QStringLiteral("specific %1% · %2").arg(wholePercent(1 - r2)).arg(pct(r.specificVolPct)),
    };
}

QRectF factorBarRect(const QRectF& track, std::optional<double> beta)
{
    const double b = beta.value_or(0);
    // In a track 200 px wide, a beta of 0.75 gives 0.5 × 0.5 × 200 = 50 px, and 3 is capped at 100
    // px.
    const double length = std::min(std::fabs(b) / MAX_BETA, 1.0) * 0.5 * track.width();
    const double centre = track.left() + track.width() / 2;
    const double top = track.top() + 2;
    const double height = std::max(track.height() - 4, 0.0);
    if (b >= 0)
        return { centre, top, length, height };
    // The left edge moves out by the length, so a negative bar ends at the centre line: 50 to 100
    // in that same track.
    return { centre - length, top, length, height };
}

double miniBarWidth(std::optional<double> pct, double fullPx)
{
    // Of 90 px, 40 percent gives 36 and 150 percent is cut to 90.
    const double v = std::min(pct.value_or(0), 100.0);
    // A negative share still shows as the 1 px stub: the bar only ever grows to the right.
    return std::max(1.0, fullPx * v / 100);
}

RiskSplit::RiskSplit(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RiskSplit"));
    applyFont(this, style::HINT);
    setMaximumWidth(MAX_W);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The legend wraps, so the height depends on the width; this makes layouts ask heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RiskSplit::setSplit(double r2, const QStringList& legend)
{
    m_r2 = r2;
    m_legend = legend;
    // Another legend may need another number of lines, so the layout has to ask for the height
    // again; update alone would only repaint.
    updateGeometry();
    update();
}

int RiskSplit::legendTop() const { return BAR_H + LEGEND_GAP; }

QList<QRectF> RiskSplit::legendSquaresAt(int width) const
{
    // The entries flow: one that does not fit beside the last starts a line of its own.
    const QFontMetrics fm(font());
    QList<QRectF> out;
    double x = 0;
    // Centres the square on its text line; heightForWidth subtracts the same offset to get back to
    // the top of the line.
    double y = legendTop() + (fm.height() - SQUARE) / 2.0;
    for (const QString& entry : m_legend) {
        const double w = SQUARE + 6 + fm.horizontalAdvance(entry);
        // The test for x > 0 keeps an entry wider than the widget on its line instead of leaving
        // an empty line above it. With texts 150 px wide, the second entry starts at 180 and ends
        // at 344, so it wraps in a width of 300.
        if (x > 0 && x + w > width) {
            x = 0;
            y += fm.height() + 2;
        }
        out << QRectF(x, y, SQUARE, SQUARE);
        x += w + 16;
    }
    return out;
}

int RiskSplit::heightForWidth(int width) const
{
    const QList<QRectF> squares = legendSquaresAt(width);
    const QFontMetrics fm(font());
    // The last square tells where the last line starts, and one line height is added to it. At a
    // font height of 16, one line gives 18 + 16 = 34 px and two give 52. An empty legend still
    // reserves one line.
    const double lastTop
        = squares.isEmpty() ? legendTop() : squares.last().top() - (fm.height() - SQUARE) / 2.0;
    return int(std::ceil(lastTop)) + fm.height();
}

QSize RiskSplit::sizeHint() const { return { MAX_W, heightForWidth(MAX_W) }; }

// The minimum width of 0 lets the widget shrink freely, while the height follows the present width
// so that wrapped lines keep their room.
QSize RiskSplit::minimumSizeHint() const { return { 0, heightForWidth(width()) }; }

QRectF RiskSplit::systematicRect() const
{
    const SplitWidths w = splitWidths(m_r2, width());
    return { 0, 0, w.systematic, double(BAR_H) };
}

QRectF RiskSplit::specificRect() const
{
    const SplitWidths w = splitWidths(m_r2, width());
    // Anchored to the right edge, which leaves the 1 px gap between the two segments.
    return { width() - w.specific, 0, w.specific, double(BAR_H) };
}

QList<QRectF> RiskSplit::legendSquares() const { return legendSquaresAt(width()); }

QList<QRectF> RiskSplit::legendTextRects() const
{
    const QFontMetrics fm(font());
    QList<QRectF> out;
    const QList<QRectF> squares = legendSquares();
    // The 6 px offset and the centring are repeated in paintEvent and must be changed in both
    // places.
    for (qsizetype i = 0; i < squares.size(); ++i)
        out << QRectF(squares[i].right() + 6, squares[i].center().y() - fm.height() / 2.0,
            fm.horizontalAdvance(m_legend[i]), fm.height());
    return out;
}

void RiskSplit::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(systematicRect(), theme::BLUE);
    p.fillRect(specificRect(), theme::MUTED);
    const QList<QRectF> squares = legendSquares();
    const QColor colors[] = { theme::BLUE, theme::MUTED };
    const QFontMetrics fm(font());
    p.setFont(font());
    for (qsizetype i = 0; i < squares.size(); ++i) {
        // Any entry after the second would take the second colour rather than read past the array.
        p.fillRect(squares[i], colors[std::min<qsizetype>(i, 1)]);
        p.setPen(theme::MUTED);
        const double top = squares[i].center().y() - fm.height() / 2.0;
        // Drawing text at a point places its baseline there, hence the added ascent.
        p.drawText(QPointF(squares[i].right() + 6, top + fm.ascent()), m_legend[i]);
    }
}

FactorBars::FactorBars(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FactorBars"));
    applyFont(this, style::HINT);
    setMaximumWidth(MAX_W);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FactorBars::setFactors(const QList<core::FactorExposure>& factors)
{
    m_factors = factors;
    // The height follows the number of rows, so an empty list collapses the widget to nothing.
    setFixedHeight(sizeHint().height());
    update();
}

int FactorBars::rowHeight() const { return std::max(QFontMetrics(font()).height(), TRACK_H); }

QSize FactorBars::sizeHint() const
{
    const int n = int(m_factors.size());
    // There is one gap fewer than rows: three rows of 14 px take 42 + 4 = 46. Zero rows are
    // handled apart, as the formula would give −2.
    return { MAX_W, n == 0 ? 0 : n * rowHeight() + (n - 1) * ROW_GAP };
}

QSize FactorBars::minimumSizeHint() const
{
    // The track gives way first: the names and the betas keep their room.
    return { NAME_W + BETA_W + 2 * PART_GAP + MIN_TRACK_W, sizeHint().height() };
}

QRectF FactorBars::trackRect(int row) const
{
    const int top = row * (rowHeight() + ROW_GAP) + (rowHeight() - TRACK_H) / 2;
    const int left = NAME_W + PART_GAP;
    // A widget 560 px wide leaves 560 − 142 − 10 − 44 = 364 px for the track; one too narrow gets
    // 0, not a negative width.
    const int w = std::max(0, width() - left - PART_GAP - BETA_W);
    return QRect(left, top, w, TRACK_H);
}

QRectF FactorBars::barRect(int row) const
{
    // QList::value returns a default-constructed exposure for a row outside the list, so the row
    // getters do not fail on a bad index.
    return factorBarRect(trackRect(row), m_factors.value(row).beta);
}

QColor FactorBars::barColor(int row) const
{
    return m_factors.value(row).beta.value_or(0) >= 0 ? theme::GREEN : theme::DOWN;
}

QRectF FactorBars::betaRect(int row) const
{
    return { double(width() - BETA_W), double(row * (rowHeight() + ROW_GAP)), double(BETA_W),
        double(rowHeight()) };
}

QString FactorBars::betaText(int row) const { return betaNum(m_factors.value(row).beta); }

QColor FactorBars::betaColor(int row) const
{
    // Zero or no beta takes the neutral text colour here, unlike barColor, which returns green;
    // the bar then has no length, so that green does not show.
    const double b = m_factors.value(row).beta.value_or(0);
    return b > 0 ? theme::GREEN : b < 0 ? theme::DOWN : theme::TEXT;
}

void FactorBars::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFont nameFont = font();
    const QFont symbolFont = theme::font(style::CAPTION.px);
    const QFontMetrics nameMetrics(nameFont);
    for (int i = 0; i < m_factors.size(); ++i) {
        const core::FactorExposure& f = m_factors[i];
        const int top = i * (rowHeight() + ROW_GAP);
        const int baseline = top + (rowHeight() + nameMetrics.ascent() - nameMetrics.descent()) / 2;
        p.save();
        // A long name or symbol is cut at the column's edge instead of running into the track. The
        // surrounding save and restore keep the clip from applying to the track and beta.
        p.setClipRect(QRect(0, top, NAME_W, rowHeight()));
        p.setFont(nameFont);
        p.setPen(theme::TEXT);
        p.drawText(QPointF(0, baseline), f.factor);
        p.setFont(symbolFont);
        p.setPen(theme::META);
        p.drawText(QPointF(nameMetrics.horizontalAdvance(f.factor) + 6, baseline), f.symbol);
        p.restore();

        const QRectF track = trackRect(i);
        p.fillRect(track, theme::ROW);
        // Rounding down puts the centre line on a whole pixel, so it is not blurred across two.
        // The bar is painted afterwards and covers it where they overlap.
        p.fillRect(
            QRectF(std::floor(track.left() + track.width() / 2), track.top(), 1, track.height()),
            theme::GUIDE);
        p.fillRect(barRect(i), barColor(i));

        p.setFont(nameFont);
        p.setPen(betaColor(i));
        p.drawText(betaRect(i), Qt::AlignRight | Qt::AlignVCenter, betaText(i));
    }
}

MiniBars::MiniBars(double weightPct, std::optional<double> riskPct, int leftPx, QWidget* parent)
    : QWidget(parent)
    , m_weight(weightPct)
    , m_risk(riskPct)
    , m_left(leftPx)
{
    setObjectName(QStringLiteral("MiniBars"));
    // Mouse events pass through to whatever lies beneath the bars.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRectF MiniBars::weightRect() const
{
    // The pair is 3 + 1 + 3 = 7 px tall and centred as one: at a height of 24, the weight starts
    // at 8 and the risk at 12.
    const int top = (height() - 7) / 2;
    return { double(m_left), double(top), miniBarWidth(m_weight, MINI_W), 3 };
}

QRectF MiniBars::riskRect() const
{
    const int top = (height() - 7) / 2 + 4;
    // A holding without a risk share still shows the 1 px stub from miniBarWidth.
    return { double(m_left), double(top), miniBarWidth(m_risk, MINI_W), 3 };
}

void MiniBars::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(weightRect(), theme::BLUE);
    p.fillRect(riskRect(), theme::AMBER);
}

} // namespace verdanix::ui
