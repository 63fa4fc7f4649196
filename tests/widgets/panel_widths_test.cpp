#include "AppStyle.h"
#include "CannedReports.h"
#include "CutFinder.h"
#include "TestAccess.h"
#include "ViewFixture.h"

#include "components/frame/FunctionRegistry.h"
#include "components/frame/Workspace.h"
#include "components/functions/SearchPanel.h"
#include "components/panel/DataTable.h"
#include "components/panel/PanelFrame.h"

#include <QScrollArea>
#include <QTest>

using namespace verdanix;

namespace {

/// The panel widths traders use: four panels side by side at 1280 px (beside the market monitor,
/// or without it), three at 1600, one wide.
constexpr int WIDTHS[] = { 240, 300, 420, 960 };
constexpr int PANEL_HEIGHT = 700;

/// What each view is opened with: the symbol of a command a user would type.
QString symbolFor(const QString& fn)
{
    static const QStringList withSymbol { "GP", "COMP", "DES", "STAT", "FA", "EVTS", "OMON", "N" };
    if (withSymbol.contains(fn))
        return QStringLiteral("AAPL");
    // The alerts form follows a live price, which only crypto has on a Sunday.
    if (fn == u"ALRT")
        return QStringLiteral("BTC-USD");
    return {};
}

class PanelWidths : public test::ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        seedNews = test::cannedReport("news");
        seedWatchlist = test::cannedReport("watchlist");
        for (const auto& [prefix, name] : test::cannedRoutes())
            route(prefix, { 200, test::cannedReport(name) });
    }

    /// The gateway of the administrator, with live prices for the watchlist and the book.
    core::Gateway& liveGateway()
    {
        core::Gateway& g = gateway(test::cannedAdminFeeds());
        const struct
        {
            const char* symbol;
            double price;
        } quotes[] = {
            { "BTC-USD", 45123.45 },
            { "ETH-USD", 2772.69 },
            { "AAPL", 133.18 },
            { "SPY", 530.53 },
            { "EURUSD", 1.03782 },
            { "ASML.AS", 998.58 },
        };
        for (const auto& q : quotes)
            socket->deliver(test::frames::quote(
                q.symbol, q.price, clock.now(), q.price - 0.01, q.price + 0.01));
        EXPECT_TRUE(test::waitFor([&] { return g.state().quote("ASML.AS") != nullptr; }));
        return g;
    }

    /// Runs the event loop until the view has asked for everything and shown every answer.
    static bool settled(QWidget* surface)
    {
        const auto done = [surface] {
            if (test::requestsInFlight() > 0)
                return false;
            for (const ui::PanelFrame* frame : surface->findChildren<ui::PanelFrame*>())
                if (frame->loading())
                    return false;
            return true;
        };
        if (!test::waitFor(done))
            return false;
        // Answers post layout requests and sometimes a follow-up request (a chart's studies).
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return test::waitFor(done);
    }
};

} // namespace

TEST_F(PanelWidths, EveryViewShowsEveryFigureWholeAndCutsTextOnlyWithAnEllipsis)
{
    test::AppStyle style;
    core::Gateway& g = liveGateway();
    QList<ui::FnParams> opened;
    for (const ui::FnView& view : ui::fnViews()) {
        opened << ui::FnParams { view.fn, symbolFor(view.fn), QString() };
        // The commodities view has a second face: one contract's curve.
        if (view.fn == u"CMDTY")
            opened << ui::FnParams { view.fn, QStringLiteral("CL=F"), QString() };
    }
    int checked = 0;
    for (const ui::FnParams& params : opened) {
        for (const int width : WIDTHS) {
            SCOPED_TRACE(QStringLiteral("%1 %2 at %3 px")
                             .arg(params.symbol, params.fn)
                             .arg(width)
                             .toStdString());
            ui::FnRenderer renderer(g, {});
            QWidget* host = renderer.widget();
            host->resize(width, PANEL_HEIGHT);
            host->show();
            renderer.init(params.toJson(), {});
            ASSERT_NE(renderer.surface(), nullptr);
            // The finder shows its hits once a term is typed.
            if (auto* finder = qobject_cast<ui::SearchPanel*>(renderer.surface())) {
                QTest::keyClicks(finder->input(), "us");
                ASSERT_TRUE(test::waitFor([finder] { return !finder->rows().isEmpty(); }));
            }
            ASSERT_TRUE(settled(renderer.surface()));
            for (const ui::PanelFrame* frame : renderer.surface()->findChildren<ui::PanelFrame*>())
                EXPECT_EQ(frame->state(), ui::PanelFrame::State::Content)
                    << ui::TestAccess::statusLine(*frame)->text().toStdString();
            // Wrapped text settles its height over a few layout passes: a cut that stays fails.
            QStringList faults;
            const bool whole = test::waitFor(
                [&] {
                    faults = test::CutFinder(qobject_cast<QScrollArea*>(host)).faults();
                    return faults.isEmpty();
                },
                5000);
            EXPECT_TRUE(whole) << faults.join("\n").toStdString();
            ++checked;
            renderer.dispose();
            delete host;
        }
    }
    EXPECT_EQ(checked, opened.size() * std::size(WIDTHS));
}

TEST_F(PanelWidths, EmptyAndFailedViewsKeepTheirLinesInsideANarrowPanel)
{
    test::AppStyle style;
    core::Gateway& g = liveGateway();
    const QByteArray detail
        = R"({"detail":"the service could not compute this report right now — try again in a minute"})";
    const struct
    {
        const char* state;
        QList<QPair<QByteArray, test::CannedResponse>> answers; // over the recorded ones
        bool bare; // opened without a symbol
    } states[] = {
        { "an empty book",
            { { "/v1/positions", { 200, "[]" } },
                { "/v1/portfolio",
                    { 200,
                        R"({"positions":[],"total_value":0,"total_cost":0,"unrealized":0,"unrealized_pct":0})" } },
                { "/v1/risk", { 200, R"({"positions":[],"total_value":0})" } },
                { "/v1/alerts", { 200, "[]" } } },
            false },
        { "every service failing", { { "/v1/", { 500, detail } } }, false },
        { "no symbol", {}, true },
    };
    for (const auto& s : states) {
        for (const auto& [prefix, answer] : s.answers)
            route(prefix, answer);
        for (const ui::FnView& view : ui::fnViews()) {
            const ui::FnParams params { view.fn, s.bare ? QString() : symbolFor(view.fn),
                QString() };
            SCOPED_TRACE(QStringLiteral("%1 %2 with %3")
                             .arg(params.symbol, params.fn, QString::fromUtf8(s.state))
                             .toStdString());
            ui::FnRenderer renderer(g, {});
            QWidget* host = renderer.widget();
            host->resize(WIDTHS[0], PANEL_HEIGHT);
            host->show();
            renderer.init(params.toJson(), {});
            ASSERT_NE(renderer.surface(), nullptr);
            ASSERT_TRUE(settled(renderer.surface()));
            // Wrapped text settles its height over a few layout passes: a cut that stays fails.
            QStringList faults;
            const bool whole = test::waitFor(
                [&] {
                    faults = test::CutFinder(qobject_cast<QScrollArea*>(host)).faults();
                    return faults.isEmpty();
                },
                5000);
            EXPECT_TRUE(whole) << faults.join("\n").toStdString();
            renderer.dispose();
            delete host;
        }
        routes.clear();
        for (const auto& [prefix, name] : test::cannedRoutes())
            route(prefix, { 200, test::cannedReport(name) });
    }
}
