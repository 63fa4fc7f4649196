/*
 * Runs a real Workspace against a small in-memory workspace service and checks switching,
 * renaming, deleting, creating, duplicating, exporting and importing. A test fills the service
 * with put() and then calls open(), which signs in, connects the gateway through a fake socket and
 * waits for the layout and the list of names. Results are read from the dock's panels, the strip's
 * tabs, and the stored layouts and recorded requests. Delayed saving follows the test's clock, so
 * it has to be advanced for such a save to fall due.
 */
#include "AppStyle.h"
#include "FakeSocket.h"
#include "ServiceFixture.h"
#include "TestAccess.h"
#include "frames.h"

#include "components/frame/Workspace.h"
#include "components/frame/WorkspaceStrip.h"
#include "dock/DockArea.h"

#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace verdanix;
using test::CannedResponse;
namespace frames = test::frames;

namespace {
/// A stored layout document with one panel per {id, fn, symbol}, each in its own group.
QJsonObject docOf(const QList<std::array<QString, 3>>& panels)
{
    // The two parts are tied by the panel's id: a leaf names it in its views, and the records hold
    // what it shows. The ids must differ, or a later record would replace an earlier one.
    QJsonArray leaves;
    QJsonObject records;
    int group = 0;
    for (const auto& [id, fn, symbol] : panels) {
        // Groups are numbered from 1 in the order given, so the activeGroup "1" below is the first
        // panel's group.
        leaves.append(QJsonObject { { "type", "leaf" }, { "size", 300 },
            { "data",
                QJsonObject { { "id", QString::number(++group) }, { "views", QJsonArray { id } },
                    { "activeView", id } } } });
        records.insert(id,
            QJsonObject { { "id", id }, { "contentComponent", "fn" }, { "title", id },
                { "params",
                    QJsonObject { { "fn", fn }, { "symbol", symbol }, { "range", "" } } } });
    }
    return { { "v", 1 },
        { "dock",
            QJsonObject {
                { "grid",
                    QJsonObject { { "root",
                                      QJsonObject { { "type", "branch" }, { "data", leaves },
                                          { "size", 600 } } },
                        { "width", 900 }, { "height", 600 }, { "orientation", "HORIZONTAL" } } },
                { "panels", records }, { "activeGroup", "1" } } } };
}

/// The data service's workspaces, kept in memory as the sandbox keeps them.
class WorkspaceSetTest : public test::ServiceFixture
{
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        clock.driveTimers();
        server.setHandler([this](const test::RecordedRequest& r) -> CannedResponse {
            // Decoded first, so "/v1/workspaces/Night%20desk" is stored as "Night desk".
            const QByteArray path = QUrl::fromPercentEncoding(r.target).toUtf8();
            QString name;
            // The singular path is another way to reach "main". Other names follow the 15
            // characters of the plural prefix, and a path that fits neither gets an empty list.
            if (path == "/v1/workspace")
                name = "main";
            else if (path.startsWith("/v1/workspaces/"))
                name = QString::fromUtf8(path.mid(15));
            else if (path == "/v1/workspaces") {
                QJsonArray list;
                // The names come from order, because a QHash has no fixed order of its own.
                for (const QString& n : std::as_const(order))
                    list.append(QJsonObject { { "name", n }, { "updated_at", 1 } });
                return { 200, QJsonDocument(list).toJson() };
            } else
                return { 200, "[]" };
            if (r.method == "GET") {
                // A "main" never stored is no error: it answers 200 with null, while another
                // unknown name gives 404.
                if (!stored.contains(name))
                    return { path == "/v1/workspace" ? 200 : 404, "null" };
                return { 200,
                    QJsonDocument(QJsonObject { { "layout", stored.value(name) } }).toJson() };
            }
            if (r.method == "PUT") {
                // A new name goes to the end; saving a known one keeps its position.
                if (!stored.contains(name))
                    order << name;
                stored.insert(
                    name, QJsonDocument::fromJson(r.body).object().value("layout").toObject());
                return { 200, "{}" };
            }
            // Whatever is neither GET nor PUT is taken as a DELETE.
            stored.remove(name);
            order.removeAll(name);
            return { 200, "{}" };
        });
    }

