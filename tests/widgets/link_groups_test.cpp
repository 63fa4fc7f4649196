#include "AppStyle.h"
#include "CannedReports.h"
#include "FakeSocket.h"
#include "ServiceFixture.h"
#include "frames.h"

#include "components/frame/LinkGroups.h"
#include "components/frame/Watchlist.h"
#include "components/frame/Workspace.h"
#include "components/panel/DataTable.h"
#include "dock/DockArea.h"
#include "dock/DockGroup.h"
#include "dock/DockTabBar.h"
#include "dock/TabMarker.h"
#include "theme.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QTest>

using namespace verdanix;
using test::CannedResponse;
namespace frames = test::frames;

TEST(LinkGroups, RetargetsEveryOtherPanelOfTheColourThatIsAboutASymbol)
{
    const QList<ui::LinkedPanel> panels {
        { "des", "blue", "DES", "AAPL" },
        { "gp", "blue", "GP", "AAPL" },
        { "eqs", "blue", "EQS", "" },
        { "gp-msft", "cyan", "GP", "MSFT" },
        { "loose", "", "GP", "AAPL" },
        { "already", "blue", "N", "TSLA" },
        { "bare", "blue", "DES", "" },
    };
    const struct
    {
        const char* name;
        QString link;
        QString symbol;
        QString except;
        QStringList expected;
    } rows[] = {
        { "a blue panel moved by a command: the other blue ones follow", "blue", "TSLA", "des",
            { "gp", "bare" } },
        { "a click outside the group (monitor): every blue panel", "blue", "NVDA", "",
            { "des", "gp", "already", "bare" } },
        { "the cyan group is one panel", "cyan", "NVDA", "", { "gp-msft" } },
        { "its only panel moved itself", "cyan", "NVDA", "gp-msft", {} },
        { "no colour: nothing", "", "NVDA", "loose", {} },
        { "a colour no panel has", "violet", "NVDA", "", {} },
        { "no symbol (a symbol-less function acknowledged)", "blue", "", "eqs", {} },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ui::linkedRetargets(panels, row.link, row.symbol, row.except), row.expected);
    }
}

TEST(LinkGroups, TheSixColoursReadApartFromTheThemesSignalColours)
{
    const QList<ui::theme::LinkColor>& colors = ui::theme::linkColors();
    ASSERT_EQ(colors.size(), 6);
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
            + std::abs(a.blue() - b.blue());
    };
    for (const auto& color : colors) {
        SCOPED_TRACE(color.name);
        EXPECT_EQ(ui::theme::linkColor(color.name), color.color);
        for (const QColor& signal :
            { ui::theme::AMBER, ui::theme::GREEN, ui::theme::RED, ui::theme::PANEL })
            EXPECT_GT(distance(color.color, signal), 120);
        for (const auto& other : colors) {
            if (&other != &color) {
                EXPECT_GT(distance(color.color, other.color), 90) << other.name;
            }
        }
    }
    EXPECT_FALSE(ui::theme::linkColor("").isValid());
    EXPECT_FALSE(ui::theme::linkColor("amber").isValid());
}

namespace {
struct Spec
{
    QString id;
    QString fn;
    QString symbol;
    QString range;
    QString link; ///< "" leaves the key out
};

/// A stored workspace document: each panel in a group of its own, side by side.
QByteArray layoutOf(const QList<Spec>& specs)
{
    QJsonArray leaves;
    QJsonObject panels;
    int group = 0;
    for (const Spec& s : specs) {
        leaves.append(QJsonObject { { "type", "leaf" }, { "size", 300 },
            { "data",
                QJsonObject { { "id", QString::number(++group) }, { "views", QJsonArray { s.id } },
                    { "activeView", s.id } } } });
        QJsonObject params { { "fn", s.fn }, { "symbol", s.symbol }, { "range", s.range } };
        if (!s.link.isEmpty())
            params.insert("link", s.link);
        panels.insert(s.id,
            QJsonObject { { "id", s.id }, { "contentComponent", "fn" }, { "title", s.id },
                { "params", params } });
    }
    const QJsonObject dock { { "grid",
                                 QJsonObject { { "root",
                                                   QJsonObject { { "type", "branch" },
                                                       { "data", leaves }, { "size", 700 } } },
                                     { "width", 300 * int(specs.size()) }, { "height", 700 },
                                     { "orientation", "HORIZONTAL" } } },
        { "panels", panels }, { "activeGroup", "1" } };
    return QJsonDocument(QJsonObject { { "layout", QJsonObject { { "v", 1 }, { "dock", dock } } } })
        .toJson();
}

class LinkedPanels : public test::ServiceFixture
{
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        clock.driveTimers();
        server.setHandler([this](const test::RecordedRequest& r) -> CannedResponse {
            if (r.target == "/v1/workspace" && r.method == "GET")
                return { 200, stored };
            if (r.target == "/v1/workspace" && r.method == "PUT") {
                saved = r.body;
                return { 200, "{}" };
            }
            QString report;
            for (const auto& [prefix, name] : test::cannedRoutes()) {
                if (r.target.startsWith(prefix))
                    report = name;
            }
            return { 200, report.isEmpty() ? QByteArray("[]") : test::cannedReport(report) };
        });
    }

