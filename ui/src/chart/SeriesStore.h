#pragma once

#include "chart/ChartTypes.h"
#include "chart/Decimation.h"

#include <QList>
#include <QRgb>
#include <QVector>

#include <map>
#include <memory>
#include <vector>

class QCPAbstractPlottable;
class QCPBars;
class QCPFinancial;
class QCPGraph;
class QCPItemStraightLine;
class QCPItemText;
class QCPItemTracer;
class QCPLayer;
class QCPRange;
class QCustomPlot;

namespace verdanix::chart {

class PriceScales;
class TimeScale;
struct PreparedSeries;

/// One series of a chart: its data as handed in (times in epoch seconds) and the plottables that
/// draw it at the indices of the time scale.
struct Series
{
    using Kind = SeriesKind;
    Kind kind = Kind::Line;
    QString scale;
    bool visible = true;
    std::optional<std::pair<double, double>> fixedRange;
    QList<Candle> candles;
    QList<LinePoint> points;
    QList<HistogramPoint> bars;
    // Candles: every candle but the last in `body`, the last one in `tip` on the live layer, so
    // that the forming candle repaints without the rest.
    QCPFinancial* body = nullptr;
    QCPFinancial* tip = nullptr;
    QColor up;
    QColor down;
    // The last price, on the live layer with the last candle: null unless asked for.
    QCPItemStraightLine* lastLine = nullptr;
    QCPItemText* lastLabel = nullptr;
    /// The price the last-price line marks instead of the last candle's close (a derived
    /// candle such as Heikin-Ashi's is not a traded price).
    std::optional<double> lastPriceOverride;
    QCPGraph* graph = nullptr;
    // Lines without a crosshair marker draw their last segment in `tipGraph` on the live layer,
    // so that a forming value repaints without the rest; `graph` then ends one point earlier.
    QCPGraph* tipGraph = nullptr;
    // Histograms: one bar plottable per colour for every bar but the last, which is in
    // `tipBars` on the live layer.
    std::vector<std::pair<QRgb, QCPBars*>> colourBars;
    QCPBars* tipBars = nullptr;
    // The same bars as impulse lines, one graph per colour: when the bars are thinner than a
    // pixel these draw instead, since a graph thins its points to the pixels and bars do not.
    std::vector<std::pair<QRgb, QCPGraph*>> colourLines;
    bool dense = false;
    /// Histograms whose columns show their bars' total: `sums[i]` is the total of the first i
    /// bars, so that a column's total costs two reads.
    bool sumColumns = false;
    std::vector<double> sums;
    /// Each point's index on the time scale, and the extremes of its values (candles: highs and
    /// lows; lines and histograms: the values in both), so that a view with more points than
    /// pixels draws one aggregate per pixel column without reading every point.
    QVector<int> keys;
    ExtremeIndex highs { ExtremeIndex::Kind::Max };
    ExtremeIndex lows { ExtremeIndex::Kind::Min };
    /// The aggregates of the grid columns last drawn, kept while the view moves along them.
    ColumnCache columns;
    /// The aggregates in the body plottables are not those of the current data and view.
    bool stale = false;
    QList<QCPItemStraightLine*> priceLines;
    /// Dot where the crosshair crosses a line; null unless asked for.
    QCPItemTracer* marker = nullptr;

    QList<QCPAbstractPlottable*> plottables() const;
    /// Times of the first and the last point; none without data.
    std::optional<std::pair<Time, Time>> span() const;
};

const char* kindName(SeriesKind kind);

/// The series of a chart and their plottables. Creates and removes the plot's plottables and
/// items; hands the data to them at the indices of the time scale.
class SeriesStore
{
public:
    /// `options` gives the last-price labels their font, text colour and format; it must outlive
    /// the store.
    SeriesStore(QCustomPlot* plot, PriceScales& scales, const TimeScale& time,
        const ChartOptions& options, QCPLayer* bodyLayer, QCPLayer* liveLayer,
        QCPLayer* crosshairLayer);

    SeriesId addCandles(const CandleStyle& style);
    SeriesId addLine(const LineStyle& style);
    SeriesId addHistogram(const HistogramStyle& style);
    void addPriceLine(Series& series, double price, const PriceLineStyle& style);
    /// Returns whether the series existed.
    bool remove(SeriesId id);

