/*
 * Checks that the analytics reports value foreign holdings in dollars. The fixture starts one
 * sandbox for the suite and files the BOOK table as the admin's positions; the first test
 * recomputes each row from the market's last prices and compares the portfolio and risk reports
 * with it and with each other. The second gives bob a single yen stock, builds its dollar price
 * history from the served daily closes and expects volatility, value at risk and return to follow
 * from it. It uses its own user, so the admin's book stays as filed.
 */
#include "SandboxHarness.h"

#include "Market.h"
#include "Quant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace sandbox;
using namespace sandbox::test;

namespace {

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

/// One holding of the book and how its quote turns into dollars: through @p pair (multiplied
/// for XXXUSD, divided for USDXXX), then scaled from minor units (pence, cents).
struct Holding
{
    const char* symbol;
    double qty;
    double avgCost;
    // Empty for a price already in dollars or cents; usdPerUnit is then not read.
    const char* pair;
    bool usdPerUnit;
    double scale;
};

// USDJPY is held as an instrument of its own, priced in yen per dollar: 1000 units at price p are
// worth 1000 * p / p, so 1000 dollars whatever the rate.
const Holding BOOK[] = {
    { "AAPL", 10, 150, "", true, 1 },
    { "7203.T", 100, 3680, "USDJPY", false, 1 },
    { "VOD.L", 1000, 70, "GBPUSD", true, 0.01 },
    { "SAP.DE", 10, 190, "EURUSD", true, 1 },
    { "RELIANCE.NS", 5, 2800, "USDINR", false, 1 },
    { "0700.HK", 20, 370, "USDHKD", false, 1 },
    { "ZC=F", 50, 430, "", true, 0.01 },
    { "USDJPY", 1000, 148, "USDJPY", false, 1 },
};

class AnalyticsForeignBook : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_h = new Harness();
        s_admin = s_h->login("admin");
        for (const Holding& b : BOOK)
            request(s_h->data(), "PUT", QByteArray("/v1/positions/") + b.symbol, s_admin,
                json({ { "qty", b.qty }, { "avg_cost", b.avgCost } }));
    }
    static void TearDownTestSuite()
    {
        delete s_h;
        s_h = nullptr;
    }
    Harness& h() { return *s_h; }
    QJsonObject report(const QByteArray& path, const QString& token)
    {
        const HttpReply r = h().getAnalytics(path, token);
        EXPECT_EQ(r.status, 200) << path.constData() << ": " << r.body.constData();
        return r.object();
    }
    // With GBPUSD at 1.25, VOD.L gives 1.25 * 0.01 = 0.0125, so 1000 shares bought at 70 pence
    // cost 875 dollars. With USDJPY at 160, 7203.T gives 1 / 160 = 0.00625 dollars per yen.
    double usdPer(const Holding& b)
    {
        double rate = 1;
        if (*b.pair) {
            const double px = h().box().market().lastPrice(QString::fromLatin1(b.pair));
            rate = b.usdPerUnit ? px : 1 / px;
        }
        return rate * b.scale;
    }
    /// Daily closes as the data service serves them, by bar time.
    std::map<double, double> closes(const char* sym)
    {
        // Keyed by time, so the closes come out oldest first in whatever order the bars are
        // served.
        std::map<double, double> out;
        for (const QJsonValue& v :
            h().get(QByteArray("/v1/bars/") + sym + "?granularity=86400", s_admin).array())
            out[v.toObject()["ts"].toDouble()] = v.toObject()["close"].toDouble();
        return out;
    }
    static Harness* s_h;
    static QString s_admin;
};
Harness* AnalyticsForeignBook::s_h = nullptr;
QString AnalyticsForeignBook::s_admin;

} // namespace

