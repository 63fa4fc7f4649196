/*
 * Runs the analytics reports over HTTP and checks them against sources the service does not
 * control: the bars served by the data service, the market object's last price, the quant
 * functions and arithmetic on the report's own fields. One Harness, two sessions and a few
 * positions are set up once and shared by the suite, so the figures in the portfolio and risk
 * tests depend on that seeded book. Tests read a report through report(), which expects a 200, and
 * recompute figures from dailyCloses() or a direct bars request. The correlation test also changes
 * bob's grants and watchlist, and there the order of the calls matters.
 */
#include "SandboxHarness.h"

#include "Quant.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

using namespace sandbox;
using namespace sandbox::test;

namespace {

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Checks presence only: a key whose value is null passes, and extra keys go unnoticed. The
// expectation is non-fatal, so one run lists all the missing keys.
void expectKeys(const QJsonObject& o, const QStringList& keys)
{
    for (const QString& k : keys)
        EXPECT_TRUE(o.contains(k)) << "missing key " << k.toStdString();
}

// Holds the server and the sessions as statics, so a write made by one test is visible to the
// tests that run after it.
class AnalyticsTest : public testing::Test
{
protected:
    // Runs once before the first test of the suite. The logins come first because the position
    // writes below need their tokens.
    static void SetUpTestSuite()
    {
        s_h = new Harness();
        s_admin = s_h->login("admin");
        s_alice = s_h->login("alice");
        // Admin's book costs 100 * 150 + 0.5 * 40000 + 20 * 500 = 45000. The portfolio test counts
        // these three rows, and the risk test relies on the SPY row to check a beta of one.
        for (const auto& [sym, qty, avg] : { std::tuple { "AAPL", 100.0, 150.0 },
                 std::tuple { "BTC-USD", 0.5, 40000.0 }, std::tuple { "SPY", 20.0, 500.0 } })
            request(s_h->data(), "PUT", QByteArray("/v1/positions/") + sym, s_admin,
                json({ { "qty", qty }, { "avg_cost", avg } }));
        // With a single holding the weight is 100 percent whatever the quantity and cost, so the
        // risk test can compare alice's book with the plain statistics of BTC-USD.
        request(s_h->data(), "PUT", "/v1/positions/BTC-USD", s_alice,
            json({ { "qty", 2 }, { "avg_cost", 50000 } }));
    }
    static void TearDownTestSuite()
    {
        // Clearing the pointer after the delete leaves nothing pointing at the destroyed server; a
        // repeated run of the suite builds a new one in SetUpTestSuite.
        delete s_h;
        s_h = nullptr;
    }
    Harness& h() { return *s_h; }
    // Fetches an analytics report and returns its JSON object. A status other than 200 is recorded
    // as a failure together with the path and body, but the caller carries on with whatever object
    // came back.
    QJsonObject report(const QByteArray& path, const QString& token)
    {
        const HttpReply r = h().getAnalytics(path, token);
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_EQ(r.status, 200) << path.constData() << ": " << r.body.constData();
        return r.object();
    }
    /// Daily closes as the data service serves them.
    std::vector<double> dailyCloses(const char* sym, const QString& token)
    {
        // Keeps the order in which the bars are served, oldest first; callers rely on back() being
        // the latest close.
        std::vector<double> out;
        for (const QJsonValue& v :
            h().get(QByteArray("/v1/bars/") + sym + "?granularity=86400", token).array())
            out.push_back(v.toObject()["close"].toDouble());
        return out;
    }
    // Static because GoogleTest creates a new fixture object for each test, so ordinary members
    // would not outlive one test.
    static Harness* s_h;
    static QString s_admin, s_alice;
};
Harness* AnalyticsTest::s_h = nullptr;
QString AnalyticsTest::s_admin;
QString AnalyticsTest::s_alice;

} // namespace