    Series* find(SeriesId id);
    const Series* find(SeriesId id) const;
    const std::map<SeriesId, std::unique_ptr<Series>>& all() const { return m_series; }

    /// Every time of every series, ascending, each once: the points of the time scale.
    QVector<Time> unionOfTimes() const;
    /// Hands a series' data to its plottables at the current time scale's indices.
    void fill(Series& series);
    /// Hands a line's last segment to its tip graph alone (its last point changed).
    void fillLineTip(Series& series);
    /// Hands a histogram's last bar to its tip alone.
    void fillHistogramTip(Series& series);
    void fillAll();
    /// Takes a series' data with its index and plottable data made for the current time scale
    /// (prepareChart()), as fill() would have made them.
    void adopt(Series& series, PreparedSeries prepared);
    /// For a candles series whose last candle is new and last on the time scale: the former last
    /// candle joins the body and the new one becomes the tip, without handing the rest again.
    void appendCandle(Series& series);
    /// The same for a line or a histogram whose last point is new: the point before it joins the
    /// body, the rest stays.
    void appendLine(Series& series);
    void appendHistogram(Series& series);
    /// The last candle, line value or bar changed in place: its extremes follow, and a line
    /// without a tip graph redraws its last point.
    void replaceLast(Series& series);
    void setVisible(Series& series, bool visible);
    /// The view the plottables are filled for: `keys` of the time scale over `widthPx`. While
    /// more points than pixels are in view, every series hands its plottables one aggregate per
    /// pixel column of the view (candles their open, high, low and close; lines their first,
    /// extremes and last; histograms their highest and lowest bar, drawn as impulse lines), and
    /// every point otherwise. Returns whether the plottables were refilled.
    bool setView(const QCPRange& keys, double widthPx);
    /// Hands the series whose data or view changed since their last aggregates new ones; call
    /// before the plot draws.
    void refresh();
    /// Whether the plottables hold the aggregates of the view rather than every point.
    bool decimated() const { return m_dense; }
    /// Moves a candles series' last-price line and label to its last candle; the label shows
    /// only while that price is within the scale's range. Call after the data or the scale moved.
    void markLastPrice(Series& series);
    void markLastPrices();
    std::optional<LastPriceMark> lastPriceMark(const Series& series) const;

    /// Value range of the visible series on `scale` within the key range, without the candles'
    /// last bars; histograms include their base 0.
    ValueRange extent(const QString& scale, const QCPRange& keys) const;
    /// Value range of the candles' last bars on `scale` within the key range.
    ValueRange tipExtent(const QString& scale, const QCPRange& keys) const;
    /// The fixed autoscale range of a visible series on `scale`, if one has it.
    ValueRange fixedRange(const QString& scale) const;

private:
    /// Hands the body plottables of `series` every point, or the aggregates of a dense view;
    /// takes the points from `prepared` when given.
    void fillBody(Series& series, PreparedSeries* prepared = nullptr);
    /// Hands an indexed series' data to its plottables, made already in `prepared` when given.
    void place(Series& series, PreparedSeries* prepared);
    /// Hands the aggregates of the view to the body plottables of `series`.
    void decimate(Series& series);
    /// Antialiased lines while every point is drawn, plain ones while columns are.
    void smoothLine(Series& series) const;
    /// The bar and impulse plottables of a histogram's colour, made on first use.
    std::pair<QCPBars*, QCPGraph*> colourPlottables(Series& series, QRgb rgb);
    /// Rebuilds the keys and extremes of a series from its data.
    void index(Series& series);
    /// Adds the keys and extremes of a series' new last point.
    void indexLast(Series& series);

    QCustomPlot* m_plot;
    PriceScales& m_scales;
    const TimeScale& m_time;
    const ChartOptions& m_options;
    QCPLayer* m_bodyLayer;
    QCPLayer* m_liveLayer;
    QCPLayer* m_crosshairLayer;
    std::map<SeriesId, std::unique_ptr<Series>> m_series;
    SeriesId m_nextId = 1;
    double m_viewLower = 0;
    double m_viewUpper = 0;
    int m_viewWidth = 0;
    bool m_dense = false;
};

/// The wider of two ranges.
ValueRange merged(const ValueRange& a, const ValueRange& b);

} // namespace verdanix::chart
