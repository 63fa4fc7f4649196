#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <utility>

namespace verdanix::chart {

/// Instants on the time scale are epoch seconds.
using Time = qint64;

/// The capacity for a container of `n` points that live updates append to: room for the bars
/// still to come, so that the first of them does not copy the whole history at once.
constexpr qsizetype withRoom(qsizetype n) { return n + n / 8 + 1024; }

/// Gives `list` a copy of its own with that room, unless it has them already. A list shared with
/// the caller would be copied at the first write anyway, and without the room.
template <class List> void makeRoom(List& list)
{
    if (!list.isDetached() || list.capacity() < list.size() + list.size() / 16 + 512)
        list.reserve(withRoom(list.size()));
}

struct Candle
{
    Time time = 0;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    double volume = 0;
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
    /// A dashed line across the plot at the last candle's close and a label with that price on
    /// the price axis, both in the colour of the last candle's direction.
    bool lastPrice = true;
};

/// The last price of a candles series as drawn.
struct LastPriceMark
{
    double price = 0;
    QColor color;
    QString label;
    /// The label is on the price axis: the price lies within the scale's range.
    bool labelShown = false;
    bool operator==(const LastPriceMark&) const = default;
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

/// What a histogram shows for a pixel column that holds several of its bars.
enum class ColumnValue {
    /// The highest bar, and the lowest as well where it lies below zero (an oscillator).
    Extremes,
    /// The bars' total, in the colour of the highest (volume: what the column's candle traded).
    Sum,
};

struct HistogramStyle
{
    QString scale;
    ColumnValue column = ColumnValue::Extremes;
};

struct PriceLineStyle
{
    QColor color;
    double width = 1;
    bool dashed = true;
};

using SeriesId = int;

/// How a candles series draws its bars: bodies with wicks, or OHLC bars (open tick left, close
/// tick right).
enum class CandleShape { Candles, Bars };

/// How the visible price scale maps prices: linearly, logarithmically, or linearly with labels
/// in percent of the first visible close.
enum class ScaleMode { Linear, Log, Percent };

enum class SeriesKind { Candles, Line, Histogram };

/// A value range (low, high); none where nothing is shown.
using ValueRange = std::optional<std::pair<double, double>>;

} // namespace verdanix::chart