TEST_F(AnalyticsTest, DescribeAndStats)
{
    // Alice's grants cover only BTC-USD and ETH-USD, yet this report on AAPL must answer 200:
    // describe does not ask for the symbol's feed.
    const QJsonObject d = report("/v1/describe/AAPL", s_alice);
    expectKeys(d,
        { "symbol", "asset_class", "name", "exchange", "currency", "price", "day_low", "day_high",
            "week52_low", "week52_high", "volume", "source", "news_n", "news_score", "news_pos",
            "news_neg" });
    EXPECT_EQ(d["asset_class"].toString(), "equity");
    // Compared without a tolerance, so a report that rounded the price in a way that changed it
    // would fail.
    EXPECT_EQ(d["price"].toDouble(), h().box().market().lastPrice("AAPL"));
    // The 52-week range has to enclose the day's range: its low is no higher and its high no
    // lower.
    EXPECT_LE(d["week52_low"].toDouble(), d["day_low"].toDouble());
    EXPECT_GE(d["week52_high"].toDouble(), d["day_high"].toDouble());
    // At most, not equal: an item that is neither positive nor negative counts only in the total.
    EXPECT_LE(d["news_pos"].toInt() + d["news_neg"].toInt(), d["news_n"].toInt());

    const QJsonObject s = report("/v1/stats/BTC-USD", s_alice);
    expectKeys(s,
        { "symbol", "asof", "last", "return_1d_pct", "return_1w_pct", "return_1m_pct",
            "return_3m_pct", "vol_30d_pct", "max_drawdown_1y_pct", "best_day_pct", "worst_day_pct",
            "bars_used", "basis_days" });
    const std::vector<double> c = dailyCloses("BTC-USD", s_alice);
    // Fatal because the lines below index back from the end, down to c.end() - 31, and would leave
    // a shorter vector.
    ASSERT_GT(c.size(), 400u);
    // The last two closes give the one-day return: 100 followed by 102 is (102 / 100 - 1) * 100 =
    // 2 percent.
    EXPECT_NEAR(s["return_1d_pct"].toDouble(), (c.back() / c[c.size() - 2] - 1) * 100, 1e-3);
    EXPECT_EQ(s["basis_days"].toInt(), 365); // crypto trades every day
    // Drawdown is reported as a signed figure, zero or below, not as a positive loss.
    EXPECT_LE(s["max_drawdown_1y_pct"].toDouble(), 0);
    EXPECT_GE(s["best_day_pct"].toDouble(), s["worst_day_pct"].toDouble());
    // 30-day volatility from the very bars the data service serves.
    const std::vector<double> r = quant::simpleReturns(std::vector<double>(c.end() - 31, c.end()));
    // Thirty-one closes have thirty gaps, so r holds thirty returns. The quant function yields a
    // fraction and the report a percentage, hence the factor 100: 0.55 becomes 55.
    EXPECT_NEAR(s["vol_30d_pct"].toDouble(), *quant::annualisedVol(r, 365) * 100, 1e-3);
    // An equity is annualised over 252 trading days. Under the usual square-root scaling, taking
    // 365 instead would inflate its volatility by sqrt(365 / 252), about 20 percent.
    EXPECT_EQ(report("/v1/stats/AAPL", s_alice)["basis_days"].toInt(), 252);
}

