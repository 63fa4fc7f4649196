/*
 * Checks how the text of a table cell becomes a JSON value. Figures turn into numbers, dates and
 * times into milliseconds since the epoch, blanks and dashes into null, and text that fits none of
 * these stays as it is. A whole table is then converted, where the header decides which columns
 * hold times. The present moment is passed in, so times without a date give the same result on any
 * day.
 */
#include "api/TypedCells.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace verdanix;

namespace {

// Read in the machine's time zone, as the cells are, so the expected values hold wherever the test
// runs. Only the cell ending in Z is expected in UTC.
qint64 local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch();
}

TEST(TypedCells, FiguresAndTimesAsTheViewsShowThem)
{
    const QDateTime now(QDate(2027, 1, 3), QTime(15, 0));
    const struct
    {
        const char* shown;
        // Decides doubtful texts: 14:05 in a time column is that time on the day of now, while
        // 12:30 elsewhere stays text. Full dates such as 2027-01-02 are recognised without it.
        bool timeColumn;
        QJsonValue expected;
    } cases[] = {
        { "", false, QJsonValue::Null },
        { "—", false, QJsonValue::Null },
        { "AAPL", false, "AAPL" },
        { "BTC-USD", false, "BTC-USD" },
        { "64,250.00", false, 64250.0 },
        { "1.0412", false, 1.0412 },
        { "+0.42", false, 0.42 },
        { "-1,234.5", false, -1234.5 },
        { "−3.25", false, -3.25 },
        { "12.5%", false, 12.5 },
        { "+1.20%", false, 1.2 },
        { "$1,235", false, 1235.0 },
        { "-2.50B", false, -2.5e9 },
        { "1.2M", false, 1.2e6 },
        { "3.10T", false, 3.1e12 },
        { "130.76B", false, 130760000000.0 },
        { "129.71B", false, 129710000000.0 },
        { "1,23", false, "1,23" },
        { "+-1", false, "+-1" },
        { "12:30", false, "12:30" },
        { "2027-01-02", false, double(local(2027, 1, 2)) },
        { "2027-01-02 09:30", false, double(local(2027, 1, 2, 9, 30)) },
        { "2027-01-02T09:30:00Z", false,
            double(QDateTime(QDate(2027, 1, 2), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch()) },
        { "14:05:12", true, double(local(2027, 1, 3, 14, 5, 12)) },
        { "14:05", true, double(local(2027, 1, 3, 14, 5)) },
        { "Jan 02, 14:05", true, double(local(2027, 1, 2, 14, 5)) },
        { "Mar 7", true, double(local(2027, 3, 7)) },
        { "7 Mar", true, double(local(2027, 3, 7)) },
        { "Mar 7, 2026", true, double(local(2026, 3, 7)) },
        { "Dec 26", true, double(local(2027, 12, 26)) },
        { "soon", true, "soon" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // Numbers are compared exactly, so 130.76B must give 130760000000 and not a neighbour one
        // rounding step away.
        EXPECT_EQ(api::typedValue(QString::fromUtf8(c.shown), c.timeColumn, now), c.expected);
    }
}

TEST(TypedCells, ATableKeepsItsColumnsAndCaptionRows)
{
    const QDateTime now(QDate(2027, 1, 3), QTime(15, 0));
    const api::PanelTable table
        = api::typedTable({ { "SYMBOL", "LAST", "TIME" }, { "AAPL", "189.50", "14:05" },
                              { "CRYPTO" }, { "ETH", "—" } },
            now);
    EXPECT_EQ(table.columns, (QStringList { "SYMBOL", "LAST", "TIME" }));
    ASSERT_EQ(table.rows.size(), 3);
    EXPECT_EQ(table.rows[0], (QJsonArray { "AAPL", 189.5, double(local(2027, 1, 3, 14, 5)) }));
    // A caption has a single cell; the row is filled with nulls to the width of the header, so
    // each row lines up with columns.
    EXPECT_EQ(table.rows[1], (QJsonArray { "CRYPTO", QJsonValue::Null, QJsonValue::Null }));
    EXPECT_EQ(table.rows[2], (QJsonArray { "ETH", QJsonValue::Null, QJsonValue::Null }));
    EXPECT_TRUE(api::isTimeColumn("TRIGGERED AT"));
    EXPECT_FALSE(api::isTimeColumn("LAST"));
}

} // namespace