    void open(const QList<Spec>& specs)
    {
        stored = layoutOf(specs);
        signIn();
        socket = new test::FakeSocket;
        gateway = std::make_unique<core::Gateway>(
            *core::loadAuth(), [] {}, socket);
        socket->accept();
        socket->deliver(frames::authOk("Alice", { "md.BTC-USD", "md.ETH-USD" }));
        workspace = std::make_unique<ui::Workspace>(*gateway);
        workspace->resize(300 * int(specs.size()), 700);
        workspace->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(workspace.get()));
        ASSERT_TRUE(test::waitFor([&] { return dock().panels().size() == specs.size(); }));
        ASSERT_TRUE(test::waitFor([&] { return workspace->layoutFetched(); }));
    }

    dock::DockArea& dock() { return *workspace->dock(); }
    QString symbolOf(const QString& id) { return dock().parameters(id).value("symbol").toString(); }
    QJsonObject paramsOf(const QString& id) { return dock().parameters(id); }
    dock::TabMarker* markerOf(const QString& id)
    {
        dock::DockGroup* group = dock().groupWidget(dock().model().groupOf(id));
        if (!group)
            return nullptr;
        const int index = group->tabBar()->indexOfPanel(id);
        return group->tabBar()->marker(index);
    }
    /// The stored params of panel `id` in the last save.
    QJsonObject savedParams(const QString& id)
    {
        return QJsonDocument::fromJson(saved)
            .object()
            .value("layout")
            .toObject()
            .value("dock")
            .toObject()
            .value("panels")
            .toObject()
            .value(id)
            .toObject()
            .value("params")
            .toObject();
    }
    void saveNow()
    {
        saved.clear();
        // The change is announced at the end of the turn; the debounce starts then.
        QCoreApplication::processEvents();
        clock.advance(ui::SAVE_DEBOUNCE_MS);
        ASSERT_TRUE(test::waitFor([&] { return !saved.isEmpty(); }));
    }
    /// Clicks row `row` of the first data table of panel `id`, once it has rows; returns the
    /// text of the row's first cell, none when there was no such row to click.
    std::optional<QString> clickRow(const QString& id, int row)
    {
        auto* renderer = dynamic_cast<ui::FnRenderer*>(dock().renderer(id));
        if (!renderer)
            return std::nullopt;
        ui::DataTable* table = nullptr;
        const bool loaded = test::waitFor([&] {
            const auto tables = renderer->surface()->findChildren<ui::DataTable*>();
            for (ui::DataTable* t : tables) {
                if (t->isVisible() && t->tableModel()->rows().size() > row && t->rowsClickable()) {
                    table = t;
                    return true;
                }
            }
            return false;
        });
        if (!loaded)
            return std::nullopt;
        const QModelIndex index = table->tableModel()->index(row, 1);
        table->scrollTo(index);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
        return table->tableModel()->cell(row, 0).text;
    }

    QByteArray stored = "null";
    QByteArray saved;
    test::AppStyle style;
    test::FakeSocket* socket = nullptr;
    std::unique_ptr<core::Gateway> gateway;
    std::unique_ptr<ui::Workspace> workspace;
};
} // namespace