// Recomputes the last SMA point from the served bars. RSI and MACD are not recomputed; they are
// held to their bounds and to the identity between their fields.
TEST_F(AnalyticsTest, TechnicalsMatchTheServedBars)
{
    for (int g : { 60, 3600, 86400 }) {
        SCOPED_TRACE(g);
        // The same query string goes to both services, so the report and the bars it is compared
        // with cover the same granularity.
        const QByteArray q = "?granularity=" + QByteArray::number(g);
        const QJsonObject t = report("/v1/technicals/ETH-USD" + q, s_alice);
        expectKeys(t,
            { "symbol", "granularity", "asof", "bars_used", "sma_period", "ema_period",
                "rsi_period", "macd_fast", "macd_slow", "macd_signal", "sma", "ema", "rsi",
                "macd" });
        // The request names no periods, so these are the defaults; the arithmetic below, with its
        // 19 and 20, depends on the SMA default.
        EXPECT_EQ(t["sma_period"].toInt(), 20);
        EXPECT_EQ(t["ema_period"].toInt(), 50);
        EXPECT_EQ(t["rsi_period"].toInt(), 14);
        EXPECT_EQ(t["macd_fast"].toInt(), 12);
        EXPECT_EQ(t["macd_slow"].toInt(), 26);
        EXPECT_EQ(t["macd_signal"].toInt(), 9);
        const QJsonArray bars = h().get("/v1/bars/ETH-USD" + q, s_alice).array();
        // Fatal because the SMA comparison only makes sense if the report was computed from
        // exactly these bars.
        ASSERT_EQ(t["bars_used"].toInt(), bars.size());
        const QJsonArray sma = t["sma"].toArray();
        // The first average needs twenty closes, so nineteen bars yield no point: 25 bars would
        // give 6 points.
        ASSERT_EQ(sma.size(), bars.size() - 19);
        // The last SMA point is the mean of the last twenty closes, stamped with the last bar.
        double sum = 0;
        for (qsizetype i = bars.size() - 20; i < bars.size(); ++i)
            sum += bars[i].toObject()["close"].toDouble();
        EXPECT_NEAR(sma.last().toObject()["value"].toDouble(), sum / 20, 1e-6);
        EXPECT_EQ(sma.last().toObject()["ts"].toDouble(), bars.last().toObject()["ts"].toDouble());
        // RSI lies between 0 and 100 by definition. The assertions are fatal so that a broken
        // series reports its first bad point and not one failure for each bar.
        for (const QJsonValue& v : t["rsi"].toArray()) {
            ASSERT_GE(v.toObject()["value"].toDouble(), 0);
            ASSERT_LE(v.toObject()["value"].toDouble(), 100);
        }
        const QJsonArray macd = t["macd"].toArray();
        // Guards first() and last() below, which need a non-empty array.
        ASSERT_FALSE(macd.isEmpty());
        // The signal line is an average over nine MACD values, so the earliest point cannot have
        // one yet. It is sent as null, since a zero would read as a real level.
        EXPECT_TRUE(macd.first().toObject()["signal"].isNull());
        // By the last point the signal exists and the histogram is their difference: a MACD of 1.5
        // with a signal of 1.2 gives 0.3.
        const QJsonObject last = macd.last().toObject();
        EXPECT_NEAR(
            last["hist"].toDouble(), last["macd"].toDouble() - last["signal"].toDouble(), 1e-9);
    }
}

