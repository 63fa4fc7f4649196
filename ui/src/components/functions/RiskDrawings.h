#pragma once

#include "lib/reports.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

namespace verdanix::ui {

/// The widths of the split bar's two segments in a bar `widthPx` wide: systematic and specific in
/// the ratio r2 : max(1 − r2, 0), 1 px apart; a share of zero takes no room (nor the gap).
struct SplitWidths
{
    double systematic = 0;
    double specific = 0;
    bool operator==(const SplitWidths&) const = default;
};
SplitWidths splitWidths(double r2, double widthPx);

/// A share in whole percent as the legend rounds it (halves up): 0.255 → 26, −0.005 → 0.
qint64 wholePercent(double fraction);

/// The split legend's two entries: "systematic 25% · 5.00%", "specific 75% · 8.66%".
QStringList splitLegend(const core::RiskReport& report);

/// Where a factor's bar lies in its track: its beta (0 when none) over ±1.5 fills half the track
/// from the centre line, right for a beta at or above zero, left below; inset 2 px top and bottom.
QRectF factorBarRect(const QRectF& track, std::optional<double> beta);

/// Width of a mini bar of `pct` percent of `fullPx` (none counts as 0), capped at 100 % above and
/// at least 1 px.
double miniBarWidth(std::optional<double> pct, double fullPx);

/// The systematic/specific split: a 12 px bar (blue, then grey) over its legend, each entry led
/// by an 8 px square of its segment's colour; the entries wrap when narrow. At most 560 px wide.
class RiskSplit final : public QWidget
{
    Q_OBJECT
public:
    explicit RiskSplit(QWidget* parent = nullptr);
    void setSplit(double r2, const QStringList& legend);

    QRectF systematicRect() const;
    QRectF specificRect() const;
    const QStringList& legend() const { return m_legend; }
    /// The legend's coloured squares, in entry order; an entry that does not fit beside the
    /// one before it starts a line of its own.
    QList<QRectF> legendSquares() const;
    /// Where each legend entry's text is drawn.
    QList<QRectF> legendTextRects() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int legendTop() const;
    QList<QRectF> legendSquaresAt(int width) const;

    double m_r2 = 0;
    QStringList m_legend;
};

/// The factor exposures: per factor its name and proxy (132 px), a track with a centre line and
/// the beta's bar, and the beta (44 px, right-aligned); rows 2 px apart, parts 10 px apart.
class FactorBars final : public QWidget
{
    Q_OBJECT
public:
    explicit FactorBars(QWidget* parent = nullptr);
    void setFactors(const QList<core::FactorExposure>& factors);
    const QList<core::FactorExposure>& factors() const { return m_factors; }

    QRectF trackRect(int row) const;
    QRectF barRect(int row) const;
    QColor barColor(int row) const;
    QRectF betaRect(int row) const;
    QString betaText(int row) const;
    QColor betaColor(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int rowHeight() const;

    QList<core::FactorExposure> m_factors;
};

/// A holding's weight (blue) over its risk share (amber): two 3 px bars 1 px apart, each as wide
/// as its percent of 90 px.
class MiniBars final : public QWidget
{
    Q_OBJECT
public:
    MiniBars(
        double weightPct, std::optional<double> riskPct, int leftPx, QWidget* parent = nullptr);

    QRectF weightRect() const;
    QRectF riskRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_weight;
    std::optional<double> m_risk;
    int m_left;
};

} // namespace verdanix::ui
