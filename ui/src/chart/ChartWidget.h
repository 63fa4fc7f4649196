#pragma once

#include "chart/ChartTypes.h"
#include "chart/TimeScale.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QCustomPlot;
class QCPAxis;
class QCPLayer;
class QHideEvent;
class QMenu;
class QMouseEvent;
class QShowEvent;

namespace verdanix::chart {

class Crosshair;
class Panes;
class PriceScales;
class SeriesStore;
struct PreparedChart;
struct Series;

/// A financial chart over QCustomPlot. Series share one logical time scale: the union of their
/// times, equally spaced by index, so closed hours and weekends leave no gaps. Price scales are
/// fitted to the visible range with per-scale top/bottom margins. Wheel zooms and dragging pans the
/// time axis, never beyond the newest (or the oldest) point reaching the middle of the plot; a
/// double click fits the view again as the last fit asked. The crosshair follows the pointer with
/// time and price labels.
///
/// The widget is the front of four parts: the time scale and its ticker, the price scales and
/// their autoscale, the crosshair, and the series store. It orders their work and the redraws.
///
/// All redraws are queued (coalesced to one per event-loop turn), except two cheap paths that
/// repaint a single buffered layer: the last candle of a series while the price scale does not have
/// to move, and the crosshair. A chart out of sight (a hidden tab, a minimised window) holds no
/// paint buffers and does not redraw; it replots once when it is shown again. Calls naming an
/// unknown series, or a series of another kind, are programmer errors: they are logged and change
/// nothing. GUI thread only.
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

    /// Replace the data of every series at once with what `chart` made for them on a worker:
    /// its series take theirs and its time scale, and every other series is emptied. The view
    /// keeps showing the same times, as with a new time scale from setCandles(). Nothing is
    /// indexed here, so however long the series, this costs about what a replot does.
    void adopt(PreparedChart chart);

    /// Replace the last point when the time is equal, append when it is later. An earlier time is
    /// ignored (callers never send one).
    void updateCandle(SeriesId series, const Candle& candle);
    void updateLine(SeriesId series, const LinePoint& point);
    void updateHistogram(SeriesId series, const HistogramPoint& point);

    /// A pane under the price plot for the series on `scale`, with its own labelled scale and
    /// `title` at its top left; `weight` is its height against the price plot's 1. Declare it
    /// before adding series on that scale. It shows while any of its series is visible; the
    /// 1 px line above it is a sash that a drag moves.
    void addPane(const QString& scale, const QString& title, double weight = 0.25);
    void setPaneTitle(const QString& scale, const QString& title);
    void setPaneWeight(const QString& scale, double weight);
    /// The price plot ("") and the shown panes, top to bottom, with their bands in the plot
    /// (axis margins included).
    QList<std::pair<QString, QRect>> paneRects() const;

    void setSeriesVisible(SeriesId series, bool visible);
    /// Fills the area under a line in `color` (an area chart).
    void setLineFill(SeriesId series, const QColor& color);
    /// The price a candles series' last-price line marks; none for its last close. It is drawn
    /// with the series' next update: set it before updating the candle it belongs to.
    void setLastPrice(SeriesId series, std::optional<double> price);
    /// Bodies with wicks (the default) or OHLC bars for a candles series.
    void setCandleShape(SeriesId series, CandleShape shape);
    CandleShape candleShape(SeriesId series) const;
    /// Linear (the default), log or percent mapping of the visible price scale. Percent labels
    /// the axis, the last price and the crosshair relative to the first visible close.
    void setScaleMode(ScaleMode mode);
    ScaleMode scaleMode() const;
    /// The close percent labels are relative to; 0 outside percent mode or without data.
    double percentBase() const;
    /// Margins of a price scale as fractions of the plot height, top + bottom < 1.
    void setScaleMargins(const QString& scale, double top, double bottom);
    /// Shows every point of the time scale.
    void fitContent();
    /// Shows the points from the series' first to its last (every point when it has none).
    void fitSeries(SeriesId series);

