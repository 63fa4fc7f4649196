#pragma once

#include "chart/ChartWidget.h"
#include "chart/LegendLine.h"
#include "chart/PreparedSeries.h"
#include "components/functions/GpHead.h"
#include "components/functions/GpLegend.h"
#include "components/functions/GpStudies.h"
#include "lib/GatewayState.h"
#include "lib/Latest.h"
#include "lib/candles.h"
#include "lib/chartprefs.h"
#include "lib/records.h"
#include "lib/reports.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;

namespace verdanix::ui {

class Chips;
class Chip;
class PanelFrame;

/// One technical study of the price chart.
struct Study
{
    QString key; ///< "SMA", "EMA", "RSI", "MACD"
    QString label; ///< chip text
    QColor color;
};

/// The studies in chip order.
const QList<Study>& studies();

struct ScaleMargins
{
    double top = 0;
    double bottom = 0;
    bool operator==(const ScaleMargins&) const = default;
};

/// Price-scale margins for the enabled oscillators: the candles fill the top and each enabled
/// oscillator gets a band below; an oscillator that is off keeps its scale's margins (none).
struct StudyLayout
{
    ScaleMargins price;
    std::optional<ScaleMargins> rsi;
    std::optional<ScaleMargins> macd;
    bool operator==(const StudyLayout&) const = default;
};
StudyLayout studyLayout(bool rsi, bool macd);

/// Time-axis label of the price chart in local time: year, short month, day and short month,
/// "HH:mm", or the time of day with seconds.
QString gpTickLabel(chart::Time t, chart::TickWeight weight);
/// Crosshair time label: day, short month, 2-digit year, "HH:mm" (local time).
QString gpCrosshairLabel(chart::Time t);
/// Look shared by the price and comparison charts.
chart::ChartOptions chartOptions();

/// Candles of the bars stamped at or after `cutoffSecs` (epoch seconds), time floored to seconds.
QList<chart::Candle> candlesSince(const QList<core::Bar>& bars, qint64 cutoffSecs);

/// The price chart of one symbol (or none): history at the range plan's bar size, the four studies
/// and the symbol's live ticks folded into the forming candle. A range change reloads in place and
/// keeps the study toggles; answers of superseded loads are dropped.
class Chart final : public QWidget
{
    Q_OBJECT
public:
    /// The symbol's latest live quote, if any.
    using QuoteFn = std::function<std::optional<core::Quote>()>;

    /// `range` is resolved for the symbol by the range plan; `prefs` as stored with the panel.
    Chart(QString symbol, const QString& range, QuoteFn quote, core::ChartPrefs prefs = {},
        QWidget* parent = nullptr);

    /// Reloads history and studies when the resolved range differs from the current one.
    void setRange(const QString& range);
    /// Loads history and studies again for the same range, as after a failure.
    void reload();
    /// Folds the symbol's latest quote into the forming candle (call on every tick).
    void onQuote();
    void setStudy(const QString& key, bool on);
    /// Redraws the bars as `type`; the studies, the view and the scale stay.
    void setChartType(core::ChartType type);
    void setPriceScale(core::PriceScaleKind scale);
    const core::ChartPrefs& prefs() const { return m_prefs; }
    /// The volume pane: on by default where the symbol's bars carry volume.
    void setVolume(bool on);
    bool volumeShown() const;
    friend struct TestAccess;

    /// The terminal's own studies, after the four of the analytics service.
    void addLibraryStudy(const core::StudySpec& spec);
    void editLibraryStudy(int index, const core::StudySpec& spec);
    void removeLibraryStudy(int index);
    const LibraryStudies& library() const { return m_library; }
    /// The chip of library study `index`; its click opens a menu to edit or remove it.
    Chip* libraryChip(int index) const;
    /// Opens the menu of studies to add.
    Chip* addStudyChip() const;
    Chip* volumeChip() const;
    /// The legend over the plot's top left: the bar under the crosshair, else the newest.
    chart::LegendLine* legend() const { return m_legend; }
    /// Index in bars() of the bar the legend shows; none without bars.
    std::optional<int> legendBar() const;
    /// The visible studies' names, colours and values at bar `index` of bars().
    QList<LegendValue> studyValues(int index) const;

    /// The chart as shown, drawings and legend included, at `scale` device pixels per pixel (the
    /// screen's by default): the chart widget's size times that ratio.
    QImage renderImage(qreal scale = 0) const;
    bool saveImage(const QString& path, QString* error = nullptr) const;
    void copyImage() const;
    /// The bars and the visible studies' values as CSV.
    QString dataCsv() const;
    bool saveData(const QString& path, QString* error = nullptr) const;
    /// "BTC-USD-1D": the name files of this chart are offered under.
    QString exportName() const;
    /// The bars as loaded and folded from ticks, whatever the chart type draws.
    const QList<core::Candle>& bars() const { return m_raw; }
    /// The series that draws the bars now: candles (also OHLC and Heikin-Ashi), line or area.
    chart::SeriesId priceSeries() const;

