#pragma once

#include "components/panel/DataTable.h"
#include "components/panel/Strip.h"
#include "lib/refdata.h"

#include <QLocale>
#include <QWidget>

#include <optional>

class QLabel;

namespace verdanix::ui {

class FlowLayout;
class PanelFrame;

/// A date in the viewer's locale: the day as a number, the short month name and a two-digit
/// year (en-US: "Jul 30, 25"); "—" for none.
QString evtsDate(std::optional<double> ms, const QLocale& locale = QLocale());
/// The distance of `ms` from `nowMs` in whole days: "today", "in 12d", "3d ago"; "" for none.
QString evtsDistance(std::optional<double> ms, qint64 nowMs);
/// Up for a key containing "buy" or "outperform", else Down for "sell" or "underperform", else
/// Plain (case-sensitive, in that order).
Tone ratingTone(const std::optional<QString>& recKey);
/// (target mean ÷ price − 1) × 100, when both are known and the price is not zero.
std::optional<double> targetUpside(const core::EventsReport& r);
/// The analyst count of the current rating period (0 without one).
double ratingTotal(const core::EventsReport& r);
/// Whether there is any analyst coverage to show: a rating, a mean target or counted ratings.
bool hasCoverage(const core::EventsReport& r);

/// One class of the rating distribution.
struct RatingClass
{
    QString label;
    double count = 0;
    QColor color;
    bool operator==(const RatingClass&) const = default;
};
/// The classes with a count above zero, strong buy to strong sell.
QList<RatingClass> ratingClasses(const core::EventsReport& r);
/// The x extents of the distribution bar's segments in `widthPx`: proportional to the counts,
/// 1 px apart.
QList<QPair<int, int>> ratingSegments(const QList<RatingClass>& classes, int widthPx);

/// The four cells of NEXT EVENTS.
QList<StripCell> nextEventCells(
    const core::EventsReport& r, qint64 nowMs, const QLocale& locale = QLocale());
/// The four cells of the analyst consensus.
QList<StripCell> consensusCells(const core::EventsReport& r);
/// The earnings table's rows, newest quarter first.
QList<TableRow> earningsRows(const core::EventsReport& r, const QLocale& locale = QLocale());

/// The distribution bar: one segment per rating class, coloured by class, with the count and
/// label as each segment's tooltip.
class RatingBar final : public QWidget
{
    Q_OBJECT
public:
    explicit RatingBar(QWidget* parent = nullptr);
    void setClasses(const QList<RatingClass>& classes);
    const QList<RatingClass>& classes() const { return m_classes; }
    /// The tooltip at a point: "7 Buy", or "" between segments.
    QString tipAt(int x) const;
    QSize sizeHint() const override { return { 696, 10 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QList<RatingClass> m_classes;
};

/// EVTS: a company's next earnings and dividend dates, the analyst consensus and the last
/// quarters' earnings against the estimates. Read once per symbol.
class EventsPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit EventsPanel(const QString& symbol, QWidget* parent = nullptr);

    PanelFrame* frame() const { return m_frame; }
    QLabel* symbolLabel() const { return m_symbol; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* priceLabel() const { return m_price; }
    friend struct TestAccess;
    QLabel* analysts() const { return m_analysts; }
    QWidget* legend() const { return m_legend; }
    DataTable* earnings() const { return m_earnings; }

private:
    void render(const core::EventsReport& r);

    PanelFrame* m_frame;
    QLabel* m_symbol;
    QLabel* m_name;
    QLabel* m_price;
    Strip* m_next;
    QLabel* m_analysts;
    QLabel* m_noCoverage;
    Strip* m_consensus;
    RatingBar* m_bar;
    QWidget* m_legend;
    FlowLayout* m_legendRow;
    QLabel* m_noEarnings;
    DataTable* m_earnings;
};

} // namespace verdanix::ui
