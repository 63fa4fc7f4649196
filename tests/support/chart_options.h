#pragma once

#include "chart/ChartTypes.h"

namespace verdanix::test {

/// Plain colours for a chart under test: what the adapter draws, not the theme's look.
inline chart::ChartOptions chartOptions()
{
    chart::ChartOptions o;
    o.background = Qt::black;
    o.text = Qt::gray;
    o.grid = Qt::darkGray;
    o.border = Qt::darkGray;
    o.crosshair = Qt::gray;
    o.labelBackground = Qt::darkGray;
    o.labelText = Qt::white;
    return o;
}

} // namespace verdanix::test
