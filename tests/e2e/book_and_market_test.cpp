/*
 * Drives the portfolio, risk, screener and commodities panels with clicks and keys against a
 * sandbox gateway. The first two tests sign in through the library and show panels on their own;
 * the last one signs in through the whole app, because it is about where a new panel lands in the
 * dock. Positions entered in the portfolio are what the risk panel then reads, so their order
 * within that test matters. Loading is awaited by polling, while sorting and filtering in the
 * screener are checked straight after the click, with no wait.
 */
#include "SandboxProcess.h"
#include "TestAccess.h"
#include "testing.h"

#include "App.h"
#include "components/frame/CommandBar.h"
#include "components/frame/Login.h"
#include "components/frame/Terminal.h"
#include "components/frame/Workspace.h"
#include "components/functions/CommoditiesPanel.h"
#include "components/functions/PortfolioPanel.h"
#include "components/functions/RiskDrawings.h"
#include "components/functions/RiskPanel.h"
#include "components/functions/ScreenerPanel.h"
#include "components/panel/Chips.h"
#include "components/panel/PanelFrame.h"
#include "dock/DockArea.h"
#include "lib/SecretStore.h"
#include "lib/auth.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace verdanix;

namespace {

class BookAndMarket : public ::testing::Test
{
protected:
    void SetUp() override { core::installSecretStore(std::make_shared<core::MemorySecretStore>()); }

    // Signs in without a window, for tests that need panels alone. The result stays empty until
    // the callback runs, which tells no answer yet from an answer that is an error; the two checks
    // report these separately.
    void signIn(const QString& user)
    {
        std::optional<core::Result<core::AuthState>> result;
        core::login(&context, user, "verdanix",
            [&](core::Result<core::AuthState> r) { result = std::move(r); });
        ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }, 20000));
        ASSERT_TRUE(result->has_value());
    }

    // True once the frame shows content, so loading or any other state keeps the caller waiting.
    static bool loaded(ui::PanelFrame* frame)
    {
        return frame->state() == ui::PanelFrame::State::Content;
    }

    // googletest builds a new fixture for each test, so each gets its own sandbox, already
    // constructed when SetUp runs. The portfolio test relies on this when it expects to start
    // without positions.
    test::SandboxProcess sandbox;
    QObject context;
};

} // namespace