    const QString& symbol() const { return m_symbol; }
    const QString& range() const { return m_range; }
    bool studyEnabled(const QString& key) const { return m_enabled.contains(key); }
    chart::ChartWidget* chartWidget() const { return m_chart; }
    chart::SeriesId candleSeries() const { return m_candles; }
    /// Series of a study: "SMA", "EMA", "RSI", "MACD" (the line), "MACD_SIGNAL", "MACD_HIST".
    chart::SeriesId studySeries(const QString& key) const { return m_study.value(key); }
    Chip* studyChip(const QString& key) const;
    /// The failures of the newest history and studies loads, joined; "" when both loaded.
    QString loadError() const;
    /// The no-symbol hint, or null with a symbol.
    QLabel* hint() const { return m_hint; }
    const std::optional<core::Candle>& forming() const { return m_live.forming(); }

signals:
    /// The newest loads failed or recovered: loadError() changed.
    void loadErrorChanged(const QString& error);
    /// The user changed what is stored with the panel: type, scale, studies or volume.
    void prefsChanged(const core::ChartPrefs& prefs);

private:
    /// What the studies series show, cut to the window.
    struct StudyData
    {
        QList<chart::LinePoint> sma, ema, rsi, macd, signal;
        QList<chart::HistogramPoint> hist;
    };
    /// The newest history load's bars.
    enum class Bars { Pending, Loaded, Failed };
    /// A bars answer as the chart draws it, made on the worker that decoded it: the bars since
    /// the window's start, the series of the chart type and the library's studies as they were
    /// when the load was sent.
    struct Prepared
    {
        qint64 cutoff = 0;
        core::ChartType type = core::ChartType::Candles;
        QList<core::Candle> raw;
        QList<core::Candle> ha;
        /// The price series, the volume and then the library's studies, indexed for the chart.
        chart::PreparedChart chart;
        /// How many of the chart's series are the price's and the volume's.
        size_t barSeries = 0;
        LibraryStudies::Prepared studies;
    };
    /// The chart series an answer is prepared for, as they were when it was asked for.
    struct SeriesIds
    {
        chart::SeriesId price = 0;
        chart::SeriesId volume = 0;
        std::vector<LibraryStudies::Ids> studies;
    };
    static Prepared prepare(QList<core::Candle> raw, qint64 cutoff, core::ChartType type,
        const QList<core::StudySpec>& studies, SeriesIds ids);

    void setErrors(const QString& history, const QString& studies);
    /// Hands all bars to the series of the chart type.
    void drawBars();
    /// Shows an answer prepared for the chart type shown: the chart moves its series in, and
    /// the studies take their values when they are still those it was made for.
    void adoptBars(Prepared& ready);
    /// Folds a candle of the live aggregation into the bars and draws the last one.
    void foldCandle(const core::Candle& candle);
    chart::HistogramPoint volumeBar(int index) const;
    void drawVolume();
    /// The studies row: the service studies, VOL, the library's studies and "+ STUDY".
    void showStudyChips();
    void onStudyChip(const QString& key);
    void updateLegend();
    /// The menu of a library study's chip: edit its parameters, or remove it.
    void openStudyMenu(int index);
    void loadHistory();
    void loadTech();
    void applyStudies();
    void drawStudies(const StudyData& data);
    void clearStudies();

    QString m_symbol;
    QString m_range;
    QuoteFn m_quote;
    chart::ChartWidget* m_chart;
    chart::SeriesId m_candles = 0;
    chart::SeriesId m_line = 0;
    chart::SeriesId m_area = 0;
    chart::SeriesId m_volume = 0;
    QMenu* m_addMenu = nullptr;
    chart::LegendLine* m_legend = nullptr;
    /// The chart and what lies over it: what an image of the chart shows.
    QWidget* m_body = nullptr;
    /// The studies row as last laid out: key, label and colour of each chip.
    QStringList m_chipRow;
    core::ChartPrefs m_prefs;
    QList<core::Candle> m_raw;
    /// Heikin-Ashi bars of m_raw while that type shows.
    QList<core::Candle> m_ha;
    QHash<QString, chart::SeriesId> m_study;
    Chips* m_studyChips = nullptr;
    QString m_historyError;
    QString m_studiesError;
    QLabel* m_hint = nullptr;
    QSet<QString> m_enabled { QStringLiteral("SMA"), QStringLiteral("EMA") };
    core::LiveCandles m_live;
    core::Latest m_history;
    core::Latest m_studies;
    Bars m_bars = Bars::Pending;
    /// Studies that answered before the bars of their load: drawn with those bars.
    std::optional<StudyData> m_pendingStudies;
    LibraryStudies m_library;
};

/// A GP panel: head and chart of one symbol ("" for none), reading the symbol's quotes from
/// `state`. A failed load empties the chart and shows its error above it; the chart loads again
/// when the gateway signs in again, the services being likely back. A chip click asks for its
/// range with rangeRequested(); the owner applies it (the workspace updates the panel's
/// parameters, which calls setRange).
class GpPanel final : public QWidget
{
    Q_OBJECT
public:
    GpPanel(const core::GatewayState& state, QString symbol, const QString& range,
        core::ChartPrefs prefs = {}, QWidget* parent = nullptr);

    /// In-place range update (command or chip): same chart, study toggles kept.
    void setRange(const QString& range);
    const QString& range() const { return m_range; }
    GpHead* head() const { return m_head; }
    Chart* chart() const { return m_chart; }
    /// Holds the chart; shows a failed load above it.
    PanelFrame* frame() const { return m_frame; }

signals:
    /// The user asked for `range` (a chip click); nothing changes until setRange().
    void rangeRequested(const QString& range);
    /// The chart's stored fields changed; the owner stores them with the panel.
    void prefsChanged(const core::ChartPrefs& prefs);

private:
    QString m_symbol;
    QString m_range;
    GpHead* m_head;
    PanelFrame* m_frame;
    Chart* m_chart;
};

} // namespace verdanix::ui
