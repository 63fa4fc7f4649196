/*
 * Tests how headlines are scored, stored and worded. Sentiment is checked against a table of
 * worked scores, and the store for its order, filters, limit and publish signal. Two further tests
 * pass each headline about an instrument through a word check for its asset class: one reads the
 * items a new store holds, the other waits for a running sandbox to generate its own. Both also
 * record the classes they met, so that a class without headlines cannot pass unnoticed.
 */
#include "GatewayClients.h"
#include "News.h"
#include "SandboxEvents.h"
#include "SandboxHarness.h"

#include <QRegularExpression>

#include <set>

#include <gtest/gtest.h>

using namespace sandbox;

namespace {

/// Why @p headline does not fit what @p subject is, or empty when it does: only a company has
/// earnings, results and a board, and coins, currencies and commodity contracts are not shares.
QString misfit(const Instrument& subject, const QString& headline)
{
    // Matched against whole lower-case words, so every form that matters is listed separately;
    // "shareholder" would not count as "share".
    static const QStringList companyOnly { "earnings", "revenue", "guidance", "results",
        "leadership", "quarterly", "dividend", "margins" };
    static const QStringList sharesOnly { "shares", "share", "stock", "stocks" };
    // Everything but letters separates words, so punctuation and digits never hide a match: "Q3
    // results:" gives "q" and "results".
    static const QRegularExpression split(QStringLiteral("[^a-z]+"));
    const QStringList words = headline.toLower().split(split, Qt::SkipEmptyParts);
    const bool company = subject.assetClass == AssetClass::Equity;
    // Funds trade as shares but are not companies: "shares" fits an ETF, "earnings" does not.
    const bool shares = company || subject.assetClass == AssetClass::Etf;
    for (const QString& w : words) {
        // The offending word itself is returned, so a failed comparison with the empty string
        // prints it.
        if (!company && companyOnly.contains(w))
            return w;
        if (!shares && sharesOnly.contains(w))
            return w;
    }
    return {};
}

} // namespace

TEST(NewsSentiment, LexiconScoreAndTone)
{
    const struct
    {
        const char* headline;
        double score;
        const char* tone;
    } cases[] = {
        { "Apple beats estimates", 0.5, "pos" }, // one positive word: 1 / (1 + 1)
        { "Shares climb as profit surges", 0.75, "pos" },
        { "Tesla falls after regulator opens probe", -2.0 / 3.0, "neg" },
        { "Company schedules results date", 0.0, "neu" },
        { "Gains fade as concerns mount", 0.0, "neu" }, // one each way
        { "Outlook not weak, analysts say", 0.5, "pos" }, // negation flips the next word
        { "", 0.0, "neu" }, { "RECORD RALLY", 2.0 / 3.0, "pos" }, // case does not matter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headline);
        const double s = sentimentScore(QString::fromUtf8(c.headline));
        EXPECT_NEAR(s, c.score, 1e-9);
        EXPECT_GE(s, -1.0);
        EXPECT_LE(s, 1.0);
        // The tone is taken from the computed score, not from the table's, so both steps are
        // tested as a chain.
        EXPECT_EQ(toneOf(s), QString::fromLatin1(c.tone));
    }
}

TEST(NewsStore, NewestFirstFilteredAndLimited)
{
    const std::int64_t now = 1797345000000;
    Instruments ins(now);
    SandboxEvents events;
    QStringList published;
    // Connected before the store is built. As the list later holds just the one published id, the
    // items a store starts with must not be announced.
    QObject::connect(
        &events, &SandboxEvents::newsPublished, [&](const QString& id) { published << id; });
    NewsStore store(ins, 7, now, &events);
    // The arguments are a predicate, a symbol and a limit. An empty symbol applies no symbol
    // filter, and 1000 is meant to be more than the store holds.
    const auto all = store.latest([](const NewsItem&) { return true; }, {}, 1000);
    ASSERT_GT(all.size(), 20);
    for (int i = 1; i < all.size(); ++i)
        ASSERT_GE(all[i - 1].ts, all[i].ts);
    const auto marketWide
        = store.latest([](const NewsItem& n) { return n.symbol.isEmpty(); }, {}, 1000);
    EXPECT_FALSE(marketWide.isEmpty());
    for (const NewsItem& n : marketWide)
        EXPECT_TRUE(n.symbol.isEmpty());
    EXPECT_EQ(store.latest([](const NewsItem&) { return true; }, {}, 3).size(), 3);

    // Dated one second after the store's start, so it must come out in front. Creating an item
    // does not announce it; publish does.
    const NewsItem fresh = store.make("BTC-USD", "Bitcoin rallies", "Wire", now + 1000);
    store.publish(fresh);
    EXPECT_EQ(published, QStringList { fresh.id });
    const auto btc = store.latest([](const NewsItem&) { return true; }, "BTC-USD", 5);
    ASSERT_FALSE(btc.isEmpty());
    EXPECT_EQ(btc.front().id, fresh.id);
    for (const NewsItem& n : btc)
        EXPECT_EQ(n.symbol, "BTC-USD");
}

TEST(NewsStore, HeadlinesFitTheAssetClassOfTheirSubject)
{
    const std::int64_t now = 1797345000000;
    Instruments ins(now);
    std::set<AssetClass> covered;
    // The seed decides which headlines are drawn, so several seeds cover more pairings of subject
    // and wording. The classes seen add up across them.
    for (std::uint64_t seed : { 1, 7, 42, 1234 }) {
        NewsStore store(ins, seed, now);
        for (const NewsItem& n : store.latest([](const NewsItem&) { return true; }, {}, 1000)) {
            // Market-wide news has no subject to fit.
            if (n.symbol.isEmpty())
                continue;
            SCOPED_TRACE(n.headline.toStdString());
            const Instrument* subject = ins.find(n.symbol);
            ASSERT_NE(subject, nullptr);
            EXPECT_EQ(misfit(*subject, n.headline).toStdString(), "");
            covered.insert(subject->assetClass);
        }
    }
    // Every class that makes news was drawn, so the check above looked at each of them.
    for (AssetClass c : { AssetClass::Equity, AssetClass::Etf, AssetClass::Crypto, AssetClass::Fx,
             AssetClass::Future })
        EXPECT_TRUE(covered.count(c)) << int(c);
}

TEST(NewsStore, LiveHeadlinesFitTheAssetClassOfTheirSubject)
{
    // A headline every millisecond lets the wait below gather hundreds in a short time.
    test::Harness h(42, [](SandboxOptions& o) { o.gateway.newsEveryMs = 1; });
    const auto live = [&] {
        QVector<NewsItem> out;
        for (const NewsItem& n :
            h.box().news().latest([](const NewsItem&) { return true; }, {}, 100000))
            if (n.source == QLatin1String("Sandbox Wire"))
                out.push_back(n);
        return out;
    };
    // Long enough for the generator to pair every subject with every wording it has.
    ASSERT_TRUE(test::spinUntil([&] { return live().size() >= 240; }));
    std::set<AssetClass> covered;
    for (const NewsItem& n : live()) {
        SCOPED_TRACE(n.headline.toStdString());
        if (n.symbol.isEmpty())
            continue;
        const Instrument* subject = h.box().instruments().find(n.symbol);
        ASSERT_NE(subject, nullptr);
        EXPECT_EQ(misfit(*subject, n.headline).toStdString(), "");
        covered.insert(subject->assetClass);
    }
    for (AssetClass c : { AssetClass::Equity, AssetClass::Etf, AssetClass::Crypto, AssetClass::Fx,
             AssetClass::Future })
        EXPECT_TRUE(covered.count(c)) << int(c);
}
