/*
 * Fits a chart's price axes to the data on them and makes their ticks and labels. Scales live
 * behind unique_ptrs, so the raw pointers in the name lookup and the references handed out stay
 * good as more are added. autoscale asks a SeriesStore for the range of each scale, caches the
 * part without the last candles in `stable`, and applyRange adds the margins. rescaleForTip builds
 * on that cache, so it needs an earlier autoscale for the same keys. The ticker reads mode and
 * base through a pointer at each call, so it follows their changes without being rebuilt.
 */
#include "chart/PriceScales.h"

#include "chart/SeriesStore.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace verdanix::chart {

namespace {

class PriceTicker final : public QCPAxisTicker
{
public:
    PriceTicker(std::function<QString(double)> label, const PriceScales::View* view)
        : m_label(std::move(label))
        , m_view(view)
    {
        setTickCount(6);
    }

protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override { return m_label(tick); }

    QVector<double> createTickVector(double tickStep, const QCPRange& range) override
    {
        if (m_view && m_view->mode == ScaleMode::Percent && m_view->base > 0) {
            const double b = m_view->base;
            // Ticks are picked in percent and mapped back to prices: a base of 200 and prices from
            // 190 to 220 give -5 to 10 percent, and the tick at 5 percent lands on 200 * 1.05 =
            // 210. The step passed in was made for prices, so a new one is worked out for the
            // percent range.
            const QCPRange pr((range.lower / b - 1) * 100, (range.upper / b - 1) * 100);
            QVector<double> ticks = QCPAxisTicker::createTickVector(getTickStep(pr), pr);
            for (double& t : ticks)
                t = b * (1 + t / 100);
            return ticks;
        }
        if (m_view && m_view->mode == ScaleMode::Log && range.lower > 0) {
            // From 15 to 300 the steps give 20, 50, 100 and 200, which is enough to use. More than
            // eight ticks are thinned to the powers of ten.
            QVector<double> ticks = decadeTicks(range, { 1, 2, 5 });
            if (ticks.size() > 8)
                ticks = decadeTicks(range, { 1 });
            // A range within one or two steps of a decade reads better with plain steps.
            if (ticks.size() >= 3)
                return ticks;
        }
        return QCPAxisTicker::createTickVector(tickStep, range);
    }

private:
    static QVector<double> decadeTicks(const QCPRange& range, std::initializer_list<double> steps)
    {
        QVector<double> out;
        // Rounded outwards to take in decades the range covers only in part; the check on each
        // value drops what falls outside.
        const int first = int(std::floor(std::log10(range.lower)));
        const int last = int(std::ceil(std::log10(range.upper)));
        for (int e = first; e <= last && out.size() < 64; ++e)
            for (double m : steps) {
                const double v = m * std::pow(10.0, e);
                if (v >= range.lower && v <= range.upper)
                    out.append(v);
            }
        return out;
    }

    std::function<QString(double)> m_label;
    const PriceScales::View* m_view;
};

} // namespace

PriceScales::PriceScales(QCustomPlot* plot, QCPAxis* main)
    : m_plot(plot)
{
    auto scale = std::make_unique<PriceScale>();
    scale->axis = main;
    scale->keyAxis = plot->xAxis;
    // Registered under the empty name first, so that scale(QString()) finds the main axis and does
    // not create an overlay for it.
    m_byName.insert(QString(), scale.get());
    m_scales.push_back(std::move(scale));
}

PriceScale& PriceScales::scale(const QString& name)
{
    if (PriceScale* s = m_byName.value(name))
        return *s;
    auto s = std::make_unique<PriceScale>();
    s->name = name;
    s->axis = m_plot->axisRect()->addAxis(QCPAxis::atRight);
    s->keyAxis = m_plot->xAxis;
    // A hidden axis still maps its series' values to pixels; only its line, labels and grid stay
    // off the plot.
    s->axis->setVisible(false);
    s->axis->grid()->setVisible(false);
    PriceScale& ref = *s;
    m_byName.insert(name, s.get());
    m_scales.push_back(std::move(s));
    return ref;
}

// Must come before a series of that name is added, since scale(name) would otherwise create an
// overlay axis on the price plot and the series would be drawn there.
PriceScale& PriceScales::addPaneScale(const QString& name, QCPAxis* keyAxis, QCPAxis* axis)
{
    auto s = std::make_unique<PriceScale>();
    s->name = name;
    s->axis = axis;
    s->keyAxis = keyAxis;
    PriceScale& ref = *s;
    m_byName.insert(name, s.get());
    m_scales.push_back(std::move(s));
    return ref;
}

