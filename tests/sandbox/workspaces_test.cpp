/*
 * Exercises saving, listing, reading and deleting named layouts per user, mostly over HTTP against
 * a harness and once directly on a UserStore. The HTTP tests log a user in, send requests to the
 * harness's data port, and judge the status and JSON body that come back. Within a test the order
 * of steps matters, because later expectations count on what earlier saves and deletes left
 * behind. Setup steps use ASSERT, so a failed save ends the test instead of causing misleading
 * failures further down.
 */
#include "SandboxHarness.h"

#include "Database.h"
#include "UserStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

using namespace sandbox;
using namespace sandbox::test;

namespace {
// Takes any JSON value, not just objects: 7 gives {"layout":7}, and a default QJsonValue gives
// {"layout":null}, which the service must refuse.
QByteArray layoutBody(const QJsonValue& layout)
{
    return QJsonDocument(QJsonObject { { "layout", layout } }).toJson(QJsonDocument::Compact);
}

// Encoding the whole name keeps it a single path segment: "Trading desk" ends in Trading%20desk
// and "a/b" in a%2Fb, so the slash reaches the name rule instead of splitting the path.
QByteArray pathOf(const QString& name) { return "/v1/workspaces/" + QUrl::toPercentEncoding(name); }

// Keeps the order of the reply, so comparing the result checks the listing's order as well as its
// content.
QStringList namesOf(const HttpReply& list)
{
    QStringList names;
    for (const QJsonValue& entry : list.array())
        names << entry.toObject().value("name").toString();
    return names;
}
} // namespace

TEST(Workspaces, NamedWorkspacesAreReadWrittenListedAndRemovedPerUser)
{
    Harness h;
    const QString bob = h.login("bob");
    const quint16 port = h.data();
    EXPECT_EQ(h.get("/v1/workspaces", bob).body, "[]");

    const QJsonObject trading { { "v", 1 }, { "dock", QJsonObject { { "panels", 2 } } } };
    ASSERT_EQ(request(port, "PUT", pathOf("Trading desk"), bob, layoutBody(trading)).status, 200);
    // Separates the two saves by a known amount, which the updated_at difference below must equal.
    h.clock().advance(5000);
    ASSERT_EQ(request(port, "PUT", pathOf("night_1"), bob, layoutBody("x")).status, 200);

    HttpReply list = h.get("/v1/workspaces", bob);
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(namesOf(list), QStringList({ "Trading desk", "night_1" }));
    const QJsonObject first = list.array().at(0).toObject();
    // keys() comes back sorted and must match in full, so a listing that also carried the layouts
    // would fail here.
    EXPECT_EQ(first.keys(), QStringList({ "name", "updated_at" }));
    EXPECT_EQ(list.array().at(1).toObject().value("updated_at").toDouble()
            - first.value("updated_at").toDouble(),
        5000);
    EXPECT_EQ(h.get(pathOf("Trading desk"), bob).object().value("layout").toObject(), trading);

    // Another user sees none of them.
    const QString alice = h.login("alice");
    EXPECT_EQ(h.get("/v1/workspaces", alice).body, "[]");
    // The same status as for a name that does not exist, so the reply does not reveal another
    // user's workspace.
    EXPECT_EQ(h.get(pathOf("Trading desk"), alice).status, 404);
    EXPECT_EQ(request(port, "DELETE", pathOf("Trading desk"), alice).status, 404);

    // A save replaces, keeping its place in the list.
    ASSERT_EQ(request(port, "PUT", pathOf("Trading desk"), bob, layoutBody(7)).status, 200);
    // toInt() gives 0 for anything that is not a number, so a leftover of the earlier object could
    // not pass as 7.
    EXPECT_EQ(h.get(pathOf("Trading desk"), bob).object().value("layout").toInt(), 7);
    EXPECT_EQ(namesOf(h.get("/v1/workspaces", bob)), QStringList({ "Trading desk", "night_1" }));

    ASSERT_EQ(request(port, "DELETE", pathOf("Trading desk"), bob).status, 200);
    EXPECT_EQ(namesOf(h.get("/v1/workspaces", bob)), QStringList({ "night_1" }));
    EXPECT_EQ(h.get(pathOf("Trading desk"), bob).status, 404);
    EXPECT_EQ(request(port, "DELETE", pathOf("Trading desk"), bob).status, 404);
    // night_1 still exists at this point, so the 405 is about the method and not about a missing
    // name.
    EXPECT_EQ(request(port, "POST", pathOf("night_1"), bob, layoutBody(1)).status, 405);
    EXPECT_EQ(request(port, "PUT", pathOf("night_1"), bob, "{\"other\":1}").status, 422);
    EXPECT_EQ(request(port, "PUT", pathOf("night_1"), bob, layoutBody(QJsonValue())).status, 422);
    EXPECT_EQ(h.get("/v1/workspaces", QString()).status, 401);
}