TEST_F(LinkedPanels, ACommandInALinkedPanelMovesItsGroupKeepingEachFunctionAndRange)
{
    open({ { "des", "DES", "AAPL", "", "blue" }, { "gp", "GP", "AAPL", "1Y", "blue" },
        { "eqs", "EQS", "", "", "blue" }, { "other", "GP", "MSFT", "5D", "cyan" },
        { "loose", "DES", "NVDA", "", "" } });
    dock().activatePanel("des");
    gateway->command("TSLA DES", false);
    socket->deliver(frames::ack("TSLA DES", true, "ok", "TSLA", "DES", ""));
    ASSERT_TRUE(test::waitFor([&] { return symbolOf("gp") == "TSLA"; }));
    EXPECT_EQ(symbolOf("des"), "TSLA");
    EXPECT_EQ(paramsOf("gp").value("fn"), "GP");
    EXPECT_EQ(paramsOf("gp").value("range"), "1Y");
    EXPECT_EQ(paramsOf("gp").value("link"), "blue");
    EXPECT_EQ(paramsOf("eqs").value("symbol"), ""); // symbol-less: left alone
    EXPECT_EQ(symbolOf("other"), "MSFT");
    EXPECT_EQ(symbolOf("loose"), "NVDA");

    // The same from a panel of no colour moves nothing else.
    dock().activatePanel("loose");
    gateway->command("AMZN DES", false);
    socket->deliver(frames::ack("AMZN DES", true, "ok", "AMZN", "DES", ""));
    ASSERT_TRUE(test::waitFor([&] { return symbolOf("loose") == "AMZN"; }));
    EXPECT_EQ(symbolOf("gp"), "TSLA");
    EXPECT_EQ(symbolOf("other"), "MSFT");
}

