#pragma once

#include "chart/LegendLine.h"
#include "lib/candles.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace verdanix::ui {

/// A study's value at the legend's bar, as the legend shows it.
struct LegendValue
{
    QString name;
    QColor color;
    std::optional<double> value;
};

/// The legend of a price chart for one bar: "O … H … L … C …", the volume when the symbol has
/// any, the change against the previous close in the up or down colour ("+12.30 (+0.45%)"), then
/// each visible study's name and value in its colour ("—" where it is not defined). Without a
/// previous bar there is no change.
QList<chart::LegendSegment> legendLine(const core::Candle& bar,
    const std::optional<double>& previousClose, bool withVolume, const QList<LegendValue>& studies);

} // namespace verdanix::ui