const PriceScale* PriceScales::find(const QString& name) const { return m_byName.value(name); }

void PriceScales::setMargins(const QString& name, double top, double bottom)
{
    PriceScale& sc = scale(name);
    sc.top = std::clamp(top, 0.0, 1.0);
    sc.bottom = std::clamp(bottom, 0.0, 1.0);
}

void PriceScales::setMode(ScaleMode mode)
{
    m_view.mode = mode;
    PriceScale& main = scale(QString());
    main.axis->setScaleType(mode == ScaleMode::Log ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
}

void PriceScales::applyRange(PriceScale& sc, double lo, double hi) const
{
    // Only the unnamed scale gets a logarithmic axis from setMode. A range that reaches zero or
    // below has no logarithm and takes the linear way.
    if (sc.name.isEmpty() && m_view.mode == ScaleMode::Log && lo > 0) {
        // Margins are fractions of the plot height, which a log axis spends on log distances.
        const double k = std::max(1.0 - sc.top - sc.bottom, 0.01);
        double l = std::log(lo);
        double h = std::log(hi);
        if (h - l < 1e-9) {
            l -= 0.005;
            h += 0.005;
        }
        const double span = h - l;
        sc.axis->setRange(std::exp(l - span * sc.bottom / k), std::exp(h + span * sc.top / k));
        return;
    }
    if (lo == 0 && hi == 0) {
        // Nothing but zeros (a day without trades in a volume pane): the scale starts at its
        // base, since a negative volume is no figure to show.
        hi = 1;
    } else if (hi - lo <= std::abs(hi) * 1e-9) {
        // A flat range is widened slightly so the line sits in the middle.
        const double pad = std::abs(hi) * 0.005;
        // A flat line at 200 gets 199 to 201 before the margins.
        lo -= pad;
        hi += pad;
    }
    // The data fills the share `k` of the height: 100 to 180 with margins of 0.1 makes k 0.8 and
    // the axis 90 to 190, a tenth free at each end. The floor of 0.01 keeps the divisor positive
    // when the margins add up to one or more.
    const double k = std::max(1.0 - sc.top - sc.bottom, 0.01);
    const double span = hi - lo;
    sc.axis->setRange(lo - span * sc.bottom / k, hi + span * sc.top / k);
}

void PriceScales::autoscale(const SeriesStore& series, const QCPRange& keys)
{
    for (const auto& owned : m_scales) {
        PriceScale& sc = *owned;
        ValueRange range = series.fixedRange(sc.name);
        // Kept for rescaleForTip, which leaves a scale with a fixed range alone.
        sc.fixed = range.has_value();
        if (!sc.fixed) {
            sc.stable = series.extent(sc.name, keys);
            range = merged(sc.stable, series.tipExtent(sc.name, keys));
        }
        // With nothing to show in view the axis keeps the range it had.
        if (range)
            applyRange(sc, range->first, range->second);
    }
}

bool PriceScales::rescaleForTip(PriceScale& sc, const SeriesStore& series, const QCPRange& keys)
{
    if (sc.fixed)
        return false;
    const ValueRange range = merged(sc.stable, series.tipExtent(sc.name, keys));
    if (!range)
        return false;
    const QCPRange before = sc.axis->range();
    applyRange(sc, range->first, range->second);
    // A last bar that stays within the cached extent leads to the same range as the last fit, so
    // the scale is reported as unmoved.
    return sc.axis->range() != before;
}

QSharedPointer<QCPAxisTicker> makePriceTicker(
    std::function<QString(double)> label, const PriceScales::View* view)
{
    return QSharedPointer<QCPAxisTicker>(new PriceTicker(std::move(label), view));
}

QString percentLabel(double percent)
{
    // No "-0.00%": a rounding of a tiny negative reads as zero.
    const double shown = std::abs(percent) < 0.005 ? 0 : percent;
    // A negative number brings its own sign, so only the plus is added: -1.5 reads "-1.50%", while
    // -0.003 becomes zero and reads "+0.00%".
    return (shown >= 0 ? QStringLiteral("+") : QString()) + QString::number(shown, 'f', 2)
        + QLatin1Char('%');
}

} // namespace verdanix::chart