    // Call it before open(), and once for a name, since the name is added to order without a
    // check.
    void put(const QString& name, const QJsonObject& doc)
    {
        stored.insert(name, doc);
        order << name;
    }

    void open()
    {
        // Has to come first: loadAuth() is dereferenced below without a check.
        signIn();
        socket = new test::FakeSocket;
        // The socket is handed to the gateway; the fixture keeps the pointer to deliver frames and
        // does not delete it.
        gateway = std::make_unique<core::Gateway>(
            *core::loadAuth(), [] {}, socket);
        socket->accept();
        socket->deliver(frames::authOk("Alice", {}));
        workspace = std::make_unique<ui::Workspace>(*gateway);
        workspace->resize(900, 640);
        workspace->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(workspace.get()));
        // The layout and the list of names are waited for separately, so a test starts with both
        // in place.
        ASSERT_TRUE(test::waitFor([&] { return workspace->layoutFetched(); }));
        ASSERT_TRUE(
            test::waitFor([&] { return workspace->workspaceNames().size() == order.size(); }));
    }

    // Valid only after open(), which creates the workspace.
    dock::DockArea& dock() { return *workspace->dock(); }
    // One symbol for each panel, in the dock's order, so an empty list means an empty dock.
    QStringList symbols()
    {
        QStringList out;
        for (const QString& id : dock().panels())
            out << dock().parameters(id).value("symbol").toString();
        return out;
    }
    /// The strip's tabs as the user reads them, the current one marked with "*".
    QStringList strip()
    {
        QStringList out;
        for (const QString& name : workspace->workspaceNames()) {
            // Names without a visible tab are skipped, so the result can be shorter than
            // workspaceNames().
            QPushButton* tab = workspace->strip()->tab(name);
            if (!tab || !tab->isVisible())
                continue;
            out << tab->text() + (tab->property("current").toBool() ? "*" : "");
        }
        return out;
    }
    // Compares the target as it was sent, still encoded, so callers write "Night%20desk".
    int count(const QByteArray& method, const QByteArray& target) const
    {
        int n = 0;
        for (const auto& r : server.requests())
            n += r.method == method && r.target == target;
        return n;
    }

    // The layouts by name. This and order are changed together: a name in one only would be listed
    // but not found, or the reverse.
    QHash<QString, QJsonObject> stored;
    QStringList order;
    test::AppStyle style;
    test::FakeSocket* socket = nullptr;
    // Declared before the workspace, which is built on a reference to it, so the workspace is
    // destroyed first.
    std::unique_ptr<core::Gateway> gateway;
    std::unique_ptr<ui::Workspace> workspace;
};
} // namespace

