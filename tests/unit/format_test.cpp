#include "lib/format.h"

#include <gtest/gtest.h>

#include <limits>

TEST(Format, PriceFormatTable)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        { 62784, "62,784" },
        { 2.5, "2.5" },
        { 100, "100" },
        { 99.99999, "100" },
        { 99.12345, "99.1235" },
        { 100.125, "100.13" },
        { 1.005, "1.005" },
        { 1.00005, "1.0001" },
        { 1234567.891, "1,234,567.89" },
        { 0.000049, "0" },
        { 0.00005, "0.0001" },
        { -1234.56789, "-1,234.5679" },
        { -0.5, "-0.5" },
        { 999.995, "1,000" },
        { 0, "0" },
        { 1e21, "1,000,000,000,000,000,000,000" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(verdanix::core::fmtPx(c.value), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(verdanix::core::fmtNumber(1.5, 2, 2), "1.50");
    EXPECT_EQ(verdanix::core::fmtNumber(std::numeric_limits<double>::quiet_NaN(), 0, 2), "NaN");
}
