#include "lib/chartprefs.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace verdanix::core;

namespace {
ChartPrefs prefs(ChartType type, PriceScaleKind scale = PriceScaleKind::Linear,
    QList<StudySpec> studies = {}, std::optional<bool> volume = std::nullopt)
{
    ChartPrefs p;
    p.type = type;
    p.scale = scale;
    p.studies = std::move(studies);
    p.volume = volume;
    return p;
}

QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

struct ReadCase
{
    const char* name;
    const char* params;
    ChartPrefs expected;
};

// What a stored panel reads as: missing and unknown fields are the default chart, so layouts of
// older and newer terminals both restore.
TEST(ChartPrefs, ReadFromPanelParameters)
{
    const StudySpec bb { StudyKind::Bollinger, 20, 2 };
    const StudySpec stoch { StudyKind::Stochastic, 14, 3, 3 };
    const ReadCase cases[] = {
        { "a layout from before", R"({"fn":"GP","symbol":"AAPL","range":"1Y"})", {} },
        { "every field",
            R"({"fn":"GP","chartType":"heikin-ashi","priceScale":"log",
                "studies":["BB:20:2","STOCH:14:3:3"],"volume":false})",
            prefs(ChartType::HeikinAshi, PriceScaleKind::Log, { bb, stoch }, false) },
        { "values of a newer terminal", R"({"chartType":"renko","priceScale":"inverted"})", {} },
        { "wrong types", R"({"chartType":3,"priceScale":null,"studies":"BB:20:2","volume":"no"})",
            {} },
        { "unreadable studies are skipped, the others kept",
            R"({"studies":["ZIGZAG:5","BB:20:2",7,"SMA:0"]})",
            prefs(ChartType::Candles, PriceScaleKind::Linear, { bb }) },
        { "unknown keys beside", R"({"chartType":"area","drawings":[1,2],"x":{}})",
            prefs(ChartType::Area) },
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChartPrefs::fromParams(json(c.params)), c.expected);
    }
}

TEST(ChartPrefs, StoredFieldsRoundTripAndDefaultsAreRemoved)
{
    const ChartPrefs defaults;
    const QJsonObject none = defaults.toParams();
    // Every field is present as null: merged into the panel's parameters it removes the key.
    for (const char* key : { "chartType", "priceScale", "studies", "volume" }) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(none.contains(QLatin1String(key)));
        EXPECT_TRUE(none.value(QLatin1String(key)).isNull());
    }
    for (ChartType type : chartTypes())
        for (PriceScaleKind scale : priceScales()) {
            const ChartPrefs p { type, scale,
                { StudySpec::defaults(StudyKind::Macd), { StudyKind::Sma, 50 } }, true };
            SCOPED_TRACE(
                chartTypeKey(type).toStdString() + " " + priceScaleKey(scale).toStdString());
            EXPECT_EQ(ChartPrefs::fromParams(p.toParams()), p);
        }
}

TEST(ChartPrefs, VolumeByAssetClass)
{
    for (const char* s : { "AAPL", "BTC-USD", "SPY" })
        EXPECT_TRUE(hasVolume(QString::fromLatin1(s))) << s;
    for (const char* s : { "EURUSD", "UST10Y", "UST3M" })
        EXPECT_FALSE(hasVolume(QString::fromLatin1(s))) << s;
}

struct HaCase
{
    const char* name;
    QList<Candle> bars;
    QList<Candle> expected;
};

// Worked by hand from the definition: close (O + H + L + C) / 4, open the midpoint of the previous
// Heikin-Ashi open and close, high and low stretched to them.
TEST(HeikinAshi, BarsFromTheirDefinition)
{
    const HaCase cases[] = {
        { "first bar opens at its own midpoint", { { 0, 10, 14, 8, 12, 5 } },
            { { 0, 11, 14, 8, 11, 5 } } },
        { "second bar from the first's open and close",
            { { 0, 10, 14, 8, 12, 5 }, { 60, 12, 13, 11, 13, 7 } },
            { { 0, 11, 14, 8, 11, 5 }, { 60, 11, 13, 11, 12.25, 7 } } },
        // The previous midpoint lies above this bar's high: the high stretches to it.
        { "gap down stretches the high", { { 0, 20, 22, 18, 20 }, { 60, 10, 11, 9, 10 } },
            { { 0, 20, 22, 18, 20 }, { 60, 20, 20, 9, 10 } } },
    };
    for (const HaCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(heikinAshi(c.bars), c.expected);
    }
}

} // namespace
