#pragma once

#include "chart/ChartTypes.h"
#include "chart/Decimation.h"
#include "chart/TimeScale.h"

#include <qcustomplot.h>

#include <QList>
#include <QRgb>
#include <QVector>

#include <utility>
#include <vector>

namespace verdanix::chart {

/// A histogram's bars grouped by colour, every bar but the last (which the tip draws).
using ColourGroups = std::vector<std::pair<QRgb, QVector<QCPBarsData>>>;

/// A series' data with everything a chart derives from it for one time scale: each point's
/// index, the extremes pyramids and the plottables' data. Made on any thread from values alone,
/// so that a long answer reaches the GUI thread with nothing left to build but to be moved in.
struct PreparedSeries
{
    SeriesId id = 0;
    SeriesKind kind = SeriesKind::Line;
    QList<Candle> candles;
    QList<LinePoint> points;
    QList<HistogramPoint> bars;
    /// Whether `sums` were made: the series' columns show their bars' total.
    bool sumColumns = false;
    QVector<int> keys;
    ExtremeIndex highs { ExtremeIndex::Kind::Max };
    ExtremeIndex lows { ExtremeIndex::Kind::Min };
    std::vector<double> sums;
    /// Every candle but the last, as the body plottable takes them.
    QVector<QCPFinancialData> candleBody;
    /// Every point of a line.
    QVector<QCPGraphData> lineBody;
    ColourGroups colourGroups;
};

/// The series of a chart and the time scale their times make, ready to be moved into the chart.
struct PreparedChart
{
    TimeScale time;
    std::vector<PreparedSeries> series;
};

PreparedSeries preparedCandles(SeriesId id, QList<Candle> candles);
PreparedSeries preparedLine(SeriesId id, QList<LinePoint> points);
PreparedSeries preparedHistogram(SeriesId id, QList<HistogramPoint> bars, bool sumColumns = false);

/// The time scale of the series' times, and each series indexed on it. Pure: it runs on a worker.
PreparedChart prepareChart(std::vector<PreparedSeries> series);

/// Each point's index on the ascending `times` (every point must be one of them), the extremes of
/// its values (candles: highs and lows; lines and histograms: the values in both) and, with
/// `sumColumns`, the running totals of a histogram's bars.
void indexSeries(SeriesKind kind, const QList<Candle>& candles, const QList<LinePoint>& points,
    const QList<HistogramPoint>& bars, bool sumColumns, const QVector<Time>& times,
    QVector<int>& keys, ExtremeIndex& highs, ExtremeIndex& lows, std::vector<double>& sums);

/// Every bar but the last at its key, grouped by colour in the order the colours first appear.
ColourGroups colourGroups(const QList<HistogramPoint>& bars, const QVector<int>& keys);
/// Every candle but the last at its key.
QVector<QCPFinancialData> candleBody(const QList<Candle>& candles, const QVector<int>& keys);
/// The first `count` points at their keys.
QVector<QCPGraphData> lineBody(
    const QList<LinePoint>& points, const QVector<int>& keys, qsizetype count);

} // namespace verdanix::chart
