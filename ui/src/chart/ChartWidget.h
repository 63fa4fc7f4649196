#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class QCustomPlot;
class QCPAxis;
class QCPBars;
class QCPFinancial;
class QCPGraph;
class QCPItemLine;
class QCPItemStraightLine;
class QCPItemText;
class QCPItemTracer;
class QCPLayer;
class QMouseEvent;

namespace verdanix::chart {

/// Instants on the time scale are epoch seconds.
using Time = qint64;

struct Candle
{
    Time time = 0;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    bool operator==(const Candle&) const = default;
};

struct LinePoint
{
    Time time = 0;
    double value = 0;
    bool operator==(const LinePoint&) const = default;
};

struct HistogramPoint
{
    Time time = 0;
    double value = 0;
    QColor color;
    bool operator==(const HistogramPoint&) const = default;
};

/// How far a point of the time scale stands from the one before it, in local time: the largest
/// calendar unit that changed. Tick labels go to the heaviest points first.
enum class TickWeight : quint8 { Second, Minute, Hour, Day, Month, Year };

/// Weights of ascending times; the first point counts as a new day.
QVector<TickWeight> tickWeights(const QVector<Time>& times);

/// The labelled indices of `weights` within [first, last]: heaviest first, every label at least
/// `minGap` indices from the others; returned in ascending order.
QVector<int> pickTicks(const QVector<TickWeight>& weights, int first, int last, int minGap);

/// Options fixed when the chart is created.
struct ChartOptions
{
    QColor background;
    QColor text;
    QColor grid;
    QColor border;
    QColor crosshair;
    QColor labelBackground;
    QColor labelText;
    QFont font;
    /// Time-axis label of a point of the given weight (local time). Empty: a plain default.
    std::function<QString(Time, TickWeight)> tickLabel;
    /// Crosshair time label. Empty: day, short month, 2-digit year and time of day.
    std::function<QString(Time)> crosshairTimeLabel;
    /// Price label of the axes and the crosshair. Empty: two decimals.
    std::function<QString(double)> priceLabel;
};

struct CandleStyle
{
    QColor up;
    QColor down;
};

/// A line or histogram lives on the price scale named `scale`; "" is the visible right-hand price
/// scale, any other name an overlay scale that is hidden and always autoscaled.
struct LineStyle
{
    QColor color;
    double width = 1;
    QString scale;
    /// Fixed autoscale range (low, high) instead of the data's.
    std::optional<std::pair<double, double>> autoscaleRange;
    /// Draw a dot where the crosshair crosses the line.
    bool crosshairMarker = false;
};

struct HistogramStyle
{
    QString scale;
};

struct PriceLineStyle
{
    QColor color;
    double width = 1;
    bool dashed = true;
};

using SeriesId = int;

/// A financial chart over QCustomPlot. Series share one logical time scale: the union of their
/// times, equally spaced by index, so closed hours and weekends leave no gaps. Price scales are
/// fitted to the visible range with per-scale top/bottom margins. Wheel zooms and dragging pans the
/// time axis; the crosshair follows the pointer with time and price labels.
///
/// All redraws are queued (coalesced to one per event-loop turn), except two cheap paths that
/// repaint a single buffered layer: the last candle of a series while the price scale does not have
/// to move, and the crosshair. GUI thread only.
class ChartWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit ChartWidget(ChartOptions options, QWidget* parent = nullptr);
    ~ChartWidget() override;

    SeriesId addCandles(const CandleStyle& style);
    SeriesId addLine(const LineStyle& style);
    SeriesId addHistogram(const HistogramStyle& style);
    /// A horizontal line at `price` on the series' scale, shown and hidden with the series; it does
    /// not take part in autoscaling and carries no label.
    void addPriceLine(SeriesId series, double price, const PriceLineStyle& style);
    void removeSeries(SeriesId series);

