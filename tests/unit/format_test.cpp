/*
 * Pins the exact text that the number formatters give for prices, percentages, money and signed
 * values. Each test is a table of results and expected strings walked by one loop, with a trace
 * that names the failing row. The tables cover grouping, the number of decimals, ties, missing
 * values and the sign of numbers that round to zero.
 */
#include "lib/format.h"

#include <gtest/gtest.h>

#include <limits>

// The decimals depend on the signed value: the rows from 100 up show at most two, the rest at most
// four. So 100.125 gives 100.13, while -1234.56789 keeps four as -1,234.5679. The choice comes
// before rounding: 99.99999 is rounded to four decimals and only then reads 100.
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
    // NaN is spelled out as a word, whereas a missing value in the view formats below becomes a
    // dash.
    EXPECT_EQ(verdanix::core::fmtNumber(std::numeric_limits<double>::quiet_NaN(), 0, 2), "NaN");
}

namespace fmt = verdanix::core::fmt;

// Ties go away from zero on the decimal digits as written: the double nearest to 1.005 lies
// slightly below it, so rounding the stored binary value would give 1 instead of 1.01. usd drops
// the sign, turning -1234.5 into $1,235, so a view that needs the direction has to show it
// separately.
TEST(Format, ViewNumberFormats)
{
    const std::optional<double> none;
    // magnitude picks its unit from the unrounded value: 999,999,999,999 is below a trillion,
    // stays in billions and reads 1000.00B, not 1.00T. Billions and trillions carry two decimals,
    // millions one, and smaller amounts are grouped whole numbers.
    const struct
    {
        const char* name;
        // Computed while the table is being built, before the loop sets any trace.
        QString got;
        const char* want;
    } rows[] = {
        { "num: null", fmt::num(none), "—" },
        { "num: a thousand and a half", fmt::num(1500.5), "1,500.5" },
        { "num: whole number without decimals", fmt::num(62784), "62,784" },
        { "num: under half a cent", fmt::num(0.004), "0" },
        { "num: tie rounds away from zero", fmt::num(1.005), "1.01" },
        { "num: negative tie", fmt::num(-2.675), "-2.68" },
        { "num: 0 digits is a grouped integer", fmt::num(1234567.6, 0), "1,234,568" },
        { "numFixed: trailing zero kept", fmt::numFixed(12.5), "12.50" },
        { "numFixed: grouped", fmt::numFixed(1234.5, 1), "1,234.5" },
        { "numFixed: null", fmt::numFixed(none, 1), "—" },
        { "fixed: no grouping", fmt::fixed(1234.5), "1234.50" },
        { "fixed: 1 decimal", fmt::fixed(99.95, 1), "100.0" },
        { "pct: two decimals", fmt::pct(12.345), "12.35%" },
        { "pct: negative rounding to zero reads as zero", fmt::pct(-0.001), "0.00%" },
        { "pct: no grouping, no plus", fmt::pct(1234.5), "1234.50%" },
        { "pct: null", fmt::pct(none), "—" },
        { "signedNum: positive", fmt::signedNum(3.14159), "+3.14" },
        { "signedNum: zero has no sign", fmt::signedNum(0), "0.00" },
        { "signedNum: negative", fmt::signedNum(-1234.5, 1), "-1,234.5" },
        { "signedNum: null", fmt::signedNum(none), "—" },
        { "plusSign: above zero", fmt::plusSign(0.01, 2), "+" },
        { "plusSign: zero", fmt::plusSign(0, 2), "" },
        { "usd: magnitude, whole dollars", fmt::usd(-1234.5), "$1,235" },
        { "usd: null", fmt::usd(none), "—" },
        { "px: with currency", fmt::px(1234.5, QString("USD")), "1,234.50 USD" },
        { "px: empty currency", fmt::px(7, QString("")), "7.00" },
        { "px: no currency", fmt::px(7), "7.00" },
        { "px: null ignores the currency", fmt::px(none, QString("USD")), "—" },
        { "magnitude: exactly a billion", fmt::magnitude(1e9), "1.00B" },
        { "magnitude: unit chosen before rounding", fmt::magnitude(999'999'999'999), "1000.00B" },
        { "magnitude: millions before rounding", fmt::magnitude(999'999'999), "1000.0M" },
        { "magnitude: trillions", fmt::magnitude(2.5e12), "2.50T" },
        { "magnitude: a loss keeps its sign", fmt::magnitude(-2.5e9), "-2.50B" },
        { "magnitude: just under a million", fmt::magnitude(-999'999.4), "-999,999" },
        { "magnitude: millions, one decimal", fmt::magnitude(12'345'678), "12.3M" },
        { "magnitude: null", fmt::magnitude(none), "—" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Decoded as UTF-8 because the dash for a missing value is not ASCII; the price table
        // above holds plain ASCII and can use Latin-1.
        EXPECT_EQ(r.got, QString::fromUtf8(r.want));
    }
}

// The sign follows the rounded digits, not the raw value. At two decimals -0.004 becomes 0.00 and
// loses its minus, while -0.006 becomes -0.01 and keeps it. The same holds for the plus: 0.04 at
// one decimal shows 0.0 and gets none, 0.05 shows 0.1 and gets one.
TEST(Format, ANumberThatReadsAsZeroCarriesNoSign)
{
    const struct
    {
        const char* name;
        QString got;
        const char* want;
    } rows[] = {
        { "delta rounding to zero from below", fmt::fixed(-0.004, 2), "0.00" },
        { "negative zero itself", fmt::fixed(-0.0, 2), "0.00" },
        { "grouped, negative", fmt::numFixed(-0.0049, 2), "0.00" },
        { "at most 2 digits, negative", fmt::num(-0.001), "0" },
        { "whole number of a tiny loss", fmt::num(-0.4, 0), "0" },
        { "price format of a tiny negative", verdanix::core::fmtPx(-0.00004), "0" },
        { "percent of a tiny loss", fmt::pct(-0.004), "0.00%" },
        { "magnitude of a tiny loss", fmt::magnitude(-0.3), "0" },
        { "signed: tiny gain has no plus", fmt::signedNum(0.004), "0.00" },
        { "signed: tiny loss has no minus", fmt::signedNum(-0.004), "0.00" },
        { "signed: one decimal, just under", fmt::signedNum(0.049, 1), "0.0" },
        { "signed: rounding up to a cent keeps its sign", fmt::signedNum(0.005), "+0.01" },
        { "signed: a cent down keeps its minus", fmt::signedNum(-0.005), "-0.01" },
        { "plus sign decided on the digits shown", fmt::plusSign(0.04, 1), "" },
        { "plus sign at a coarser rounding", fmt::plusSign(0.05, 1), "+" },
        { "minus kept below zero", fmt::fixed(-0.006, 2), "-0.01" },
        { "minus of a real loss", fmt::num(-1234.5), "-1,234.5" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.got, QString::fromUtf8(r.want));
    }
    // The sign as shown, for views that draw their own glyphs.
    EXPECT_EQ(fmt::shownSign(-0.4, 0), 0);
    // At zero digits -0.5 rounds away from zero to -1, so the sign is kept, whereas -0.4 rounds to
    // 0. The result is only the direction: 12 gives 1.
    EXPECT_EQ(fmt::shownSign(-0.5, 0), -1);
    EXPECT_EQ(fmt::shownSign(0.004, 2), 0);
    EXPECT_EQ(fmt::shownSign(12, 2), 1);
}
