#pragma once

#include "chart/ChartWidget.h"
#include "lib/GatewayState.h"
#include "lib/Latest.h"
#include "lib/records.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace verdanix::ui {

class FlowLayout;
class Chip;
class Chips;
class PanelFrame;

/// Most symbols in a comparison basket.
inline constexpr int COMP_MAX = 8;

/// Line colours by the symbol's position in the basket (position modulo 8).
const QList<QColor>& compColors();

/// The first basket of a comparison: the symbol against SPY (duplicates removed), or without a
/// symbol the first eight of the watchlist, or SPY, QQQ, BTC-USD when that is empty.
QStringList seedBasket(const QString& symbol, const QStringList& watchlist);

/// Adds the trimmed, upper-cased `text` to the basket unless it is empty, already there or the
/// basket is full; returns whether it was added.
bool addToBasket(QStringList& basket, const QString& text);

/// One symbol of the comparison, rebased to percent from the first bar of the window.
struct CompLine
{
    QString sym;
    QColor color;
    QList<chart::LinePoint> points; ///< empty when fewer than two bars are in the window
    std::optional<double> ret; ///< the last point's value, percent
    QString error; ///< why the symbol's bars failed to load; "" when they loaded
};

/// The failed symbols of a load, "SYM: message" joined by " · "; "" when none failed.
QString compErrors(const QList<CompLine>& lines);

/// Rebases the bars stamped at or after `cutoffSecs`: (close / first close − 1) × 100.
CompLine rebase(
    const QString& sym, const QColor& color, const QList<core::Bar>& bars, double cutoffSecs);

/// Legend return: "—" without one, else "+" only above zero, one decimal, "%".
QString fmtReturn(std::optional<double> ret);
/// Price labels of the axis and crosshair: "+" at or above zero, one decimal, "%".
QString fmtCompPrice(double value);
/// Time-axis label: year, short month and 2-digit year, day and short month, or "HH:mm".
QString compTickLabel(chart::Time t, chart::TickWeight weight);

/// The comparison chart: a basket of up to eight symbols rebased to percent over one range,
/// reloaded whenever the basket or the range changes, and when the gateway signs in again while
/// some symbol failed to load. The range and the basket belong to the view: it reads the panel's
/// range once, when it is built.
class ComparePanel final : public QWidget
{
    Q_OBJECT
public:
    /// `symbol` "" seeds from the watchlist; `range` is the panel's raw range ("" means 1Y).
    ComparePanel(const core::GatewayState& state, const QString& symbol, const QString& range,
        QWidget* parent = nullptr);

    const QStringList& basket() const { return m_basket; }
    const QString& range() const { return m_range; }
    /// The lines of the newest answered load, in basket order.
    const QList<CompLine>& lines() const { return m_lines; }

    void setRange(const QString& range);
    /// Adds a symbol as the input's Enter does.
    void add(const QString& text);
    void remove(const QString& symbol);

    Chips* chips() const { return m_chips; }
    /// Log scale: the lines are drawn as levels of 100 (100 + percent) on a logarithmic scale,
    /// labelled in percent as before; equal ratios then span equal heights.
    void setLog(bool on);
    friend struct TestAccess;
    /// Holds the chart; shows the symbols whose bars failed above it.
    PanelFrame* frame() const { return m_frame; }
    QLineEdit* input() const { return m_input; }
    QWidget* legend() const { return m_legend; }
    QLabel* hint() const { return m_hint; }
    chart::ChartWidget* chartWidget() const { return m_chart; }

private:
    void load();
    void apply(QList<CompLine> lines);
    void rebuildLegend();

    QStringList m_basket;
    QString m_range;
    QList<CompLine> m_lines;
    core::Latest m_load;
    Chips* m_chips;
    Chip* m_logChip;
    bool m_log = false;
    PanelFrame* m_frame;
    QLineEdit* m_input;
    QWidget* m_legend;
    FlowLayout* m_legendRow;
    QLabel* m_hint;
    chart::ChartWidget* m_chart;
};

} // namespace verdanix::ui