    /// Replace a series' data; times must be ascending.
    void setCandles(SeriesId series, QList<Candle> candles);
    void setLine(SeriesId series, QList<LinePoint> points);
    void setHistogram(SeriesId series, QList<HistogramPoint> points);

    /// Replace the last point when the time is equal, append when it is later. An earlier time is
    /// ignored (callers never send one).
    void updateCandle(SeriesId series, const Candle& candle);
    void updateLine(SeriesId series, const LinePoint& point);

    void setSeriesVisible(SeriesId series, bool visible);
    /// Margins of a price scale as fractions of the plot height, top + bottom < 1.
    void setScaleMargins(const QString& scale, double top, double bottom);
    /// Shows every point of the time scale.
    void fitContent();

    // What is shown, for views and tests.
    QList<SeriesId> seriesIds() const;
    bool isSeriesVisible(SeriesId series) const;
    QList<Candle> candles(SeriesId series) const;
    QList<LinePoint> line(SeriesId series) const;
    QList<HistogramPoint> histogram(SeriesId series) const;
    /// The last candle as handed to the plot (what the next paint draws).
    std::optional<Candle> plottedLastCandle(SeriesId series) const;
    std::pair<double, double> scaleMargins(const QString& scale) const;
    /// The value range a scale shows, (low, high).
    std::pair<double, double> scaleRange(const QString& scale) const;
    const QVector<Time>& times() const { return m_times; }
    /// Visible logical index range (first − 0.5 … last + 0.5 after fitContent).
    std::pair<double, double> visibleRange() const;
    /// Labels currently on the time axis.
    QStringList timeLabels() const;
    QString priceLabel(double value) const;
    /// The crosshair's time and price labels; none while it is hidden.
    std::optional<std::pair<QString, QString>> crosshairLabels() const;
    /// Lines whose crosshair marker is showing.
    int crosshairMarkers() const;
    QCustomPlot* plot() const;
    /// Full replots and single-layer repaints done so far.
    int fullReplots() const { return m_fullReplots; }
    int layerRepaints() const { return m_layerRepaints; }

private:
    struct Series;
    struct Scale;
    class Plot;

    Series* find(SeriesId id);
    const Series* find(SeriesId id) const;
    Scale& scale(const QString& name);
    void retime();
    void fill(Series& s);
    int indexOf(Time t) const;
    /// Makes `t` a point of the time scale; returns false when the whole scale had to be rebuilt.
    bool appendTime(Time t);
    void autoscale();
    /// Value extent of the visible data on a scale, without the candles' last bars.
    std::optional<std::pair<double, double>> extent(const QString& scaleName) const;
    std::optional<std::pair<double, double>> tipExtent(const QString& scaleName) const;
    /// Refits a scale after a last-bar change from its cached extent; true when it moved.
    bool rescaleForTip(Scale& sc);
    void applyRange(Scale& sc, double lo, double hi);
    void queueReplot();
    void repaintLayer(QCPLayer* layer);
    void onMouseMove(QMouseEvent* event);
    void hideCrosshair();
    bool eventFilter(QObject* watched, QEvent* event) override;

    ChartOptions m_options;
    Plot* m_plot;
    QCPLayer* m_liveLayer = nullptr;
    QCPLayer* m_crossLayer = nullptr;
    std::map<SeriesId, std::unique_ptr<Series>> m_series;
    QHash<QString, Scale*> m_scales;
    std::vector<std::unique_ptr<Scale>> m_scaleStore;
    SeriesId m_nextId = 1;
    QVector<Time> m_times;
    QVector<TickWeight> m_weights;
    QCPItemLine* m_crossV = nullptr;
    QCPItemLine* m_crossH = nullptr;
    QCPItemText* m_crossTime = nullptr;
    QCPItemText* m_crossPrice = nullptr;
    bool m_painted = false;
    bool m_replotQueued = false;
    int m_fullReplots = 0;
    int m_layerRepaints = 0;
};

} // namespace verdanix::chart
