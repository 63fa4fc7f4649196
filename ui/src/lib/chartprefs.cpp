/*
 * Translates a chart's saved settings between ChartPrefs and the JSON parameters of its panel.
 * Both directions use the same key functions, so a name is read back exactly as it was written.
 * Reading starts from the default settings and overwrites a field only when its stored value is
 * recognised. Writing emits all four keys, with null for a field left at its default.
 */
#include "lib/chartprefs.h"

#include "lib/rangeplan.h"

#include <QJsonArray>

namespace verdanix::core {

namespace {

const QString TYPE_KEY = QStringLiteral("chartType");
const QString SCALE_KEY = QStringLiteral("priceScale");
const QString STUDIES_KEY = QStringLiteral("studies");
const QString VOLUME_KEY = QStringLiteral("volume");

} // namespace

// fromParams searches this list, so a type added to the enum but not here would be written by
// toParams and then read back as the default.
const QList<ChartType>& chartTypes()
{
    static const QList<ChartType> list { ChartType::Candles, ChartType::Bars, ChartType::Line,
        ChartType::Area, ChartType::HeikinAshi };
    return list;
}

const QList<PriceScaleKind>& priceScales()
{
    static const QList<PriceScaleKind> list { PriceScaleKind::Linear, PriceScaleKind::Log,
        PriceScaleKind::Percent };
    return list;
}

QString chartTypeKey(ChartType type)
{
    switch (type) {
    case ChartType::Candles:
        return QStringLiteral("candles");
    case ChartType::Bars:
        return QStringLiteral("bars");
    case ChartType::Line:
        return QStringLiteral("line");
    case ChartType::Area:
        return QStringLiteral("area");
    case ChartType::HeikinAshi:
        return QStringLiteral("heikin-ashi");
    }
    return {};
}

QString chartTypeLabel(ChartType type)
{
    // Bars is the one type whose label is not its key in capitals.
    return type == ChartType::Bars ? QStringLiteral("OHLC") : chartTypeKey(type).toUpper();
}

QString priceScaleKey(PriceScaleKind scale)
{
    switch (scale) {
    case PriceScaleKind::Linear:
        return QStringLiteral("linear");
    case PriceScaleKind::Log:
        return QStringLiteral("log");
    case PriceScaleKind::Percent:
        return QStringLiteral("percent");
    }
    return {};
}

QString priceScaleLabel(PriceScaleKind scale)
{
    switch (scale) {
    case PriceScaleKind::Linear:
        return QStringLiteral("LIN");
    case PriceScaleKind::Log:
        return QStringLiteral("LOG");
    case PriceScaleKind::Percent:
        return QStringLiteral("%");
    }
    return {};
}

ChartPrefs ChartPrefs::fromParams(const QJsonObject& params)
{
    ChartPrefs p;
    // A missing or non-string value becomes an empty string, which matches no key, so p.type keeps
    // its default.
    const QString type = params.value(TYPE_KEY).toString();
    for (ChartType t : chartTypes())
        if (chartTypeKey(t) == type)
            p.type = t;
    const QString scale = params.value(SCALE_KEY).toString();
    for (PriceScaleKind s : priceScales())
        if (priceScaleKey(s) == scale)
            p.scale = s;
    // An entry this terminal cannot read is skipped, not the whole list.
    for (const QJsonValue& v : params.value(STUDIES_KEY).toArray())
        if (const std::optional<StudySpec> spec = StudySpec::parse(v.toString()))
            p.studies.append(*spec);
    // Only a real boolean counts: null or an absent key leaves the field without a value, which is
    // distinct from a stored false.
    if (params.value(VOLUME_KEY).isBool())
        p.volume = params.value(VOLUME_KEY).toBool();
    return p;
}

QJsonObject ChartPrefs::toParams() const
{
    QJsonObject out;
    out.insert(TYPE_KEY, type == ChartType::Candles ? QJsonValue() : chartTypeKey(type));
    out.insert(SCALE_KEY, scale == PriceScaleKind::Linear ? QJsonValue() : priceScaleKey(scale));
    QJsonArray list;
    for (const StudySpec& s : studies)
        list.append(s.key());
    out.insert(STUDIES_KEY, list.isEmpty() ? QJsonValue() : QJsonValue(list));
    // Tests whether a choice exists, not what it is: an explicit false is stored as false, and
    // only the lack of a choice becomes null.
    out.insert(VOLUME_KEY, volume ? QJsonValue(*volume) : QJsonValue());
    return out;
}

bool hasVolume(const QString& symbol) { return !isDailyOnly(symbol); }

} // namespace verdanix::core
