#pragma once

#include "lib/studies.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace verdanix::core {

/// How the price chart draws its bars.
enum class ChartType { Candles, Bars, Line, Area, HeikinAshi };
/// How the price chart's scale maps prices.
enum class PriceScaleKind { Linear, Log, Percent };

/// What a GP panel keeps of its chart in the panel's parameters, beside its range: all optional,
/// so a layout without them (or written by an older terminal) restores the default chart, and
/// values this terminal does not know read as the default.
struct ChartPrefs
{
    ChartType type = ChartType::Candles;
    PriceScaleKind scale = PriceScaleKind::Linear;
    /// The terminal's own studies, in chip order.
    QList<StudySpec> studies;
    /// Whether the volume pane shows; none for the symbol's default.
    std::optional<bool> volume;
    bool operator==(const ChartPrefs&) const = default;

    /// Reads the fields from a panel's parameters; other keys are ignored.
    static ChartPrefs fromParams(const QJsonObject& params);
    /// The fields as parameters to merge into the panel's; a default value is stored as null
    /// (removed), so an untouched chart adds nothing to the layout.
    QJsonObject toParams() const;
};

/// Stored and shown names: "candles", "bars", "line", "area", "heikin-ashi"; "linear", "log",
/// "percent".
QString chartTypeKey(ChartType type);
QString priceScaleKey(PriceScaleKind scale);
/// Labels of the head's menus: "CANDLES", "OHLC", "LINE", "AREA", "HEIKIN-ASHI"; "LIN", "LOG", "%".
QString chartTypeLabel(ChartType type);
QString priceScaleLabel(PriceScaleKind scale);
const QList<ChartType>& chartTypes();
const QList<PriceScaleKind>& priceScales();

/// Whether a symbol's bars carry volume: not FX fixings and Treasury yields.
bool hasVolume(const QString& symbol);

} // namespace verdanix::core
