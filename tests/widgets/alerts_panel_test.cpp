#include "components/functions/AlertsPanel.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>

using namespace verdanix;

TEST(AlertRows, ThresholdParsing)
{
    const struct
    {
        const char* typed;
        std::optional<double> value;
    } cases[] = {
        { "62784", 62784 },
        { "$62,784", 62784 },
        { "62 784.50", 62784.5 },
        { " $ 1,234.5 ", 1234.5 },
        { "0.0005", 0.0005 },
        { ".5", 0.5 },
        { "5.", 5 },
        { "1e3", 1000 },
        { "-3", -3 },
        { "", 0 },
        { "$ ,", 0 },
        { "12abc", std::nullopt },
        { "1.2.3", std::nullopt },
        { "0x10", std::nullopt },
        { "inf", std::nullopt },
        { "NaN", std::nullopt },
        { "62'784", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ui::parseThreshold(QString::fromLatin1(c.typed)), c.value);
    }
    EXPECT_TRUE(std::isinf(*ui::parseThreshold("1e999")));
}

TEST(AlertRows, TheFormArmsOnlyASymbolWithAPositiveFiniteLevel)
{
    const struct
    {
        const char* symbol;
        const char* threshold;
        std::optional<ui::ArmRequest> request;
    } cases[] = {
        { " eth-usd ", "$3,000", ui::ArmRequest { "ETH-USD", "below", 3000 } },
        { "BTC-USD", "62 784.50", ui::ArmRequest { "BTC-USD", "below", 62784.5 } },
        { "", "100", std::nullopt },
        { "   ", "100", std::nullopt },
        { "BTC-USD", "", std::nullopt },
        { "BTC-USD", "0", std::nullopt },
        { "BTC-USD", "-5", std::nullopt },
        { "BTC-USD", "abc", std::nullopt },
        { "BTC-USD", "1e999", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " / " + c.threshold);
        const auto result = ui::armRequest(
            QString::fromLatin1(c.symbol), "below", QString::fromLatin1(c.threshold));
        if (c.request) {
            ASSERT_TRUE(std::holds_alternative<ui::ArmRequest>(result));
            EXPECT_EQ(std::get<ui::ArmRequest>(result), *c.request);
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(result));
            EXPECT_EQ(std::get<QString>(result), "need a symbol and a positive threshold");
        }
    }
}

TEST(AlertRows, ConditionAndStatusTexts)
{
    const double at = double(QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9)).toMSecsSinceEpoch());
    const QString time = ui::triggerTime(at);
    EXPECT_TRUE(time.contains("14")) << time.toStdString();
    EXPECT_FALSE(time.contains("PM")) << time.toStdString();
    const struct
    {
        const char* name;
        core::AlertRule rule;
        const char* condition;
        QString status;
    } cases[] = {
        { "armed above", { 1, "BTC-USD", "above", 62784, "armed", {}, {} }, "≥ 62,784", "● ARMED" },
        { "unknown status reads armed", { 2, "ETH-USD", "below", 2.5, "paused", {}, {} }, "≤ 2.5",
            "● ARMED" },
        { "anything but above is below", { 3, "ETH-USD", "sideways", 0.12345, "", {}, {} },
            "≤ 0.1235", "● ARMED" },
        { "triggered", { 4, "BTC-USD", "above", 100, "triggered", 100.456, at }, "≥ 100",
            "⚡ 100.46 · " + time },
        { "triggered without price", { 5, "BTC-USD", "below", 100, "triggered", std::nullopt, at },
            "≤ 100", "⚡ — · " + time },
        { "triggered without time", { 6, "BTC-USD", "below", 100, "triggered", 99.5, 0.0 }, "≤ 100",
            "⚡ 99.5 · " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::conditionText(c.rule), QString::fromUtf8(c.condition));
        EXPECT_EQ(ui::alertStatusText(c.rule), c.status);
    }
    EXPECT_EQ(ui::triggerTime(std::nullopt), "");
    EXPECT_EQ(ui::triggerTime(0), "");
}

TEST(AlertRows, PlaceholderFollowsTheLastPrice)
{
    EXPECT_EQ(ui::thresholdPlaceholder(std::nullopt), "threshold");
    EXPECT_EQ(ui::thresholdPlaceholder(0), "threshold");
    EXPECT_EQ(ui::thresholdPlaceholder(62784.123), "last 62,784.12");
    EXPECT_EQ(ui::thresholdPlaceholder(0.5), "last 0.5");
}

TEST(AlertRows, EveryNewFiringIsSeenAlsoPastTheCap)
{
    auto firing = [](int n) {
        return core::AlertFireItem { double(n), "BTC-USD", "above", 1, 2, 1000.0 + n };
    };
    QList<core::AlertFireItem> alerts;
    for (int n = 0; n < 50; ++n)
        alerts.prepend(firing(n));
    ui::FiringWatch watch(alerts);
    EXPECT_FALSE(watch.takeNew(alerts)); // what was there when the panel opened is not new

    for (int n = 50; n < 120; ++n) {
        SCOPED_TRACE(n);
        alerts.prepend(firing(n));
        alerts.removeLast(); // the list stays at 50
        EXPECT_TRUE(watch.takeNew(alerts));
        EXPECT_FALSE(watch.takeNew(alerts));
    }
    EXPECT_FALSE(ui::FiringWatch({}).takeNew({}));
    EXPECT_TRUE(ui::FiringWatch({}).takeNew({ firing(1) }));
}