// Both paths must reach one record, so each step writes or deletes through one and reads through
// the other.
TEST(Workspaces, TheSingleLayoutOfEarlierTerminalsIsTheWorkspaceMain)
{
    Harness h;
    const QString bob = h.login("bob");
    const quint16 port = h.data();
    ASSERT_EQ(request(port, "PUT", "/v1/workspace", bob, layoutBody("old")).status, 200);
    EXPECT_EQ(namesOf(h.get("/v1/workspaces", bob)), QStringList({ "main" }));
    EXPECT_EQ(h.get(pathOf("main"), bob).object().value("layout").toString(), "old");

    ASSERT_EQ(request(port, "PUT", pathOf("main"), bob, layoutBody("new")).status, 200);
    EXPECT_EQ(h.get("/v1/workspace", bob).object().value("layout").toString(), "new");
    ASSERT_EQ(request(port, "DELETE", pathOf("main"), bob).status, 200);
    // With nothing stored, the single endpoint answers a JSON null, where a named path answers
    // 404.
    EXPECT_EQ(h.get("/v1/workspace", bob).body, "null");
}

TEST(Workspaces, AStoreOfEarlierVersionsKeepsItsLayoutAsMain)
{
    Database db(QStringLiteral(":memory:"));
    // The old table is keyed by user, one layout each, and must be filled before createSchema()
    // runs so that there is a row to carry over.
    db.execScript("CREATE TABLE workspace (username TEXT PRIMARY KEY, layout TEXT NOT NULL);"
                  "INSERT INTO workspace VALUES ('bob', '{\"v\":1}');");
    FakeClock clock;
    UserStore store(db, nullptr, clock.clock());
    store.createSchema();
    // ASSERT, because first() on an empty list is invalid.
    ASSERT_EQ(store.workspaces("bob").size(), 1);
    EXPECT_EQ(store.workspaces("bob").first().name, "main");
    EXPECT_EQ(store.workspace("bob", "main"), QByteArray("{\"v\":1}"));
    // Opened again, it does not come back once removed.
    ASSERT_TRUE(store.deleteWorkspace("bob", "main"));
    // Stands for a restart on the same database: copying the old row again on each run would bring
    // "main" back.
    store.createSchema();
    EXPECT_TRUE(store.workspaces("bob").isEmpty());
}