TEST_F(AnalyticsForeignBook, EveryHoldingIsMarkedInDollarsAtTheLiveRate)
{
    const QJsonObject p = report("/v1/portfolio", s_admin);
    const QJsonArray positions = p["positions"].toArray();
    ASSERT_EQ(positions.size(), std::size(BOOK));
    double mv = 0, cost = 0, pnl = 0;
    std::map<QString, double> weights;
    for (const Holding& b : BOOK) {
        SCOPED_TRACE(b.symbol);
        const auto it = std::find_if(positions.begin(), positions.end(),
            [&](const QJsonValue& v) { return v.toObject()["symbol"].toString() == b.symbol; });
        ASSERT_NE(it, positions.end());
        const QJsonObject pos = it->toObject();
        const double rate = usdPer(b);
        // A price of 0 would make an inverted rate infinite, so the test stops here instead of
        // comparing with it.
        ASSERT_TRUE(std::isfinite(rate) && rate > 0);
        // Prices per unit stay in the instrument's own quote, as entered and as quoted
        // everywhere else; amounts are dollars, so the rows add up to the book.
        const double last = h().box().market().lastPrice(QString::fromLatin1(b.symbol));
        EXPECT_EQ(pos["avg_cost"].toDouble(), b.avgCost);
        EXPECT_EQ(pos["last"].toDouble(), last);
        EXPECT_NEAR(pos["market_value"].toDouble(), b.qty * last * rate, 0.006);
        EXPECT_NEAR(pos["cost_basis"].toDouble(), b.qty * b.avgCost * rate, 0.006);
        // Three amounts rounded to cents can disagree by one cent but not by two, and 0.011 lets
        // just the one through.
        EXPECT_NEAR(pos["unrealized"].toDouble(),
            pos["market_value"].toDouble() - pos["cost_basis"].toDouble(), 0.011);
        // The exchange rate cancels out: from 3680 to 3864 yen is 5 percent in dollars too when
        // both are converted at one rate.
        EXPECT_NEAR(pos["unrealized_pct"].toDouble(), (last / b.avgCost - 1) * 100, 0.006);
        mv += pos["market_value"].toDouble();
        cost += pos["cost_basis"].toDouble();
        pnl += pos["unrealized"].toDouble();
        weights[b.symbol] = pos["weight_pct"].toDouble();
    }
    // Eight rows each off by up to half a cent, plus the total's own rounding, come to 0.045.
    EXPECT_NEAR(p["market_value"].toDouble(), mv, 0.05);
    EXPECT_NEAR(p["cost_basis"].toDouble(), cost, 0.05);
    EXPECT_NEAR(p["unrealized"].toDouble(), pnl, 0.05);
    for (const QJsonValue& v : positions) {
        const QJsonObject pos = v.toObject();
        EXPECT_NEAR(pos["weight_pct"].toDouble(),
            pos["market_value"].toDouble() / p["market_value"].toDouble() * 100, 0.006)
            << pos["symbol"].toString().toStdString();
    }

    // The risk model adds the same dollar amounts up.
    const QJsonObject r = report("/v1/risk", s_admin);
    // A dropped holding would also shift the weights of the rest.
    EXPECT_TRUE(r["dropped"].toArray().isEmpty());
    EXPECT_NEAR(r["market_value"].toDouble(), p["market_value"].toDouble(), 0.011);
    ASSERT_EQ(r["positions"].toArray().size(), std::size(BOOK));
    for (const QJsonValue& v : r["positions"].toArray()) {
        const QString sym = v.toObject()["symbol"].toString();
        EXPECT_NEAR(v.toObject()["weight_pct"].toDouble(), weights.at(sym), 0.011)
            << sym.toStdString();
    }
}

TEST_F(AnalyticsForeignBook, AForeignHoldingMovesWithItsCurrency)
{
    // Bob holds Toyota alone: a dollar investor's book moves with the stock and the yen, so its
    // volatility and value at risk are those of the dollar value's daily returns.
    request(h().data(), "PUT", "/v1/admin/entitlements/bob/md.7203.T", s_admin);
    const QString bob = h().login("bob");
    ASSERT_EQ(request(h().data(), "PUT", "/v1/positions/7203.T", bob,
                  json({ { "qty", 100 }, { "avg_cost", 3680 } }))
                  .status,
        200);
    const std::map<double, double> stock = closes("7203.T"), yen = closes("USDJPY");
    std::vector<double> dollars;
    // Yen per share over yen per dollar is dollars per share: 3000 / 150 = 20. A day without a yen
    // close is left out.
    for (const auto& [ts, close] : stock)
        if (yen.count(ts))
            dollars.push_back(close / yen.at(ts));
    // 252 returns need 253 closes; with fewer, the iterator in returnsOver would land before the
    // start. The windows are pinned by ASSERT before use for the same reason.
    ASSERT_GT(dollars.size(), 300u);
    const auto returnsOver = [&](int window) {
        return quant::simpleReturns(std::vector<double>(dollars.end() - window - 1, dollars.end()));
    };

    const QJsonObject r = report("/v1/risk", bob);
    const int window = r["window"].toInt();
    ASSERT_EQ(window, 252);
    const std::vector<double> rets = returnsOver(window);
    EXPECT_NEAR(r["vol_pct"].toDouble(), *quant::annualisedVol(rets, 252) * 100, 1e-3);
    EXPECT_NEAR(r["var_hist_95_pct"].toDouble(), *quant::historicalVaR(rets, 0.95) * 100, 1e-3);
    // Bob's only holding is the whole book, so its return is the compounded dollar return.
    const QJsonObject only = r["positions"].toArray().first().toObject();
    EXPECT_NEAR(only["window_return_pct"].toDouble(), quant::compound(rets) * 100, 1e-3);

    const QJsonObject p = report("/v1/portfolio", bob);
    const int volWindow = p["vol_window"].toInt();
    // The portfolio report uses a shorter window than the risk report, here the last 91 closes.
    ASSERT_EQ(volWindow, 90);
    EXPECT_NEAR(
        p["vol_pct"].toDouble(), *quant::annualisedVol(returnsOver(volWindow), 252) * 100, 1e-3);
}