// Rebuilds the book's totals from its rows, then checks what a user without positions is answered.
TEST_F(AnalyticsTest, PortfolioIsMarkedToTheLivePrice)
{
    const QJsonObject p = report("/v1/portfolio", s_admin);
    expectKeys(p,
        { "user", "asof", "positions", "market_value", "cost_basis", "unrealized", "unrealized_pct",
            "vol_pct", "vol_window", "basis_days" });
    double mv = 0, weights = 0;
    for (const QJsonValue& v : p["positions"].toArray()) {
        const QJsonObject pos = v.toObject();
        expectKeys(pos,
            { "symbol", "qty", "avg_cost", "last", "market_value", "cost_basis", "unrealized",
                "unrealized_pct", "weight_pct" });
        const QString sym = pos["symbol"].toString();
        EXPECT_EQ(pos["last"].toDouble(), h().box().market().lastPrice(sym));
        // The tolerance is just over half a cent, the most that rounding a value to cents can move
        // it.
        EXPECT_NEAR(
            pos["market_value"].toDouble(), pos["qty"].toDouble() * pos["last"].toDouble(), 0.006);
        mv += pos["market_value"].toDouble();
        weights += pos["weight_pct"].toDouble();
    }
    // Ties the test to the seeded book: a test that leaves another admin position behind would
    // break this count.
    EXPECT_EQ(p["positions"].toArray().size(), 3);
    // Four amounts rounded to cents, three rows and the total, can each be off by 0.005, which
    // together makes 0.02.
    EXPECT_NEAR(p["market_value"].toDouble(), mv, 0.02);
    EXPECT_NEAR(weights, 100, 0.02);
    EXPECT_GT(p["vol_pct"].toDouble(), 0);
    EXPECT_EQ(p["basis_days"].toInt(), 252); // the book holds weekday-only instruments

    // Bob is given no positions anywhere in this suite, so his book is empty. The report still
    // answers 200 with an empty list.
    const QJsonObject empty = report("/v1/portfolio", h().login("bob"));
    EXPECT_TRUE(empty["positions"].toArray().isEmpty());
    EXPECT_EQ(empty["market_value"].toDouble(), 0);
    // The value of an empty book is a true zero, but its volatility is undefined and therefore
    // null; a zero would read as a book without risk.
    EXPECT_TRUE(empty["vol_pct"].isNull());
}

// Tests the relations that must hold between the risk figures without fixing their values, so it
// does not depend on particular generated prices.
TEST_F(AnalyticsTest, RiskModelHoldsTogether)
{
    const QJsonObject r = report("/v1/risk", s_admin);
    expectKeys(r,
        { "user", "asof", "window", "basis_days", "benchmark", "bench_ok", "market_value",
            "vol_pct", "beta", "r2", "systematic_vol_pct", "specific_vol_pct", "var_hist_95_pct",
            "var_hist_99_pct", "cvar_95_pct", "var_param_95_pct", "var_param_99_pct", "var_95_usd",
            "positions", "factors", "dropped", "source" });
    EXPECT_EQ(r["benchmark"].toString(), "SPY");
    EXPECT_TRUE(r["bench_ok"].toBool());
    // A lower bound is enough for this mixed book; alice's single-instrument book below is held to
    // exactly 252 returns.
    EXPECT_GE(r["window"].toInt(), 200);
    const double vol = r["vol_pct"].toDouble(), sys = r["systematic_vol_pct"].toDouble(),
                 specific = r["specific_vol_pct"].toDouble(), r2 = r["r2"].toDouble();
    EXPECT_GE(r2, 0);
    EXPECT_LE(r2, 1);
    // The two parts add up as variances, not as volatilities: 12 percent systematic and 5 percent
    // specific make 13 percent in total, since 144 + 25 = 169.
    EXPECT_NEAR(sys * sys + specific * specific, vol * vol, 1e-2);
    // VaR is a positive loss here, so the 99 percent figure lies at least as far out in the tail
    // as the 95 percent one.
    EXPECT_GE(r["var_hist_99_pct"].toDouble(), r["var_hist_95_pct"].toDouble());
    // Conditional VaR averages the losses at or beyond the VaR level, so it cannot be smaller than
    // VaR.
    EXPECT_GE(r["cvar_95_pct"].toDouble(), r["var_hist_95_pct"].toDouble());
    EXPECT_GE(r["var_param_99_pct"].toDouble(), r["var_param_95_pct"].toDouble());
    // The dollar figure is the historical percentage applied to the book: 2 percent of 50000 is
    // 1000. The one-dollar tolerance leaves room for rounding in the percentage.
    EXPECT_NEAR(r["var_95_usd"].toDouble(),
        r["var_hist_95_pct"].toDouble() / 100 * r["market_value"].toDouble(), 1.0);
    double riskShares = 0, weights = 0;
    for (const QJsonValue& v : r["positions"].toArray()) {
        const QJsonObject p = v.toObject();
        expectKeys(p,
            { "symbol", "weight_pct", "vol_pct", "beta", "risk_contrib_pct", "return_contrib_pct",
                "window_return_pct" });
        // Risk contributions are shares of the whole book's risk and are only bound to add up to
        // 100; no single one is checked, as a hedging position can have a negative share.
        riskShares += p["risk_contrib_pct"].toDouble();
        weights += p["weight_pct"].toDouble();
        // Weight times the instrument's own return over the window: 40 percent of the book
        // returning 10 percent contributes 4 points.
        EXPECT_NEAR(p["return_contrib_pct"].toDouble(),
            p["weight_pct"].toDouble() / 100 * p["window_return_pct"].toDouble(), 1e-2);
        if (p["symbol"].toString() == "SPY") {
            EXPECT_NEAR(p["beta"].toDouble(), 1.0, 1e-9); // the benchmark against itself
        }
    }
    EXPECT_NEAR(riskShares, 100, 1e-2);
    EXPECT_NEAR(weights, 100, 0.05);
    // Collects the factor symbols so that the check after the loop is independent of their order
    // and still passes if more factors are added.
    QSet<QString> proxies;
    for (const QJsonValue& v : r["factors"].toArray()) {
        expectKeys(v.toObject(), { "factor", "symbol", "beta" });
        EXPECT_TRUE(v.toObject()["beta"].isDouble());
        proxies << v.toObject()["symbol"].toString();
    }
    EXPECT_TRUE(proxies.contains("MTUM") && proxies.contains("QUAL") && proxies.contains("VLUE")
        && proxies.contains("USMV") && proxies.contains("IWM"));
}

