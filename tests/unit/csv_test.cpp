/*
 * Checks that table cells are quoted only where a comma, quote, line break or outer space requires
 * it, and that rows become records of equal width.
 */
#include "lib/csv.h"

#include <gtest/gtest.h>

using verdanix::core::csvField;
using verdanix::core::toCsv;

// Quotes inside a field are doubled and the field is then wrapped, so a single quote is written as
// four.
TEST(Csv, FieldsAreQuotedOnlyWhenAReaderWouldMisreadThem)
{
    const struct
    {
        const char* value;
        const char* written;
    } cases[] = {
        { "AAPL", "AAPL" },
        { "", "" },
        { "-33.33%", "-33.33%" },
        { "P&L", "P&L" },
        { "1,000.00", "\"1,000.00\"" },
        { "say \"hi\"", "\"say \"\"hi\"\"\"" },
        { "\"", "\"\"\"\"" },
        { "two\nlines", "\"two\nlines\"" },
        { "cr\rlf", "\"cr\rlf\"" },
        { " padded", "\" padded\"" },
        { "padded ", "\"padded \"" },
        { "in between", "in between" },
        { "—", "—" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(csvField(QString::fromUtf8(c.value)), QString::fromUtf8(c.written));
    }
}

// The one-cell "caption" row gets a trailing comma to fill its second column. An empty table gives
// no line end either.
TEST(Csv, RecordsEndInCrLfAndShortOnesArePadded)
{
    EXPECT_EQ(toCsv({}), "");
    EXPECT_EQ(toCsv({ { "SYMBOL", "LAST" }, { "AAPL", "1,234.50" }, { "caption" } }),
        "SYMBOL,LAST\r\nAAPL,\"1,234.50\"\r\ncaption,\r\n");
    // A field holding a line break stays one field of one record.
    EXPECT_EQ(toCsv({ { "a\r\nb", "c" } }), "\"a\r\nb\",c\r\n");
}