TEST_F(BookAndMarket, PortfolioSetsTwoPositionsAndRiskDecomposesThem)
{
    signIn("admin");
    ui::PortfolioPanel port;
    port.resize(1000, 700);
    port.show();
    ASSERT_TRUE(test::waitFor([&] { return port.report().has_value(); }, 20000));
    EXPECT_TRUE(port.report()->positions.isEmpty());
    // Fills the form, presses the button and waits until the report holds the given number of
    // rows. Typing adds to what a field already holds, so the second call also depends on the form
    // being empty again after the first: a leftover 20 before 0.25 would be read as 200.25.
    const auto set = [&](const QString& sym, const QString& qty, const QString& cost, int rows) {
        QTest::keyClicks(port.symbolField(), sym);
        QTest::keyClicks(port.qtyField(), qty);
        QTest::keyClicks(port.costField(), cost);
        QTest::mouseClick(ui::TestAccess::setButton(port), Qt::LeftButton);
        return test::waitFor([&] { return port.report()->positions.size() == rows; }, 20000);
    };
    // Typed in lower case on purpose; the risk table is later expected to list it as AAPL.
    ASSERT_TRUE(set("aapl", "20", "150", 1));
    ASSERT_TRUE(set("BTC-USD", "0.25", "50000", 2));
    EXPECT_FALSE(port.errorLine()->isVisible());
    // The second row is the BTC-USD position, whose 0.25 is shown with four decimals.
    EXPECT_EQ(port.table()->model()->index(1, 1).data().toString(), "0.2500");
    EXPECT_NE(port.report()->volPct, std::nullopt) << "the book is marked on real bars";

    // Created after both positions are saved, since it loads the book for itself and is not linked
    // to the portfolio panel here.
    ui::RiskPanel risk;
    risk.resize(1000, 1200);
    risk.show();
    ASSERT_TRUE(test::waitFor([&] { return loaded(risk.frame()); }, 30000));
    EXPECT_FALSE(risk.emptyLine()->isVisible());
    ui::DataTable* positions = ui::TestAccess::positionTable(risk);
    ASSERT_EQ(positions->model()->rowCount(), 2);
    QStringList symbols { positions->model()->index(0, 0).data().toString(),
        positions->model()->index(1, 0).data().toString() };
    // The order of the rows is left to the panel, so the names are sorted before they are
    // compared.
    symbols.sort();
    EXPECT_EQ(symbols, QStringList({ "AAPL", "BTC-USD" }));
    // Two holdings share the whole risk and the whole weight.
    double weights = 0, shares = 0;
    for (int r = 0; r < 2; ++r) {
        // The last character is the percent sign, so 62.5% is read as 62.5. The shown figures are
        // rounded, so their sum may miss 100 slightly, hence the tolerance of 0.2.
        weights += positions->model()->index(r, 1).data().toString().chopped(1).toDouble();
        shares += positions->model()->index(r, 2).data().toString().chopped(1).toDouble();
        // The fourth column holds a widget in place of text, so its presence is checked and not
        // its data.
        EXPECT_NE(positions->indexWidget(positions->model()->index(r, 3)), nullptr);
    }
    EXPECT_NEAR(weights, 100, 0.2);
    EXPECT_NEAR(shares, 100, 0.2);
    // The administrator reads the benchmark: the split and the factor betas are there.
    EXPECT_TRUE(risk.split()->isVisible());
    EXPECT_TRUE(risk.split()->legend().first().startsWith("systematic "));
    EXPECT_GT(risk.split()->systematicRect().width(), 0);
    ASSERT_EQ(risk.factors()->factors().size(), 6);
    // A dash stands for a beta that could not be given, so each of the six factors must show
    // something else.
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(risk.factors()->betaText(i), "—");
    EXPECT_EQ(ui::TestAccess::varTable(risk)->model()->rowCount(), 2);
}

TEST_F(BookAndMarket, ScreenerSortsAndFiltersLocally)
{
    signIn("admin");
    ui::ScreenerPanel eqs;
    eqs.resize(1200, 800);
    eqs.show();
    ASSERT_TRUE(test::waitFor([&] { return loaded(eqs.frame()); }, 30000));
    // Enough rows for the sorting and filtering checks to mean something; a nearly empty list
    // would pass them too easily.
    ASSERT_GT(eqs.shown().size(), 20);
    const auto pe = [](const core::EqsRow& r) { return r.pe; };

    // P/E, highest first; the rows without one (crypto, FX, funds) come last.
    QHeaderView* header = eqs.table()->horizontalHeader();
    // Aims five pixels inside the P/E header, which is section 12. The click goes to the viewport
    // because that is where a header view receives its mouse events. If the columns are rearranged
    // this number must follow, and the check of sortKey shows when it has not.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(12) + 5, header->height() / 2));
    ASSERT_EQ(eqs.state().sortKey, "pe");
    const QList<core::EqsRow> byPe = eqs.shown();
    // Set at the first row without a P/E; any figure after that is a failure. So 40, 25, none,
    // none passes, while 40, none, 25 does not.
    bool nulls = false;
    for (qsizetype i = 0; i < byPe.size(); ++i) {
        if (!pe(byPe[i])) {
            nulls = true;
            continue;
        }
        EXPECT_FALSE(nulls) << "a P/E after the rows without one";
        if (i > 0 && pe(byPe[i - 1])) {
            EXPECT_GE(*pe(byPe[i - 1]), *pe(byPe[i]));
        }
    }
    // Without such a row in the data, the check that they come last would have tested nothing.
    EXPECT_TRUE(nulls);

    QTest::mouseClick(eqs.chips()->chip("FX"), Qt::LeftButton);
    ASSERT_FALSE(eqs.shown().isEmpty());
    for (const core::EqsRow& r : eqs.shown())
        EXPECT_EQ(r.assetClass, "fx");
    // Takes what follows the first point: 1.0850 gives 0850, four characters.
    EXPECT_EQ(eqs.table()->model()->index(0, 2).data().toString().section('.', 1).size(), 4)
        << "FX prices with 4 decimals";

    // Takes the FX filter off first, so the volatility limit is tried on all asset classes and not
    // on currencies alone.
    QTest::mouseClick(eqs.chips()->chip("ALL"), Qt::LeftButton);
    QTest::keyClicks(ui::TestAccess::maxVolField(eqs), "15");
    ASSERT_FALSE(eqs.shown().isEmpty());
    for (const core::EqsRow& r : eqs.shown())
        EXPECT_LE(*r.vol1yPct, 15);
}