TEST_F(AnalyticsTest, RiskReadsTheBenchmarkUnderTheUsersGrants)
{
    // Alice holds only BTC-USD and has no SPY feed: no benchmark figures, but the book's own
    // figures are the plain statistics of BTC's daily returns over the window.
    const QJsonObject r = report("/v1/risk", s_alice);
    // A benchmark the user may not read does not make the request fail: report() has already
    // required a 200, and only the figures that need SPY become null.
    EXPECT_FALSE(r["bench_ok"].toBool());
    EXPECT_TRUE(r["beta"].isNull());
    EXPECT_TRUE(r["r2"].isNull());
    EXPECT_TRUE(r["systematic_vol_pct"].isNull());
    for (const QJsonValue& v : r["factors"].toArray())
        EXPECT_TRUE(v.toObject()["beta"].isNull());
    const int window = r["window"].toInt();
    // Fatal because window is used below as an offset back from the end of the closes.
    ASSERT_EQ(window, 252);
    // The report's window counts returns, so window + 1 closes are taken from the end: 253 closes
    // for 252 returns.
    const std::vector<double> c = dailyCloses("BTC-USD", s_alice);
    const std::vector<double> rets
        = quant::simpleReturns(std::vector<double>(c.end() - window - 1, c.end()));
    // The basis follows the instruments held and not the window: 252 returns are used, but a book
    // of crypto alone is annualised over 365 days.
    EXPECT_EQ(r["basis_days"].toInt(), 365);
    EXPECT_NEAR(r["vol_pct"].toDouble(), *quant::annualisedVol(rets, 365) * 100, 1e-3);
    // The quant functions take the confidence level, 0.95, not the tail size 0.05, and return
    // fractions that are scaled to percent here.
    EXPECT_NEAR(r["var_hist_95_pct"].toDouble(), *quant::historicalVaR(rets, 0.95) * 100, 1e-3);
    EXPECT_NEAR(r["cvar_95_pct"].toDouble(), *quant::conditionalVaR(rets, 0.95) * 100, 1e-3);
    EXPECT_NEAR(r["var_param_99_pct"].toDouble(), *quant::parametricVaR(rets, 0.99) * 100, 1e-3);
}

