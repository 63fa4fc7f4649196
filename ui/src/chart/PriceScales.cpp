/*
 * Keeps one value axis per scale name and works out the range each shows. A full autoscale asks
 * the series store for a fixed range first, otherwise for the extent of the data in view, and
 * leaves the result in the scale. The tip rescale reuses that cached state, so it depends on an
 * earlier autoscale for the same key range.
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
    explicit PriceTicker(std::function<QString(double)> label)
        : m_label(std::move(label))
    {
        setTickCount(6);
    }

protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override { return m_label(tick); }

private:
    std::function<QString(double)> m_label;
};

} // namespace

PriceScales::PriceScales(QCustomPlot* plot, QCPAxis* main)
    : m_plot(plot)
{
    auto scale = std::make_unique<PriceScale>();
    scale->axis = main;
    m_byName.insert(QString(), scale.get());
    m_scales.push_back(std::move(scale));
}

PriceScale& PriceScales::scale(const QString& name)
{
    // The main axis was registered under the empty name by the constructor, so that name never
    // creates an overlay.
    if (PriceScale* s = m_byName.value(name))
        return *s;
    auto s = std::make_unique<PriceScale>();
    s->name = name;
    s->axis = m_plot->axisRect()->addAxis(QCPAxis::atRight);
    s->axis->setVisible(false);
    s->axis->grid()->setVisible(false);
    // The scale lives on the heap, so this reference and the pointer in the hash survive growth of
    // the vector.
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

void PriceScales::applyRange(PriceScale& sc, double lo, double hi)
{
    // Without the padding the span would be 0 and the margins would have no effect. A flat 200
    // becomes 199 to 201, a flat 0 becomes -0.5 to 0.5.
    if (hi - lo <= std::abs(hi) * 1e-9) {
        // A flat range is widened slightly so the line sits in the middle.
        const double pad = hi != 0 ? std::abs(hi) * 0.005 : 0.5;
        lo -= pad;
        hi += pad;
    }
    // Share of the height left for the data; the floor keeps the divisions below finite when the
    // margins add up to 1 or more. With both margins 0.1, data from 100 to 180 gives k = 0.8 and
    // an axis from 90 to 190.
    const double k = std::max(1.0 - sc.top - sc.bottom, 0.01);
    const double span = hi - lo;
    sc.axis->setRange(lo - span * sc.bottom / k, hi + span * sc.top / k);
}

void PriceScales::autoscale(const SeriesStore& series, const QCPRange& keys)
{
    for (const auto& owned : m_scales) {
        PriceScale& sc = *owned;
        ValueRange range = series.fixedRange(sc.name);
        sc.fixed = range.has_value();
        if (!sc.fixed) {
            sc.stable = series.extent(sc.name, keys);
            range = merged(sc.stable, series.tipExtent(sc.name, keys));
        }
        // With nothing in view the axis keeps its previous range.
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
    return sc.axis->range() != before;
}

QSharedPointer<QCPAxisTicker> makePriceTicker(std::function<QString(double)> label)
{
    return QSharedPointer<QCPAxisTicker>(new PriceTicker(std::move(label)));
}

} // namespace verdanix::chart
