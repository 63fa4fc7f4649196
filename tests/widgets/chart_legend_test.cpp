#include "chart/LegendLine.h"
#include "components/functions/GpLegend.h"
#include "components/functions/GpPanel.h"
#include "lib/candles.h"
#include "theme.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace verdanix;

// The legend line over GP's chart: what it reads for a bar, and what a narrow one keeps.
TEST(GpLegendLine, ReadsTheBarItsChangeAndTheStudies)
{
    using S = chart::LegendSegment;
    const QColor up = ui::theme::GREEN;
    const QColor down = ui::theme::DOWN;
    const QColor muted = ui::theme::MUTED;
    const QColor text = ui::theme::TEXT;
    const core::Candle bar { 0, 100, 110.5, 99, 105, 12'345 };
    const struct
    {
        const char* name;
        std::optional<double> previous;
        bool volume;
        QList<ui::LegendValue> studies;
        QList<S> tail; ///< after O H L C
    } rows[] = {
        { "first bar: no change", std::nullopt, false, {}, {} },
        { "up on the previous close, with volume", 100, true, {},
            { S { "V", muted, true, 3 }, S { "12.3K", text, false, 3 },
                S { "+5.00 (+5.00%)", up } } },
        { "down", 106.05, false, {}, { S { "-1.05 (-0.99%)", down } } },
        { "studies in their colours, undefined ones as a dash", 105, false,
            { { "SMA 20", ui::theme::BLUE, 101.256 }, { "RSI 14", ui::theme::YELLOW, {} } },
            { S { "+0.00 (+0.00%)", up }, S { "SMA 20", muted, true, 4 },
                S { "101.26", ui::theme::BLUE, false, 4 }, S { "RSI 14", muted, true, 4 },
                S { "—", ui::theme::YELLOW, false, 4 } } },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A narrow legend drops the studies, the volume, the open, then the high and low.
        QList<S> expected { S { "O", muted, true, 2 }, S { "100.00", text, false, 2 },
            S { "H", muted, true, 1 }, S { "110.50", text, false, 1 }, S { "L", muted, true, 1 },
            S { "99.00", text, false, 1 }, S { "C", muted, true }, S { "105.00", text } };
        expected += r.tail;
        EXPECT_EQ(ui::legendLine(bar, r.previous, r.volume, r.studies), expected);
    }
    // A pair quoted below 100 reads in its fourth decimal, the whole bar alike.
    const core::Candle fx { 0, 1.03775, 1.0412, 1.0351, 1.0378, 0 };
    const QList<S> line = ui::legendLine(fx, 1.0378, false, {});
    EXPECT_EQ(line[1].text, "1.0378");
    EXPECT_EQ(line[7].text, "1.0378");
    EXPECT_EQ(line.last().text, "+0.0000 (+0.00%)");
}

TEST(GpLegendLine, ANarrowLegendKeepsTheCloseAndItsChangeWhole)
{
    const core::Candle bar { 0, 45'811.48, 45'818.93, 45'807.85, 45'809.01, 1'234 };
    QFont font;
    font.setPixelSize(11);
    chart::LegendLine legend(font);
    legend.setSegments(ui::legendLine(bar, 45'800.0, true,
        { { "SMA 20", ui::theme::BLUE, 45'700.0 }, { "EMA 50", ui::theme::YELLOW, 45'650.0 } }));
    const QFontMetrics m(font);
    const int oneFigure = m.horizontalAdvance("H 45,818.93");
    // From wide enough for everything down to one figure a line.
    for (const int width : { 2000, 420, 260, 170, oneFigure + 4 }) {
        SCOPED_TRACE(width);
        legend.resize(width, legend.heightForWidth(width));
        EXPECT_LE(legend.heightForWidth(width), chart::LegendLine::MAX_LINES * m.height());
        const QStringList drawn = legend.shownTexts();
        EXPECT_TRUE(drawn.contains("45,809.01")) << drawn.join(' ').toStdString();
        EXPECT_TRUE(drawn.contains("+9.01 (+0.02%)")) << drawn.join(' ').toStdString();
        if (width == 2000) {
            EXPECT_EQ(drawn.size(), legend.segments().size());
        }
    }
}

// The axis, the last-price label and the crosshair read a price in the cells' precision.
TEST(GpPriceLabel, APairBelowOneHundredReadsItsFourthDecimal)
{
    const auto label = ui::chartOptions().priceLabel;
    ASSERT_TRUE(label);
    const struct
    {
        double value;
        const char* shown;
    } rows[] = { { 1.03782, "1.0378" }, { 0.06123, "0.0612" }, { 99.99994, "99.9999" },
        { 100.0, "100.00" }, { 45'815.544, "45815.54" } };
    for (const auto& r : rows)
        EXPECT_EQ(label(r.value), r.shown) << r.value;
}
