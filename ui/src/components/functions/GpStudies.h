#pragma once

#include "chart/ChartTypes.h"
#include "lib/candles.h"
#include "lib/studies.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace verdanix::chart {
class ChartWidget;
struct PreparedSeries;
} // namespace verdanix::chart

namespace verdanix::ui {

/// One output line of a study as the legend and the data export name it.
struct StudyColumn
{
    QString name; ///< "BB 20·2 upper", "RSI 14"
    QColor color;
    /// Index of the study (in chip order) and of its line.
    int study = 0;
    int line = 0;
};

/// The terminal's own studies on a price chart: each one's series (over the price, or in a pane
/// of its own for an oscillator), computed from the chart's bars and kept up with the forming
/// bar by recomputing that bar alone.
class LibraryStudies
{
public:
    explicit LibraryStudies(chart::ChartWidget* chart);

    const QList<core::StudySpec>& specs() const { return m_specs; }
    /// The chip colour of study `index`.
    QColor color(int index) const;
    /// Replaces every study (as restored with the panel).
    void setSpecs(const QList<core::StudySpec>& specs, const QList<core::Candle>& bars);
    void add(const core::StudySpec& spec, const QList<core::Candle>& bars);
    void replace(int index, const core::StudySpec& spec, const QList<core::Candle>& bars);
    void remove(int index);

    /// Computes every study over `bars` and hands the series to the chart.
    void setBars(const QList<core::Candle>& bars);

    /// The chart series of one study: its lines, and its histogram (0 for none).
    struct Ids
    {
        QList<chart::SeriesId> lines;
        chart::SeriesId hist = 0;
        bool operator==(const Ids&) const = default;
    };
    /// Every study's series, in chip order.
    std::vector<Ids> seriesIds() const;

    /// The values and chart points of studies over some bars, computed away from the chart.
    struct Prepared
    {
        struct Study
        {
            core::StudySeries out;
            QList<QList<chart::LinePoint>> lines;
            QList<chart::HistogramPoint> hist;
        };
        QList<core::StudySpec> specs;
        std::vector<Study> studies;
        /// The chart series the studies' points went to (chartSeries()); empty while the
        /// points are still here.
        std::vector<Ids> ids;
    };
    /// Computes `specs` over `bars`; pure, so it may run on any thread.
    static Prepared prepare(const QList<core::StudySpec>& specs, const QList<core::Candle>& bars);
    /// Moves the points of `prepared` into series for `ids` (seriesIds() when the bars were
    /// asked for) that a chart adopts with the bars; pure, so it may run on any thread.
    static void chartSeries(
        Prepared& prepared, std::vector<Ids> ids, std::vector<chart::PreparedSeries>& out);
    /// Whether the series chartSeries() made for `prepared` are still those of the studies.
    bool holds(const Prepared& prepared) const;
    /// Takes the values of studies whose points the chart adopted already (holds() is true).
    void adoptValues(Prepared prepared);
    /// The last bar of `bars` changed or one was appended: only that bar is recomputed.
    void updateLast(const QList<core::Candle>& bars);

    /// Every output line, in chip order.
    QList<StudyColumn> columns() const;
    /// Value of a column at bar `bar`; none where the study is not defined there.
    std::optional<double> value(const StudyColumn& column, int bar) const;
    /// The chart series of study `index` (lines, then a histogram for MACD).
    QList<chart::SeriesId> series(int index) const;
    /// The pane scale of study `index`; "" when it draws over the price.
    QString paneOf(int index) const;

private:
    struct Entry
    {
        core::StudySpec spec;
        QColor color;
        QString pane;
        QList<chart::SeriesId> lines;
        chart::SeriesId hist = 0;
        core::StudySeries out;
    };

    Entry make(const core::StudySpec& spec, const QColor& color);
    QColor nextColor();
    void drop(Entry& entry);
    void draw(Entry& entry, const QList<core::Candle>& bars);
    void show(Entry& entry, Prepared::Study study);
    void syncSpecs();

    chart::ChartWidget* m_chart;
    std::vector<Entry> m_entries;
    QList<core::StudySpec> m_specs;
    /// Panes are never reused: each new oscillator gets a fresh scale name.
    int m_nextPane = 1;
    int m_nextColor = 0;
};

/// Names of a study's output lines: "" for a single line, else "middle", "upper", "lower";
/// "%K", "%D"; "macd", "signal", "hist".
QStringList studyLineNames(core::StudyKind kind);

} // namespace verdanix::ui