TEST(Workspaces, NamesOutsideTheRuleAreRefusedWithWhatIsWrong)
{
    Harness h;
    const QString bob = h.login("bob");
    // The rows of 40 and 41 characters pin the upper length limit from both sides.
    const struct
    {
        QString name;
        int status;
        const char* detail; ///< part of the refusal's text
    } rows[] = {
        { "a", 200, "" },
        { QString(40, 'x'), 200, "" },
        { "Desk - 2_b", 200, "" },
        { "Überblick", 200, "" },
        { QString(41, 'x'), 422, "1 to 40" },
        { "a/b", 422, "not \"/\"" },
        { "semi;colon", 422, "not \";\"" },
        { "dot.ted", 422, "not \".\"" },
        { "tab\there", 422, "letters, digits" },
        { "   ", 422, "blanks" },
        { "<b>", 422, "not \"<\"" },
    };
    for (const auto& row : rows) {
        // All rows share the same assertions, so the trace tells which name failed.
        SCOPED_TRACE(row.name.toStdString());
        const HttpReply put = request(h.data(), "PUT", pathOf(row.name), bob, layoutBody(1));
        EXPECT_EQ(put.status, row.status) << put.body.toStdString();
        EXPECT_TRUE(put.detail().contains(QString::fromUtf8(row.detail)))
            << put.detail().toStdString();
        if (row.status == 422) {
            // A refused name gets 422 here too, not the 404 of a valid but unknown one.
            EXPECT_EQ(h.get(pathOf(row.name), bob).status, 422);
            EXPECT_EQ(request(h.data(), "DELETE", pathOf(row.name), bob).status, 422);
        }
    }
    // With no name after the slash the answer is 404, not the name rule's 422.
    EXPECT_EQ(request(h.data(), "PUT", "/v1/workspaces/", bob, layoutBody(1)).status, 404);
}

TEST(Workspaces, TwentyWorkspacesAtMostAndTheLayoutSizeLimitHolds)
{
    Harness h;
    const QString bob = h.login("bob");
    // Fills the user's quota with w1 to w20. The literals "w21" and "20" below assume that limit
    // and must change along with MAX_WORKSPACES.
    for (int i = 1; i <= UserStore::MAX_WORKSPACES; ++i) {
        ASSERT_EQ(request(h.data(), "PUT", pathOf(QStringLiteral("w%1").arg(i)), bob, layoutBody(i))
                      .status,
            200);
    }
    const HttpReply refused = request(h.data(), "PUT", pathOf("w21"), bob, layoutBody(21));
    EXPECT_EQ(refused.status, 409);
    EXPECT_TRUE(refused.detail().contains("20")) << refused.detail().toStdString();
    // Confirms that the refused save left nothing behind.
    EXPECT_EQ(h.get(pathOf("w21"), bob).status, 404);
    // Nor through the old endpoint while "main" is not one of them.
    EXPECT_EQ(request(h.data(), "PUT", "/v1/workspace", bob, layoutBody(0)).status, 409);
    // Saving one of the twenty again is no new one.
    EXPECT_EQ(request(h.data(), "PUT", pathOf("w3"), bob, layoutBody(33)).status, 200);
    // Deleting frees a place: 20 drop to 19, and w21 becomes the twentieth.
    ASSERT_EQ(request(h.data(), "DELETE", pathOf("w1"), bob).status, 200);
    EXPECT_EQ(request(h.data(), "PUT", pathOf("w21"), bob, layoutBody(21)).status, 200);

    // The same body limit as the single layout: just under passes, over is refused unread.
    const QByteArray filler(1 << 20, 'a');
    // The filler's 1,048,576 characters plus 13 bytes of JSON around them make a body of 1,048,589
    // bytes. Saving to the existing w3 keeps the count limit out of play.
    const HttpReply big = request(h.data(), "PUT", pathOf("w3"), bob, layoutBody(QString(filler)));
    EXPECT_EQ(big.status, 413);
    const HttpReply bigMain
        = request(h.data(), "PUT", "/v1/workspace", bob, layoutBody(QString(filler)));
    // The user again holds twenty without "main", so 413 instead of 409 shows that size is judged
    // before the count.
    EXPECT_EQ(bigMain.status, 413);
    // 1,048,476 characters plus the same 13 bytes stay 87 bytes below 1 MiB.
    const QByteArray fits((1 << 20) - 100, 'a');
    EXPECT_EQ(request(h.data(), "PUT", pathOf("w3"), bob, layoutBody(QString(fits))).status, 200);
}