// Checks the chain against pricing identities that hold whatever the volatility, then the choice
// of expiry through the query.
TEST_F(AnalyticsTest, OptionChainPricesConsistently)
{
    const QJsonObject o = report("/v1/omon/AAPL", s_alice);
    expectKeys(o,
        { "symbol", "spot", "expiry", "dte", "expiries", "risk_free_pct", "rate_source",
            "atm_iv_pct", "expected_move_pct", "rows", "source" });
    const QJsonArray expiries = o["expiries"].toArray();
    // Fatal because first() and expiries[1] are used further down.
    ASSERT_GE(expiries.size(), 4);
    for (int i = 1; i < expiries.size(); ++i)
        EXPECT_LT(expiries[i - 1].toDouble(), expiries[i].toDouble());
    // Without an expiry in the query the nearest one is served.
    EXPECT_EQ(o["expiry"].toDouble(), expiries.first().toDouble());
    EXPECT_GT(o["expiry"].toDouble(), double(h().clock().now->load()));
    const double spot = o["spot"].toDouble();
    // The rate arrives in percent and the stamps in milliseconds, while the parity formula needs a
    // fraction and years. An expiry thirty days ahead gives T = 30 / 365, about 0.082.
    const double r = o["risk_free_pct"].toDouble() / 100;
    const double T
        = (o["expiry"].toDouble() - double(h().clock().now->load())) / (365.0 * 86400000);
    const QJsonArray rows = o["rows"].toArray();
    ASSERT_GE(rows.size(), 10);
    // Starting from zero makes the first comparison demand a positive strike; after that the
    // strikes must rise strictly, without duplicates.
    double prevStrike = 0;
    int withoutPut = 0;
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        const double k = row["strike"].toDouble();
        EXPECT_GT(k, prevStrike);
        prevStrike = k;
        ASSERT_TRUE(row["call"].isObject()) << k;
        // Far above the money only calls are listed.
        if (row["put"].isNull()) {
            // With a spot of 200, only strikes above 210 may lack a put.
            EXPECT_GT(k, spot * 1.05) << "a missing put lies well above the money";
            ++withoutPut;
            // The remaining checks compare the two sides of a strike, so a row with a call alone
            // ends here.
            continue;
        }
        // At one strike the call minus the put must equal spot minus the discounted strike. Spot
        // 200, strike 190, a 4 percent rate and a quarter of a year give 200 - 190 * 0.99005,
        // about 11.89. Two prices each rounded by up to 0.005 explain the tolerance just above
        // 0.01.
        const QJsonObject call = row["call"].toObject(), put = row["put"].toObject();
        for (const QJsonObject& side : { call, put })
            expectKeys(side,
                { "last", "bid", "ask", "volume", "open_interest", "iv_pct", "delta", "gamma",
                    "theta", "vega" });
        EXPECT_GE(call["delta"].toDouble(), 0);
        EXPECT_LE(call["delta"].toDouble(), 1);
        EXPECT_LE(put["delta"].toDouble(), 0);
        EXPECT_LE(call["bid"].toDouble(), call["ask"].toDouble());
        // Put-call parity on the model prices (each rounded to a cent).
        EXPECT_NEAR(
            call["last"].toDouble() - put["last"].toDouble(), spot - k * std::exp(-r * T), 0.011)
            << k;
        // Call delta minus put delta is one for a European option without dividends.
        EXPECT_NEAR(call["delta"].toDouble() - put["delta"].toDouble(), 1.0, 2e-4);
    }
    EXPECT_GT(withoutPut, 0) << "some strikes list no put";
    EXPECT_LT(withoutPut, rows.size() / 2);
    // A volatility sent as a fraction, say 0.25 where 25 is meant, would fail this bound.
    EXPECT_GT(o["atm_iv_pct"].toDouble(), 5);
    EXPECT_GT(o["expected_move_pct"].toDouble(), 0);

    // The report lists expiries in milliseconds but the query takes seconds.
    const qint64 second = qint64(expiries[1].toDouble()) / 1000;
    const QJsonObject later = report("/v1/omon/AAPL?expiry=" + QByteArray::number(second), s_alice);
    EXPECT_EQ(later["expiry"].toDouble(), expiries[1].toDouble());
    EXPECT_GT(later["dte"].toDouble(), o["dte"].toDouble());
    // An expiry of zero counts as no choice and falls back to the nearest.
    EXPECT_EQ(report("/v1/omon/AAPL?expiry=0", s_alice)["expiry"].toDouble(),
        expiries.first().toDouble());
    // A well-formed expiry that is not listed answers 404 and does not fall back to a neighbouring
    // one.
    EXPECT_EQ(h().getAnalytics("/v1/omon/AAPL?expiry=12345", s_alice).status, 404);
    EXPECT_EQ(h().getAnalytics("/v1/omon/EURUSD", s_alice).status, 404);
}

