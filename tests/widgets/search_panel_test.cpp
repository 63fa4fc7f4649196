#include "components/functions/SearchPanel.h"

#include <gtest/gtest.h>

using namespace verdanix;

namespace {
QList<core::SearchResult> hits(const QStringList& symbols)
{
    QList<core::SearchResult> out;
    for (const QString& s : symbols)
        out.append({ s, s + " Inc", "NASDAQ", "equity" });
    return out;
}

QStringList symbols(const ui::SearchState& s)
{
    QStringList out;
    for (const core::SearchResult& r : s.results)
        out << r.symbol;
    return out;
}

QStringList statusTexts(const ui::SearchState& s)
{
    QStringList out;
    for (const ui::SearchStatus& line : ui::searchStatus(s))
        out << (line.error ? "red:" : "muted:") + line.text;
    return out;
}
} // namespace

TEST(SearchState, TheNewestTermWinsAndUnchangedOrEmptyTermsSendNothing)
{
    ui::SearchState s;
    const std::optional<int> toy = s.takeTerm("toy");
    ASSERT_TRUE(toy.has_value());
    EXPECT_EQ(statusTexts(s), QStringList { "muted:searching…" });

    const std::optional<int> toyota = s.takeTerm("toyota");
    ASSERT_TRUE(toyota.has_value());
    EXPECT_FALSE(s.takeTerm("toyota").has_value()); // the same term asks nothing again

    EXPECT_TRUE(s.takeAnswer(*toyota, hits({ "7203.T", "TM" })));
    EXPECT_FALSE(s.takeAnswer(*toy, hits({ "TOY" }))); // late answer of an older term
    EXPECT_EQ(symbols(s), (QStringList { "7203.T", "TM" }));
    EXPECT_TRUE(statusTexts(s).isEmpty());

    // While the next term runs, the rows of the last search stay under "searching…".
    const std::optional<int> voda = s.takeTerm("vod");
    ASSERT_TRUE(voda.has_value());
    EXPECT_EQ(symbols(s), (QStringList { "7203.T", "TM" }));
    EXPECT_EQ(statusTexts(s), QStringList { "muted:searching…" });

    // Clearing the input empties the list at once, shows no status and orphans the search.
    EXPECT_FALSE(s.takeTerm("").has_value());
    EXPECT_TRUE(symbols(s).isEmpty());
    EXPECT_TRUE(statusTexts(s).isEmpty());
    EXPECT_FALSE(s.takeAnswer(*voda, hits({ "VOD.L" })));
    EXPECT_TRUE(symbols(s).isEmpty());
}

TEST(SearchState, StatusLines)
{
    const struct
    {
        const char* name;
        core::Result<QList<core::SearchResult>> answer;
        QStringList status;
        QStringList rows;
    } cases[] = {
        { "hits", hits({ "AAPL" }), {}, { "AAPL" } },
        { "no hits", QList<core::SearchResult> {}, { "muted:no matches for “zzq”" }, {} },
        { "service error", core::fail("search 502"), { "red:✗ search 502" }, {} },
        { "error without text", core::fail(""), { "red:✗ search failed" }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::SearchState s;
        s.takeTerm("toyota");
        s.takeAnswer(s.seq, hits({ "7203.T" }));
        const std::optional<int> request = s.takeTerm("zzq");
        ASSERT_TRUE(request.has_value());
        ASSERT_TRUE(s.takeAnswer(*request, c.answer));
        EXPECT_EQ(statusTexts(s), c.status);
        EXPECT_EQ(symbols(s), c.rows);
    }

    // A failed search does not block the next term, which clears the failure.
    ui::SearchState s;
    s.takeAnswer(*s.takeTerm("a"), core::fail("search 502"));
    ASSERT_TRUE(s.takeTerm("ab").has_value());
    EXPECT_EQ(statusTexts(s), QStringList { "muted:searching…" });
}

TEST(SearchState, SummonLines)
{
    EXPECT_EQ(ui::summonLine({ "7203.T", "Toyota", "Tokyo", "equity" }, "GP"), "7203.T GP");
    EXPECT_EQ(ui::summonLine({ "VOD.L", "", "", "" }, "DES"), "VOD.L DES");
}