TEST_F(WorkspaceSetTest, SwitchingSavesTheCurrentDisposesItsPanelsAndRestoresTheOther)
{
    put("main", docOf({ { "fn-1-1", "DES", "AAPL" } }));
    put("Night desk", docOf({ { "fn-2-1", "GP", "BTC-USD" }, { "fn-3-1", "N", "ETH-USD" } }));
    open();
    ASSERT_TRUE(test::waitFor([&] { return symbols() == QStringList { "AAPL" }; }));
    EXPECT_EQ(strip(), QStringList({ "main*", "Night desk" }));
    // Turns null when the widget is deleted, which shows below that the panel was really disposed.
    QPointer<QWidget> left = dock().renderer("fn-1-1")->widget();

    // A change to main not saved yet goes along when the user switches.
    gateway->command("MSFT DES", false);
    // The acknowledgement is what moves the panel to MSFT, and it does so inside this call. The
    // clock stands still, so the change is not saved yet.
    socket->deliver(frames::ack("MSFT DES", true, "ok", "MSFT", "DES", ""));
    ASSERT_EQ(symbols(), QStringList { "MSFT" });
    // The keyboard was in the panel that goes: it is sent home, not left to Qt's next widget.
    QApplication::setActiveWindow(workspace.get());
    QWidget* panel = dock().renderer("fn-1-1")->widget();
    panel->setFocusPolicy(Qt::StrongFocus);
    panel->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return panel->hasFocus(); }));
    // Made just before the click, so it counts the request that comes from the switch.
    QSignalSpy home(workspace.get(), &ui::Workspace::focusHomeRequested);
    QTest::mouseClick(workspace->strip()->tab("Night desk"), Qt::LeftButton);
    EXPECT_EQ(home.count(), 1);
    ASSERT_TRUE(test::waitFor([&] { return symbols() == QStringList({ "BTC-USD", "ETH-USD" }); }));
    EXPECT_EQ(workspace->currentWorkspace(), "Night desk");
    EXPECT_EQ(strip(), QStringList({ "main", "Night desk*" }));
    // The widget may be deleted a little later than the switch, so this waits.
    EXPECT_TRUE(test::waitFor([&] { return left.isNull(); })); // the panel left was disposed
    // The clock has not moved, so this one save was made by the switch itself.
    ASSERT_EQ(count("PUT", "/v1/workspace"), 1);
    EXPECT_EQ(stored["main"]["dock"]
                  .toObject()["panels"]
                  .toObject()["fn-1-1"]
                  .toObject()["params"]
                  .toObject()["symbol"],
        "MSFT");
    // Nothing of the switch itself is saved into the workspace opened.
    clock.advance(ui::SAVE_DEBOUNCE_MS);
    QCoreApplication::processEvents();
    EXPECT_EQ(count("PUT", "/v1/workspaces/Night%20desk"), 0);

    // Ctrl+Alt+1 is the first workspace.
    QApplication::setActiveWindow(workspace.get());
    QTest::keyClick(workspace.get(), Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(test::waitFor([&] { return symbols() == QStringList { "MSFT" }; }));
    EXPECT_EQ(workspace->currentWorkspace(), "main");
    // Leaving "Night desk" saves it, though the user changed nothing there.
    EXPECT_EQ(count("PUT", "/v1/workspaces/Night%20desk"), 1);
}