TEST_F(AnalyticsTest, DeepChainsListMoreExpiriesThanShallowOnes)
{
    // The deep flag selects the expectation: more than ten expiries, or exactly four.
    const struct
    {
        const char* symbol;
        bool deep;
    } rows[] = { { "AAPL", true }, { "SPY", true }, { "BTC-USD", true }, { "JPM", false },
        { "XOM", false } };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.symbol);
        const QJsonArray expiries
            = report(QByteArray("/v1/omon/") + r.symbol, s_admin)["expiries"].toArray();
        if (r.deep)
            EXPECT_GT(expiries.size(), 10);
        else
            EXPECT_EQ(expiries.size(), 4) << "the next four monthlies";
        for (int i = 1; i < expiries.size(); ++i)
            EXPECT_LT(expiries[i - 1].toDouble(), expiries[i].toDouble());
        // Every listed expiry, the last included, can be asked for.
        const qint64 last = qint64(expiries.last().toDouble()) / 1000;
        // Converts the stamp to seconds for the query and expects the original milliseconds back,
        // which works only if expiries fall on whole seconds.
        EXPECT_EQ(report(QByteArray("/v1/omon/") + r.symbol + "?expiry=" + QByteArray::number(last),
                      s_admin)["expiry"]
                      .toDouble(),
            expiries.last().toDouble());
    }
}

TEST_F(AnalyticsTest, DescribeLeavesOutAnExchangeOrCurrencyThatDoesNotApply)
{
    // The flags say whether a field applies to the symbol; one that does not apply must be null.
    const struct
    {
        const char* symbol;
        bool exchange, currency;
    } rows[] = { { "AAPL", true, true }, { "BTC-USD", false, true }, { "UST10Y", true, false },
        { "EURUSD", true, true } };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.symbol);
        const QJsonObject d = report(QByteArray("/v1/describe/") + r.symbol, s_admin);
        // The string and null checks are a pair. A missing key reads as undefined in Qt, which is
        // neither, so the key must be present with an explicit null; an empty string fails too.
        EXPECT_EQ(d["exchange"].isString(), r.exchange);
        EXPECT_EQ(d["exchange"].isNull(), !r.exchange);
        EXPECT_EQ(d["currency"].isString(), r.currency);
        EXPECT_EQ(d["currency"].isNull(), !r.currency);
    }
}