TEST_F(LinkedPanels, ARowClickedInALinkedListMovesItsGroupAndOutsideAnyGroupNothing)
{
    open({ { "yc", "YC", "", "", "blue" }, { "eqs", "EQS", "", "", "cyan" },
        { "des", "DES", "AAPL", "", "blue" }, { "gp", "GP", "AAPL", "1M", "cyan" },
        { "corr", "CORR", "", "", "" } });
    const QString tenor = clickRow("yc", 1).value_or("");
    ASSERT_FALSE(tenor.isEmpty());
    ASSERT_TRUE(test::waitFor([&] { return symbolOf("des") == "UST" + tenor; }));
    EXPECT_EQ(symbolOf("gp"), "AAPL");

    const QString screened = clickRow("eqs", 0).value_or("");
    ASSERT_FALSE(screened.isEmpty());
    ASSERT_TRUE(test::waitFor([&] { return symbolOf("gp") == screened; }));
    EXPECT_EQ(paramsOf("gp").value("range"), "1M");
    EXPECT_EQ(symbolOf("des"), "UST" + tenor);

    // CORR is in no group: its cells retarget nothing.
    const QString correlated = clickRow("corr", 0).value_or("");
    ASSERT_FALSE(correlated.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(symbolOf("des"), "UST" + tenor);
    EXPECT_EQ(symbolOf("gp"), screened);
}

TEST_F(LinkedPanels, TheSquareOnTheTabPicksTheColourWhichIsStoredAsAnOptionalField)
{
    open({ { "des", "DES", "AAPL", "", "" }, { "gp", "GP", "AAPL", "1Y", "violet" } });
    dock::TabMarker* marker = markerOf("des");
    ASSERT_NE(marker, nullptr);
    EXPECT_FALSE(marker->color().isValid());
    ASSERT_NE(markerOf("gp"), nullptr);
    EXPECT_EQ(markerOf("gp")->color(), ui::theme::linkColor("violet"));

    // A layout without the field is stored as it came: no key appears.
    dock().activatePanel("gp");
    saveNow();
    EXPECT_FALSE(savedParams("des").contains("link"));
    EXPECT_EQ(savedParams("gp").value("link"), "violet");

    const auto pick = [&](const QString& id, const QString& label) {
        QTest::mouseClick(markerOf(id), Qt::LeftButton);
        QMenu* menu = nullptr;
        EXPECT_TRUE(test::waitFor([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        }));
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            if (action->text() == label) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        ADD_FAILURE() << "no item " << label.toStdString();
    };
    pick("des", "Cyan");
    ASSERT_TRUE(test::waitFor([&] { return paramsOf("des").value("link") == "cyan"; }));
    EXPECT_EQ(markerOf("des")->color(), ui::theme::linkColor("cyan"));
    saveNow();
    EXPECT_EQ(savedParams("des").value("link"), "cyan");
    EXPECT_EQ(savedParams("des").value("fn"), "DES");

    pick("gp", "No link");
    ASSERT_TRUE(test::waitFor([&] { return !paramsOf("gp").contains("link"); }));
    EXPECT_FALSE(markerOf("gp")->color().isValid());
    saveNow();
    EXPECT_FALSE(savedParams("gp").contains("link"));
}

TEST_F(LinkedPanels, AMonitorRowMovesTheFocusedPanelsGroupAndADoubleClickAsksForItsChart)
{
    open({ { "des", "DES", "AAPL", "", "magenta" }, { "gp", "GP", "AAPL", "3M", "magenta" },
        { "loose", "DES", "MSFT", "", "" } });
    ui::Watchlist monitor(gateway->state());
    monitor.resize(520, 300);
    monitor.show();
    socket->deliver(frames::quote("BTC-USD", 45000, 1, 44990, 45010, "sandbox"));
    socket->deliver(frames::quote("ETH-USD", 2700, 1, 2699, 2701, "sandbox"));
    ASSERT_TRUE(test::waitFor([&] { return monitor.model()->rows().size() == 2; }));
    QStringList charts;
    QObject::connect(
        &monitor, &ui::Watchlist::symbolClicked, workspace.get(), &ui::Workspace::pickFromMonitor);
    QObject::connect(&monitor, &ui::Watchlist::symbolDoubleClicked, &monitor,
        [&](const QString& symbol) { charts << symbol; });
    const auto rowCenter = [&](const QString& symbol) {
        const auto& rows = monitor.model()->rows();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].symbol == symbol)
                return monitor.table()->visualRect(monitor.model()->index(int(i), 0)).center();
        }
        return QPoint(-1, -1);
    };

    // The focused panel is in no group: a click moves nothing.
    dock().activatePanel("loose");
    QTest::mouseClick(monitor.table()->viewport(), Qt::LeftButton, {}, rowCenter("ETH-USD"));
    QCoreApplication::processEvents();
    EXPECT_EQ(symbolOf("des"), "AAPL");
    EXPECT_EQ(symbolOf("loose"), "MSFT");

    dock().activatePanel("gp");
    QTest::mouseClick(monitor.table()->viewport(), Qt::LeftButton, {}, rowCenter("ETH-USD"));
    ASSERT_TRUE(test::waitFor([&] { return symbolOf("gp") == "ETH-USD"; }));
    EXPECT_EQ(symbolOf("des"), "ETH-USD");
    EXPECT_EQ(paramsOf("gp").value("range"), "3M");
    EXPECT_EQ(symbolOf("loose"), "MSFT");

    // As a pointer does it: a click, and the second press of it a double-click.
    QTest::mouseClick(monitor.table()->viewport(), Qt::LeftButton, {}, rowCenter("BTC-USD"));
    QTest::mouseDClick(monitor.table()->viewport(), Qt::LeftButton, {}, rowCenter("BTC-USD"));
    EXPECT_EQ(charts, QStringList { "BTC-USD" });
}

TEST_F(LinkedPanels, ACommoditiesClickMovesALinkedGroupInsteadOfOpeningAPanel)
{
    open({ { "board", "CMDTY", "", "", "silver" }, { "gp", "GP", "AAPL", "1Y", "silver" },
        { "other", "CMDTY", "", "", "" } });
    // Row 0 is a sector's caption; row 1 its first commodity.
    const qsizetype sentBefore = socket->sent.size();
    QString picked;
    ASSERT_TRUE(clickRow("board", 1));
    ASSERT_TRUE(test::waitFor([&] { return symbolOf("gp") != "AAPL"; }));
    picked = symbolOf("gp");
    EXPECT_TRUE(picked.contains('=')) << picked.toStdString(); // a futures symbol ("CL=F")
    EXPECT_EQ(paramsOf("gp").value("range"), "1Y");
    EXPECT_EQ(socket->sent.size(), sentBefore); // no command: nothing opens beside

    // The same click in a board of no colour opens the commodity as before, moving nothing.
    ASSERT_TRUE(clickRow("other", 2));
    ASSERT_TRUE(test::waitFor([&] { return socket->sent.size() == sentBefore + 1; }));
    EXPECT_EQ(symbolOf("gp"), picked);
}