    // What is shown, for views and tests.
    QList<SeriesId> seriesIds() const;
    bool isSeriesVisible(SeriesId series) const;
    QList<Candle> candles(SeriesId series) const;
    QList<LinePoint> line(SeriesId series) const;
    QList<HistogramPoint> histogram(SeriesId series) const;
    /// The last candle as handed to the plot (what the next paint draws).
    std::optional<Candle> plottedLastCandle(SeriesId series) const;
    /// The last-price line and label of a candles series; none when not drawn.
    std::optional<LastPriceMark> lastPriceMark(SeriesId series) const;
    std::pair<double, double> scaleMargins(const QString& scale) const;
    /// The value range a scale shows, (low, high).
    std::pair<double, double> scaleRange(const QString& scale) const;
    const QVector<Time>& times() const { return m_time.times(); }
    /// Visible logical index range (first − 0.5 … last + 0.5 after fitContent).
    std::pair<double, double> visibleRange() const;
    /// Labels currently on the time axis.
    QStringList timeLabels() const;
    QString priceLabel(double value) const;
    /// The crosshair's time and price labels; none while it is hidden.
    std::optional<std::pair<QString, QString>> crosshairLabels() const;
    /// Lines whose crosshair marker is showing.
    int crosshairMarkers() const;
    /// The time of the bar under the crosshair; none while it is hidden.
    std::optional<Time> crosshairTime() const;
    QCustomPlot* plot() const;
    /// What a screen reader calls the plot, which takes the focus for the chart's keys.
    void setChartName(const QString& name);
    /// The time axis that carries the labels: the lowest shown pane's, or the price plot's.
    QCPAxis* timeAxis() const;
    /// Full replots and single-layer repaints done so far.
    int fullReplots() const { return m_fullReplots; }
    /// A full replot is queued for the end of the turn.
    bool replotQueued() const { return m_replotQueued; }
    int layerRepaints() const { return m_layerRepaints; }
    /// Whether the plot holds paint buffers (it gives them back while out of sight).
    bool holdsPaintBuffers() const;
    /// Repaints one buffered layer of the plot on its own, or queues a full replot when its
    /// buffer is not ready (for overlays such as the drawings).
    void redrawLayer(QCPLayer* layer) { repaintLayer(layer); }
    /// The chart drawn into an image at `scale` device pixels per pixel (the screen's by
    /// default); the image carries that ratio.
    QImage renderImage(qreal scale = 0) const;

signals:
    /// The crosshair moved to another bar, or appeared or went.
    void crosshairTimeChanged();
    /// A context menu is about to open at `plotPos` (plot coordinates): receivers add their
    /// items to `menu`, in the order they connected. An empty menu does not open.
    void contextMenuAboutToShow(QMenu* menu, QPointF plotPos);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Plot;

    /// The series `id` when it exists and is of `kind` (any kind when none); otherwise the
    /// programmer error is logged and null returned.
    Series* expect(SeriesId id, std::optional<SeriesKind> kind, const char* operation);
    /// Rebuilds the time scale from every series and refills them all when it changed. The view
    /// keeps showing the same times: a series that gains or loses points elsewhere on the scale
    /// does not squeeze or shift what is on screen. Returns whether it did (every series filled).
    bool retime();
    void autoscale();
    /// The first close (or line value) on the visible price scale at or after the view's left
    /// edge; 0 without one.
    double firstVisibleClose() const;
    /// A price label as the visible scale's mode shows it.
    QString formatPrice(double value) const;
    /// Fits the view as the last fitContent() or fitSeries() asked.
    void refit();
    /// Moves the view back when its middle has left the time scale; returns whether it moved.
    bool keepContentInView();
    void queueReplot();
    /// Gives the plot's paint buffers back until the chart is shown again.
    void releaseBuffers();
    void repaintLayer(QCPLayer* layer);
    void onMouseMove(QMouseEvent* event);
    /// Shows the panes that have a visible series; returns whether the layout changed.
    bool updatePanes();
    bool eventFilter(QObject* watched, QEvent* event) override;

    ChartOptions m_options;
    /// The formatter the chart was created with; m_options.priceLabel wraps it with the mode.
    std::function<QString(double)> m_basePriceLabel;
    Plot* m_plot;
    QCPLayer* m_liveLayer = nullptr;
    QCPLayer* m_crossLayer = nullptr;
    TimeScale m_time;
    std::unique_ptr<PriceScales> m_scales;
    std::unique_ptr<SeriesStore> m_series;
    std::unique_ptr<Crosshair> m_crosshair;
    std::unique_ptr<Panes> m_panes;
    /// The sash being dragged: the index of the rect above it.
    std::optional<int> m_sash;
    /// The series the view was last fitted to; none for every point.
    std::optional<SeriesId> m_fitSeries;
    bool m_painted = false;
    bool m_replotQueued = false;
    /// Hidden after having been shown: a hidden tab or a minimised window.
    bool m_outOfSight = false;
    /// A redraw was asked for while out of sight; it is done when the chart is shown again.
    bool m_replotOnShow = false;
    int m_fullReplots = 0;
    int m_layerRepaints = 0;
};

} // namespace verdanix::chart