TEST_F(WorkspaceSetTest, RenameAndDeleteReachTheServiceAndTheStrip)
{
    put("main", docOf({ { "fn-1-1", "DES", "AAPL" } }));
    put("Night", docOf({ { "fn-2-1", "GP", "BTC-USD" } }));
    put("Macro", docOf({ { "fn-3-1", "GP", "UST10Y" } }));
    open();
    ASSERT_TRUE(test::waitFor([&] { return symbols() == QStringList { "AAPL" }; }));

    // The current one: saved under the new name, the old one removed.
    EXPECT_EQ(workspace->renameWorkspace("main", "Day desk"), "");
    // The removal is the last step, so the save under the new name can be counted right after it.
    ASSERT_TRUE(test::waitFor([&] { return count("DELETE", "/v1/workspaces/main") == 1; }));
    EXPECT_EQ(count("PUT", "/v1/workspaces/Day%20desk"), 1);
    // For the service "Day desk" is a new name and goes to the end, while the strip keeps the
    // renamed tab in its old position.
    EXPECT_EQ(order, QStringList({ "Night", "Macro", "Day desk" }));
    EXPECT_EQ(strip(), QStringList({ "Day desk*", "Night", "Macro" }));
    EXPECT_EQ(symbols(), QStringList { "AAPL" }); // the panels stay

    // Another one: its stored layout moves over.
    EXPECT_EQ(workspace->renameWorkspace("Night", "Crypto"), "");
    ASSERT_TRUE(test::waitFor([&] { return count("DELETE", "/v1/workspaces/Night") == 1; }));
    // Compares the whole document, so nothing of the layout may be lost on the way to the new
    // name.
    EXPECT_TRUE(test::waitFor([&] {
        return stored.value("Crypto") == docOf({ { "fn-2-1", "GP", "BTC-USD" } });
    }));
    EXPECT_EQ(strip(), QStringList({ "Day desk*", "Crypto", "Macro" }));

    const struct
    {
        // In turn: a name in use, a slash, 41 characters where 40 are allowed, blanks alone, and a
        // workspace that does not exist.
        QString from, to;
        const char* refusal;
    } refused[] = {
        { "Crypto", "Macro", "already" },
        { "Crypto", "a/b", "not \"/\"" },
        { "Crypto", QString(41, 'x'), "1 to 40" },
        { "Crypto", "   ", "blanks" },
        { "Gone", "New", "no workspace" },
    };
    // The refusals have to be decided without the service, so the number of requests must stay the
    // same even after pending events are handled.
    const qsizetype before = server.requests().size();
    for (const auto& row : refused) {
        SCOPED_TRACE(row.to.toStdString());
        EXPECT_TRUE(workspace->renameWorkspace(row.from, row.to).contains(row.refusal));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), before);

    // Deleting another leaves the screen as it is; deleting the current opens the first left.
    EXPECT_EQ(workspace->deleteWorkspace("Crypto"), "");
    ASSERT_TRUE(test::waitFor([&] { return count("DELETE", "/v1/workspaces/Crypto") == 1; }));
    EXPECT_EQ(strip(), QStringList({ "Day desk*", "Macro" }));
    EXPECT_EQ(symbols(), QStringList { "AAPL" });
    // "Day desk" is first and current, so "Macro", the first one left, is opened in its place.
    EXPECT_EQ(workspace->deleteWorkspace("Day desk"), "");
    ASSERT_TRUE(test::waitFor([&] { return symbols() == QStringList { "UST10Y" }; }));
    EXPECT_EQ(strip(), QStringList({ "Macro*" }));
    EXPECT_EQ(order, QStringList({ "Macro" }));
    // The deleted one is not saved again on the way out.
    EXPECT_FALSE(stored.contains("Day desk"));
}

TEST_F(WorkspaceSetTest, NewAndDuplicateStartFromEmptyAndFromACopyUpToTwenty)
{
    put("main", docOf({ { "fn-1-1", "DES", "AAPL" } }));
    open();
    ASSERT_TRUE(test::waitFor([&] { return symbols() == QStringList { "AAPL" }; }));
    // The click returns with the dialog still open, so the test can fill it in and accept it.
    QTest::mouseClick(ui::TestAccess::addButton(*workspace->strip()), Qt::LeftButton);
    auto* dialog = workspace->findChild<QInputDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->setTextValue("Scratch");
    dialog->accept();
    ASSERT_TRUE(test::waitFor([&] { return workspace->currentWorkspace() == "Scratch"; }));
    EXPECT_TRUE(dock().panels().isEmpty());
    // The empty workspace is stored without the clock being advanced.
    ASSERT_TRUE(test::waitFor([&] { return stored.contains("Scratch"); }));

    // "Scratch" is current here, so the copy is made from a workspace that is not on the screen,
    // and the copy becomes the current one.
    EXPECT_EQ(workspace->duplicateWorkspace("main", "main copy"), "");
    ASSERT_TRUE(test::waitFor([&] { return symbols() == QStringList { "AAPL" }; }));
    EXPECT_EQ(workspace->currentWorkspace(), "main copy");
    EXPECT_EQ(strip(), QStringList({ "main", "Scratch", "main copy*" }));

    // Three exist already: main, Scratch and main copy. Counting from 4 to 20 adds 17 more and
    // reaches the limit exactly.
    for (int i = 4; i <= ui::MAX_WORKSPACES; ++i)
        ASSERT_EQ(workspace->newWorkspace(QStringLiteral("w%1").arg(i)), "");
    EXPECT_TRUE(workspace->newWorkspace("one more").contains("at most 20"));
    EXPECT_TRUE(workspace->duplicateWorkspace("main", "one more").contains("at most 20"));
    EXPECT_EQ(workspace->workspaceNames().size(), ui::MAX_WORKSPACES);
}