TEST_F(BookAndMarket, BoardClickOpensTheCurveBesideIt)
{
    auto store = std::make_shared<core::MemorySecretStore>();
    core::installSecretStore(store);
    ui::App app;
    app.resize(1400, 900);
    app.show();
    ASSERT_TRUE(app.showsLogin());
    QTest::keyClicks(ui::TestAccess::usernameField(*app.login()), "alice");
    QTest::keyClicks(ui::TestAccess::passwordField(*app.login()), "verdanix");
    QTest::keyClick(ui::TestAccess::passwordField(*app.login()), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return !app.showsLogin(); }, 20000));
    // The login page goes away before the gateway has accepted the session, and the command typed
    // next needs that session.
    ASSERT_TRUE(test::waitFor([&] { return app.terminal()->gateway().state().authed(); }, 10000));

    QLineEdit* input = ui::TestAccess::commandBar(*app.terminal())->input();
    QTest::keyClicks(input, "CMDTY");
    QTest::keyClick(input, Qt::Key_Return);
    dock::DockArea* dock = app.terminal()->workspace()->dock();
    // The wait for exactly one panel also shows that the dock was empty before the command, so
    // first() is the board.
    ASSERT_TRUE(test::waitFor([&] { return dock->panels().size() == 1; }, 10000));
    const QString boardId = dock->panels().first();
    EXPECT_EQ(dock->title(boardId), "CMDTY · COMMODITIES");
    auto* renderer = dynamic_cast<ui::FnRenderer*>(dock->renderer(boardId));
    ASSERT_NE(renderer, nullptr);
    auto* board = qobject_cast<ui::CommoditiesPanel*>(renderer->surface());
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return loaded(board->frame()); }, 20000));

    // The first commodity row (under the ENERGY caption) is the crude oil front month.
    ui::DataTable* table = board->table();
    // Row 0 is the ENERGY caption, so the click needs at least one row after it.
    ASSERT_GT(table->model()->rowCount(), 2);
    // visualRect is given in viewport coordinates, so the click must go to the viewport too.
    const QRect row = table->visualRect(table->model()->index(1, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(test::waitFor([&] { return dock->panels().size() == 2; }, 10000));
    // The order in which the dock lists its panels is not assumed: the curve is whichever of the
    // two is not the board.
    const QString curveId
        = dock->panels().last() == boardId ? dock->panels().first() : dock->panels().last();
    EXPECT_EQ(dock->title(curveId), "CL=F CMDTY · CURVE");
    EXPECT_EQ(dock->title(boardId), "CMDTY · COMMODITIES") << "the board stays in place";
    // Beside it: the root now holds the board's group, then the curve's.
    const QJsonArray groups
        = dock->toJSON().value("grid").toObject().value("root").toObject().value("data").toArray();
    ASSERT_EQ(groups.size(), 2);
    // Each group must hold exactly one view. Had the curve opened as a tab on the board, there
    // would be one group with two ids.
    EXPECT_EQ(groups[0].toObject().value("data").toObject().value("views").toArray(),
        QJsonArray({ boardId }));
    EXPECT_EQ(groups[1].toObject().value("data").toObject().value("views").toArray(),
        QJsonArray({ curveId }));

    // The board and the curve are the same class of panel in two forms, so the cast alone does not
    // tell them apart; the badge and the drawing do.
    auto* curve = qobject_cast<ui::CommoditiesPanel*>(
        dynamic_cast<ui::FnRenderer*>(dock->renderer(curveId))->surface());
    ASSERT_NE(curve, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return loaded(curve->frame()); }, 20000));
    EXPECT_EQ(curve->badge()->text(), "BACKWARDATION");
    // It takes two points at least to draw a curve.
    EXPECT_GE(curve->drawing()->points().size(), 2);
}