// Compares a user with two feeds to the administrator, whose row count must equal the whole
// universe.
TEST_F(AnalyticsTest, ScreenerListsOnlyEntitledRows)
{
    const QJsonObject alice = report("/v1/eqs", s_alice);
    expectKeys(alice, { "asof", "universe", "funda_symbols", "rows", "window_days", "source" });
    QStringList symbols;
    for (const QJsonValue& v : alice["rows"].toArray())
        symbols << v.toObject()["symbol"].toString();
    // Compared as a list, so the order of the rows is checked along with the filter.
    EXPECT_EQ(symbols, QStringList({ "BTC-USD", "ETH-USD" }));

    const QJsonObject admin = report("/v1/eqs", s_admin);
    EXPECT_EQ(admin["rows"].toArray().size(), admin["universe"].toInt());
    EXPECT_GT(admin["funda_symbols"].toInt(), 5);
    // Records that the MSFT row was met; without it the checks inside the branch could pass by
    // never running.
    bool sawFundamentals = false;
    for (const QJsonValue& v : admin["rows"].toArray()) {
        const QJsonObject row = v.toObject();
        expectKeys(row,
            { "symbol", "asset_class", "last", "ret_1w_pct", "ret_1m_pct", "ret_3m_pct",
                "ret_1y_pct", "vol_1y_pct", "max_dd_1y_pct", "fy", "net_margin_pct", "roe_pct",
                "rev_growth_pct", "pe", "bars", "source" });
        EXPECT_TRUE(
            QSet<QString>({ "equity", "crypto", "fx" }).contains(row["asset_class"].toString()));
        if (row["symbol"].toString() == "MSFT") {
            sawFundamentals = true;
            EXPECT_TRUE(row["pe"].isDouble());
            EXPECT_TRUE(row["fy"].isString());
        }
    }
    EXPECT_TRUE(sawFundamentals);
}

TEST_F(AnalyticsTest, CorrelationOfTheWatchlist)
{
    const QJsonObject c = report("/v1/corr", s_admin);
    expectKeys(c,
        { "asof", "benchmark", "bench_ok", "window", "basis_days", "symbols", "matrix", "betas",
            "vols", "dropped", "source" });
    const QJsonArray symbols = c["symbols"].toArray();
    const QJsonArray m = c["matrix"].toArray();
    // A matrix of one or two symbols would leave little to test beyond the diagonal.
    ASSERT_GE(symbols.size(), 3);
    ASSERT_EQ(m.size(), symbols.size());
    for (int i = 0; i < m.size(); ++i) {
        ASSERT_EQ(m[i].toArray().size(), symbols.size());
        EXPECT_NEAR(m[i].toArray()[i].toDouble(), 1.0, 1e-12);
        // Walks both halves of the matrix, since a correlation must be the same read either way.
        for (int j = 0; j < m.size(); ++j) {
            EXPECT_NEAR(m[i].toArray()[j].toDouble(), m[j].toArray()[i].toDouble(), 1e-12);
            // The bound has no tolerance: a coefficient pushed by floating-point error to slightly
            // more than 1 would fail.
            EXPECT_LE(std::abs(m[i].toArray()[j].toDouble()), 1.0);
        }
    }
    EXPECT_TRUE(c["bench_ok"].toBool());
    EXPECT_EQ(c["betas"].toArray().size(), symbols.size());
    EXPECT_EQ(c["vols"].toArray().size(), symbols.size());

    // Bob watches BTC-USD and ETH-USD but holds only the BTC feed: ETH is dropped.
    const QString bob = h().login("bob");
    // The feed is granted first because the watchlist refuses a symbol whose feed the user lacks.
    // Revoking it afterwards leaves ETH-USD on the list without a feed, which is the state under
    // test.
    request(h().data(), "PUT", "/v1/admin/entitlements/bob/md.ETH-USD", s_admin);
    request(h().data(), "PUT", "/v1/watchlist/ETH-USD", bob);
    request(h().data(), "DELETE", "/v1/admin/entitlements/bob/md.ETH-USD", s_admin);
    const QJsonObject b = report("/v1/corr", bob);
    EXPECT_EQ(b["symbols"].toArray(), QJsonArray({ "BTC-USD" }));
    EXPECT_EQ(b["dropped"].toArray(), QJsonArray({ "ETH-USD" }));
    // Bob has no SPY feed either, so betas are null, while volatility needs only the symbol's own
    // bars and is still a number.
    EXPECT_FALSE(b["bench_ok"].toBool());
    EXPECT_TRUE(b["betas"].toArray().first().isNull());
    EXPECT_TRUE(b["vols"].toArray().first().isDouble());
}