TEST_F(WorkspaceSetTest, AnExportedWorkspaceImportsAndABadFileChangesNothing)
{
    put("main", docOf({ { "fn-1-1", "DES", "AAPL" }, { "fn-2-1", "GP", "MSFT" } }));
    open();
    ASSERT_TRUE(test::waitFor([&] { return symbols() == QStringList({ "AAPL", "MSFT" }); }));
    QTemporaryDir dir;
    // The name has a dot of its own: only the last suffix is cut off and the other dot becomes a
    // space, which gives "Desk 2024".
    const QString file = dir.filePath("Desk.2024.json");
    ASSERT_EQ(workspace->exportWorkspace(file), "");

    // The file is closed when f goes out of scope, so its text is on disk before the import reads
    // it. Returns the full path.
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    // The rows go deeper step by step: text that does not parse, a wrong version or no dock, a
    // root that is a leaf, a view without a panel record, and a panel whose contentComponent is
    // not "fn".
    const struct
    {
        const char* name;
        QByteArray text;
        const char* refusal;
    } bad[] = {
        { "garbage.json", "{not json", "no JSON" },
        { "old.json", R"({"v":2,"dock":{}})", "no workspace of this terminal" },
        { "nodock.json", R"({"v":1})", "no workspace of this terminal" },
        { "leafroot.json",
            R"({"v":1,"dock":{"grid":{"root":{"type":"leaf","data":{"id":"1","views":[]}},"width":1,"height":1,"orientation":"HORIZONTAL"},"panels":{}}})",
            "no usable layout" },
        { "missing.json",
            R"({"v":1,"dock":{"grid":{"root":{"type":"branch","data":[{"type":"leaf","size":1,"data":{"id":"1","views":["x"]}}]},"width":1,"height":1,"orientation":"HORIZONTAL"},"panels":{}}})",
            "no usable layout" },
        { "foreign.json",
            R"({"v":1,"dock":{"grid":{"root":{"type":"branch","data":[{"type":"leaf","size":1,"data":{"id":"1","views":["x"]}}]},"width":1,"height":1,"orientation":"HORIZONTAL"},"panels":{"x":{"id":"x","contentComponent":"web","params":{}}}}})",
            "no kind" },
    };
    // Neither the service nor the screen may notice a refused import, so requests, current
    // workspace and panels are compared with what was there before.
    const qsizetype before = server.requests().size();
    for (const auto& row : bad) {
        SCOPED_TRACE(row.name);
        const QString refusal = workspace->importWorkspace(write(row.name, row.text));
        EXPECT_TRUE(refusal.contains(row.refusal)) << refusal.toStdString();
        EXPECT_EQ(workspace->currentWorkspace(), "main");
        EXPECT_EQ(symbols(), QStringList({ "AAPL", "MSFT" }));
    }
    EXPECT_TRUE(workspace->importWorkspace(dir.filePath("absent.json")).contains("not read"));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_EQ(workspace->workspaceNames(), QStringList { "main" });

    // The good file becomes a workspace of its own, named after the file.
    EXPECT_EQ(workspace->importWorkspace(file), "");
    // The new workspace is current as soon as the import returns; its panels are waited for.
    EXPECT_EQ(workspace->currentWorkspace(), "Desk 2024");
    ASSERT_TRUE(test::waitFor([&] { return symbols() == QStringList({ "AAPL", "MSFT" }); }));
    ASSERT_TRUE(test::waitFor([&] { return stored.contains("Desk 2024"); }));
    EXPECT_EQ(workspace->importWorkspace(file), "");
    // The name is taken by the first import, so a number is added instead of overwriting it.
    EXPECT_EQ(workspace->currentWorkspace(), "Desk 2024 2");
}
