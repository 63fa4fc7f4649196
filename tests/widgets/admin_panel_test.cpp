/*
 * Checks the administrator's entitlement view at three depths: text helpers on literal rosters, a
 * whole panel against an in-memory service, and the geometry of single sections. In the panel
 * tests a click or Return becomes a PUT or DELETE, the handler edits its roster map and answers
 * with the complete list, and the sections are updated from that answer. Since answers arrive
 * through the event loop, each change is followed by a wait before the next is made. The handler
 * is installed before the panel exists, so the panel's first read already meets it.
 */
#include "AppStyle.h"
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"
#include "wheel.h"

#include "components/functions/AdminPanel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>
#include <optional>

#include <gtest/gtest.h>

using namespace verdanix;

// The input is trimmed, then tested for a leading "md." without regard to case. A match goes out
// exactly as typed, so "MD.SPY" keeps its capitals; other text gets the lower-case prefix. The dot
// belongs to the test: "mdx" becomes "md.mdx". Blank input gives an empty optional, which means
// there is nothing to send.
TEST(AdminRows, GrantFieldsAddTheFeedPrefixAndOtherwiseSendAsTyped)
{
    const struct
    {
        const char* typed;
        std::optional<QString> code;
    } cases[] = {
        { "spy", QStringLiteral("md.spy") },
        { "MD.SPY", QStringLiteral("MD.SPY") },
        { "Md.Spy", QStringLiteral("Md.Spy") },
        { "  BTC-USD  ", QStringLiteral("md.BTC-USD") },
        { "md.", QStringLiteral("md.") },
        { "mdx", QStringLiteral("md.mdx") },
        { "   ", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ui::grantCode(QString::fromLatin1(c.typed)), c.code);
    }
}

// The known codes are the union of what the listed users hold, without duplicates and sorted. A
// code that nobody holds does not appear, so it can't be offered as a chip and has to be typed.
TEST(AdminRows, KnownAndMissingCodesComeFromTheRosterOnly)
{
    const QList<core::AdminUser> roster {
        { "admin", "Administrator", "admin", { "md.SPY", "md.BTC-USD", "md.AAPL" } },
        { "alice", "Alice", "user", { "md.ETH-USD", "md.BTC-USD" } },
        { "bob", "Bob", "user", {} },
    };
    const QStringList known = ui::knownCodes(roster);
    EXPECT_EQ(known, (QStringList { "md.AAPL", "md.BTC-USD", "md.ETH-USD", "md.SPY" }));
    const struct
    {
        int user;
        QStringList missing;
        const char* count;
    } cases[] = {
        { 0, { "md.ETH-USD" }, "3 feeds" },
        { 1, { "md.AAPL", "md.SPY" }, "2 feeds" },
        { 2, known, "0 feeds" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(roster[c.user].username.toStdString());
        // What is missing is the known list less the user's own codes, in the known order. Admin
        // holds three of the four, so just md.ETH-USD remains; Alice lacks the first and the last.
        EXPECT_EQ(ui::missingCodes(roster[c.user], known), c.missing);
        EXPECT_EQ(ui::feedCount(roster[c.user]), c.count);
    }
    // Plain character order: capitals before small letters.
    EXPECT_EQ(ui::knownCodes({ { "a", "A", "user", { "md.spy", "md.SPY", "MD.QQQ" } } }),
        (QStringList { "MD.QQQ", "md.SPY", "md.spy" }));
    EXPECT_TRUE(ui::knownCodes({}).isEmpty());
}

// Only the exact lower-case prefix is cut. MD.SPY stays whole, so a user who holds both md.SPY and
// MD.SPY sees two different labels.
TEST(AdminRows, FeedLabelsDropTheirPrefix)
{
    EXPECT_EQ(ui::feedLabel("md.BTC-USD"), "BTC-USD");
    EXPECT_EQ(ui::feedLabel("MD.SPY"), "MD.SPY");
    EXPECT_EQ(ui::feedLabel("admin"), "admin");
}

namespace {
/// The data service's roster: grants and revokes apply codes as sent; revoking alice's ETH-USD
/// fails. Every answer is the whole roster.
class Admin : public test::ViewFixture
{
protected:
    // The handler captures the fixture and looks at refuse, roster and order on each request, so
    // their present values count, not those at the time of this call.
    void serveRoster()
    {
        server.setHandler([this](const test::RecordedRequest& r) -> test::CannedResponse {
            if (refuse)
                return { 403, R"({"detail":"administrators only"})" };
            if (r.target.startsWith("/v1/admin/entitlements/")) {
                // "/v1/admin/entitlements/bob/md.spy" splits into an empty part, v1, admin,
                // entitlements, bob and md.spy, which puts the user at 4 and the code at 5.
                // Decoding comes after the split so that an encoded slash within a name would not
                // shift the positions.
                const QStringList parts = QString::fromUtf8(r.target).split('/');
                const QString user = QUrl::fromPercentEncoding(parts[4].toUtf8());
                const QString code = QUrl::fromPercentEncoding(parts[5].toUtf8());
                // This return comes before the map is touched, so the next read still lists
                // ETH-USD for Alice. The method is not looked at: a PUT of the same pair fails
                // too.
                if (user == "alice" && code == "md.ETH-USD")
                    return { 500, R"({"detail":"database is locked"})" };
                QStringList& codes = roster[user];
                if (r.method == "PUT" && !codes.contains(code))
                    codes.append(code);
                if (r.method == "DELETE")
                    codes.removeAll(code);
            }
            // Built by walking order, since a QHash has no dependable iteration order and the
            // tests address sections by index.
            QJsonArray out;
            for (const QString& user : order)
                out.append(QJsonObject { { "username", user },
                    { "display_name",
                        user == "admin" ? "Administrator" : user.at(0).toUpper() + user.mid(1) },
                    { "role", user == "admin" ? "admin" : "user" },
                    { "entitlements", QJsonArray::fromStringList(roster[user]) } });
            return { 200, QJsonDocument(out).toJson() };
        });
    }

    // Each matching request adds 1. The record runs on through the whole test, so callers compare
    // against a number taken before the action.
    qsizetype count(const QByteArray& method, const QByteArray& prefix) const
    {
        qsizetype n = 0;
        for (const test::RecordedRequest& r : server.requests())
            n += r.method == method && r.target.startsWith(prefix);
        return n;
    }

    static QStringList texts(const QList<QPushButton*>& buttons)
    {
        QStringList out;
        for (const QPushButton* b : buttons)
            out << b->text();
        return out;
    }

    static QStringList texts(const QList<QLabel*>& labels)
    {
        QStringList out;
        for (const QLabel* l : labels)
            out << l->text();
        return out;
    }

    // Admin holds each code that the others do, so that section has nothing to offer at first.
    // Alice's codes put ETH-USD, the one whose revoke fails, at index 1.
    QHash<QString, QStringList> roster {
        { "admin", { "md.AAPL", "md.BTC-USD", "md.ETH-USD" } },
        { "alice", { "md.BTC-USD", "md.ETH-USD" } },
        { "bob", { "md.BTC-USD" } },
    };
    QStringList order { "admin", "alice", "bob" };
    bool refuse = false;
};
} // namespace

TEST_F(Admin, RosterChipsGrantFieldsAndFailedChanges)
{
    serveRoster();
    ui::AdminPanel panel;
    test::panelHost(&panel);
    panel.resize(700, 600);
    panel.show();
    // Sections added to a visible panel show from the event loop.
    ASSERT_TRUE(test::waitFor([&] {
        // The size is tested first, since index 2 would be out of range before the roster arrives.
        // Bob starts with one feed, so the first cross exists.
        return panel.sections().size() == 3
            && ui::TestAccess::revokeButtons(*panel.sections()[2])[0]->isVisible();
    }));
    EXPECT_FALSE(panel.errorLine()->isVisible());
    EXPECT_FALSE(panel.rosterError()->isVisible());
    // These pointers serve to the end of the test, across several roster answers: the panel has to
    // update its sections in place and not make new ones. Text typed in a field would otherwise be
    // lost with its section.
    ui::AdminSection* admin = panel.sections()[0];
    ui::AdminSection* alice = panel.sections()[1];
    ui::AdminSection* bob = panel.sections()[2];

    EXPECT_EQ(admin->nameLabel()->text(), "Administrator");
    EXPECT_EQ(ui::TestAccess::handleLabel(*admin)->text(), "@admin");
    EXPECT_TRUE(admin->badge()->isVisible());
    EXPECT_EQ(ui::TestAccess::countLabel(*admin)->text(), "3 feeds");
    EXPECT_TRUE(ui::TestAccess::grantChips(*admin).isEmpty()) << "holds every known code";
    EXPECT_FALSE(alice->badge()->isVisible());
    EXPECT_PRED2(test::sameInk, test::inkColor(admin->nameLabel()), QColor("#ffb000"));
    EXPECT_PRED2(test::sameInk, test::inkColor(admin->badge()), QColor("#000000"));
    EXPECT_EQ(QColor(test::snapshot(admin->badge()).pixel(1, 1)), QColor("#ffb000"));
    EXPECT_EQ(admin->body()->width(), 640) << "at most 640 px wide";

    const ui::FeedChips* bobFeeds = ui::TestAccess::feedChips(*bob);
    EXPECT_EQ(bobFeeds->names(), QStringList { "BTC-USD" });
    {
        // The name in amber, on the row colour, boxed by a rule, the cross inside the box.
        QWidget* window = bob->window();
        // The box and name belong to the chip flow while the cross is a widget of its own, so the
        // whole window is captured and the flow's rectangles are shifted by origin into window
        // coordinates.
        const QImage shot = test::snapshot(window);
        const QPoint origin = bobFeeds->mapTo(window, QPoint(0, 0));
        EXPECT_PRED2(test::sameInk, test::inkIn(shot, bobFeeds->nameRect(0).translated(origin)),
            QColor("#ffb000"));
        const QRect box = bobFeeds->chipRect(0).translated(origin);
        EXPECT_EQ(QColor(shot.pixel(box.topLeft())), QColor("#1f1f1f"));
        EXPECT_EQ(QColor(shot.pixel(box.left() + 2, box.top() + 1)), QColor("#161616"));
        const QPushButton* cross = ui::TestAccess::revokeButtons(*bob)[0];
        EXPECT_TRUE(box.contains(QRect(cross->mapTo(window, QPoint(0, 0)), cross->size())));
        EXPECT_GT(cross->mapTo(window, QPoint(0, 0)).x(),
            bobFeeds->nameRect(0).translated(origin).right());
    }
    QTextDocument tip;
    tip.setHtml(ui::TestAccess::revokeButtons(*bob)[0]->toolTip());
    EXPECT_EQ(tip.toPlainText(), "revoke md.BTC-USD");
    EXPECT_EQ(texts(ui::TestAccess::grantChips(*bob)), (QStringList { "+ AAPL", "+ ETH-USD" }));
    EXPECT_EQ(bob->grantField()->placeholderText(), "grant feed… e.g. SPY");
    // The capitals are a matter of the font: text() keeps the typed letters, and that is why "spy"
    // below is sent as md.spy.
    EXPECT_EQ(bob->grantField()->font().capitalization(), QFont::AllUppercase);

    // The field: "md." in front unless typed, sent as typed; blanks send nothing.
    QTest::keyClicks(bob->grantField(), "   ");
    QTest::keyClick(bob->grantField(), Qt::Key_Return);
    EXPECT_EQ(count("PUT", "/v1/admin"), 0);
    bob->grantField()->clear();
    QTest::keyClicks(bob->grantField(), "spy");
    QTest::keyClick(bob->grantField(), Qt::Key_Return);
    // Checked before waiting: the field empties as soon as the grant is made, not when the answer
    // comes.
    EXPECT_EQ(bob->grantField()->text(), "");
    ASSERT_TRUE(
        test::waitFor([&] { return ui::TestAccess::countLabel(*bob)->text() == "2 feeds"; }));
    // Still the last request after the count has changed, so the new roster was taken from the
    // PUT's own answer with no GET behind it.
    EXPECT_EQ(server.requests().last().target, "/v1/admin/entitlements/bob/md.spy");
    QTest::keyClicks(bob->grantField(), "MD.SPY");
    QTest::mouseClick(ui::TestAccess::grantButton(*bob), Qt::LeftButton);
    ASSERT_TRUE(
        test::waitFor([&] { return ui::TestAccess::countLabel(*bob)->text() == "3 feeds"; }));
    EXPECT_EQ(server.requests().last().target, "/v1/admin/entitlements/bob/MD.SPY");
    // The new codes are known now: the others are offered them.
    EXPECT_EQ(
        texts(ui::TestAccess::grantChips(*alice)), (QStringList { "+ MD.SPY", "+ AAPL", "+ spy" }));

    // A chip grants its full code.
    QTest::mouseClick(ui::TestAccess::grantChips(*bob)[0], Qt::LeftButton);
    ASSERT_TRUE(
        test::waitFor([&] { return ui::TestAccess::countLabel(*bob)->text() == "4 feeds"; }));
    EXPECT_EQ(server.requests().last().target, "/v1/admin/entitlements/bob/md.AAPL");

    // Revoking down to nothing.
    while (!ui::TestAccess::revokeButtons(*bob).isEmpty()) {
        // The buttons are fetched anew in each round, as an answer changes the set. Waiting for
        // exactly one fewer keeps a second click from landing while the revoke before it is still
        // under way.
        const qsizetype left = ui::TestAccess::revokeButtons(*bob).size();
        QTest::mouseClick(ui::TestAccess::revokeButtons(*bob)[0], Qt::LeftButton);
        ASSERT_TRUE(
            test::waitFor([&] { return ui::TestAccess::revokeButtons(*bob).size() == left - 1; }));
    }
    EXPECT_EQ(ui::TestAccess::countLabel(*bob)->text(), "0 feeds");
    ASSERT_TRUE(test::waitFor([&] { return ui::TestAccess::noFeedsLine(*bob)->isVisible(); }));
    EXPECT_EQ(ui::TestAccess::noFeedsLine(*bob)->text(), "no feeds — grant below");

    // A failed revoke shows its message and reads the roster again; typed text stays.
    QTest::keyClicks(bob->grantField(), "qqq");
    const qsizetype reads = count("GET", "/v1/admin/users");
    QTest::mouseClick(ui::TestAccess::revokeButtons(*alice)[1], Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return count("GET", "/v1/admin/users") == reads + 1; }));
    ASSERT_TRUE(test::waitFor([&] { return alice->errorLine()->isVisible(); }));
    EXPECT_EQ(alice->errorLine()->text(), "✗ database is locked");
    EXPECT_PRED2(test::sameInk, test::inkColor(alice->errorLine()), QColor("#ff5555"));
    EXPECT_FALSE(panel.errorLine()->isVisible()) << "shown with Alice, not above the roster";
    EXPECT_FALSE(bob->errorLine()->isVisible());
    EXPECT_EQ(bob->grantField()->text(), "qqq");
    EXPECT_EQ(panel.sections().size(), 3);

    // The next successful change clears it.
    QTest::keyClick(bob->grantField(), Qt::Key_Return);
    // Bob held nothing, so "qqq" makes one; the count label has no singular form. His success also
    // clears the message in Alice's section, so the clearing spans the panel.
    ASSERT_TRUE(
        test::waitFor([&] { return ui::TestAccess::countLabel(*bob)->text() == "1 feeds"; }));
    EXPECT_FALSE(alice->errorLine()->isVisible());
}

TEST_F(Admin, AnyoneElseSeesTheRefusalAndNoSections)
{
    refuse = true;
    serveRoster();
    ui::AdminPanel panel;
    test::panelHost(&panel);
    panel.resize(600, 300);
    panel.show();
    ASSERT_TRUE(test::waitFor([&] { return panel.rosterError()->isVisible(); }));
    EXPECT_EQ(panel.rosterError()->text(), "✗ administrators only");
    EXPECT_PRED2(test::sameInk, test::inkColor(panel.rosterError()), QColor("#ff5555"));
    EXPECT_TRUE(panel.sections().isEmpty());
    EXPECT_FALSE(panel.errorLine()->isVisible());
}

TEST_F(Admin, AFailedChangeShowsWhereTheUserActedAndMovesNothingAboveIt)
{
    // A long roster, Alice far down it, in a panel shorter than the roster.
    for (int i = 0; i < 6; ++i)
        roster.insert(QStringLiteral("user%1").arg(i), { "md.BTC-USD", "md.SPY" });
    order = { "admin", "user0", "user1", "user2", "user3", "alice", "user4", "user5", "bob" };
    serveRoster();
    QScrollArea host;
    host.setWidgetResizable(true);
    host.setFrameShape(QFrame::NoFrame);
    auto* panel = new ui::AdminPanel;
    host.setWidget(panel);
    host.resize(420, 400);
    host.show();
    // The sections are there and laid out: wrapped chips settle their heights over a few
    // layout passes, so wait until a pass changes nothing.
    const auto layoutOf = [&] {
        QList<QRect> boxes;
        for (ui::AdminSection* section : panel->sections())
            boxes << section->geometry();
        return boxes;
    };
    // Starts empty, so the first pass with nine sections can't match it: two equal passes in a row
    // are needed before the test measures.
    QList<QRect> last;
    ASSERT_TRUE(test::waitFor([&] {
        QCoreApplication::processEvents();
        const QList<QRect> now = layoutOf();
        const bool settled = now.size() == 9 && now == last;
        last = now;
        return settled;
    }));
    ui::AdminSection* alice = panel->sections()[5];
    ASSERT_EQ(ui::TestAccess::handleLabel(*alice)->text(), "@alice");

    // The wheel brings Alice's section into view; her ETH-USD cross is pressed.
    QPushButton* cross = ui::TestAccess::revokeButtons(*alice)[1];
    const auto onScreen
        = [&](QWidget* w) { return QRect(w->mapTo(host.viewport(), QPoint(0, 0)), w->size()); };
    // Scrolls until the cross is in the upper half of the viewport, which leaves room for the
    // message below it. The position is mapped afresh each turn, and 40 turns bound the loop if
    // the wheel moves nothing.
    for (int turn = 0; turn < 40 && onScreen(cross).top() > host.viewport()->height() / 2; ++turn)
        test::wheel(host.viewport(), QPoint(200, 200), QPoint(0, -120));
    ASSERT_TRUE(host.viewport()->rect().contains(onScreen(cross))) << "Alice's cross in view";
    // Positions relative to the viewport, not the panel: a changed scroll offset would show up as
    // well as a changed layout.
    QList<QRect> before;
    for (ui::AdminSection* section : panel->sections())
        before << onScreen(section);
    const QRect pressed = onScreen(cross);
    QTest::mouseClick(cross, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return alice->errorLine()->isVisible(); }));
    QCoreApplication::processEvents();

    EXPECT_EQ(alice->errorLine()->text(), "✗ database is locked");
    EXPECT_TRUE(host.viewport()->rect().contains(onScreen(alice->errorLine())))
        << "in view, where the user acted";
    EXPECT_GT(onScreen(alice->errorLine()).top(), pressed.bottom()) << "under the pressed cross";
    // Looked up again and not read through cross, since the failure also reloads the roster, which
    // may replace the buttons.
    EXPECT_EQ(onScreen(ui::TestAccess::revokeButtons(*alice)[1]), pressed)
        << "the cross stays under the pointer";
    // Alice's own top counts too, but not her bottom: her section grows by the message, and those
    // after her may move down.
    for (int i = 0; i <= 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(onScreen(panel->sections()[i]).top(), before[i].top());
    }
}

namespace {
/// Where `w` lies in `section`'s coordinates.
QRect boxIn(QWidget* section, QWidget* w)
{
    return QRect(w->mapTo(section, QPoint(0, 0)), w->size());
}

/// Where feed chip `index` of `section` lies in its coordinates.
QRect feedBoxIn(ui::AdminSection* section, int index)
{
    const ui::FeedChips* feeds = ui::TestAccess::feedChips(*section);
    return feeds->chipRect(index).translated(feeds->mapTo(section, QPoint(0, 0)));
}

/// Whether every chip of the section lies within its 640 px body and above the grant field:
/// each chip flow got the height it needs at the body's width.
bool chipsFit(ui::AdminSection* section)
{
    // Collects held feeds and grant chips alike. A hidden chip ends the check with false, so
    // callers can poll this while layout is under way.
    QList<QRect> boxes;
    const ui::FeedChips* feeds = ui::TestAccess::feedChips(*section);
    for (int i = 0; i < feeds->names().size(); ++i) {
        if (!feeds->isVisible())
            return false;
        boxes << feedBoxIn(section, i);
    }
    for (QPushButton* chip : ui::TestAccess::grantChips(*section)) {
        if (!chip->isVisible())
            return false;
        boxes << boxIn(section, chip);
    }
    const QRect body = section->body()->geometry();
    const int field = boxIn(section, section->grantField()).top();
    // right() and bottom() name the last pixel inside a rectangle, so a chip may share the body's
    // last column but must end above the field's first row. With no chips at all the answer is
    // true.
    return std::all_of(boxes.cbegin(), boxes.cend(),
        [&](const QRect& box) { return box.right() <= body.right() && box.bottom() < field; });
}
} // namespace

TEST(AdminSectionLayout, ManyChipsWrapWithinTheSectionAndAllShow)
{
    test::AppStyle style;
    core::AdminUser user { "admin", "Administrator", "admin", {} };
    QStringList missing;
    for (int i = 0; i < 60; ++i) {
        user.entitlements << QStringLiteral("md.SYM%1-USD").arg(i);
        missing << QStringLiteral("md.OTHER%1").arg(i);
    }
    // In a scrolling host wider than the section's body, as the workspace mounts a view.
    QScrollArea host;
    host.setWidgetResizable(true);
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    auto* section = new ui::AdminSection(panel);
    column->addWidget(section);
    // The stretch takes the spare height, so the section keeps the height its chips ask for
    // instead of being pulled to fill the panel.
    column->addStretch(1);
    host.setWidget(panel);
    host.resize(1000, 300);
    host.show();
    // The roster arrives while the panel is on screen.
    section->setUser(user, missing);
    ASSERT_TRUE(test::waitFor([&] { return chipsFit(section); }));
    EXPECT_EQ(section->body()->width(), 640);
    // The feeds end above the grant chips, which end above the field; the section ends below
    // the field, and the panel scrolls to show all of it.
    const QRect lastFeed = feedBoxIn(section, int(user.entitlements.size()) - 1);
    const QRect firstGrant = boxIn(section, ui::TestAccess::grantChips(*section).first());
    EXPECT_LT(lastFeed.bottom(), firstGrant.top());
    EXPECT_LT(boxIn(section, section->grantField()).bottom(), section->height());
    EXPECT_GE(panel->height(), section->geometry().bottom());
    EXPECT_GT(panel->height(), host.viewport()->height()) << "taller than the view: it scrolls";
}

TEST_F(Admin, ALargeRosterShowsEveryChipInAScrollingHost)
{
    roster["admin"].clear();
    for (int i = 0; i < 65; ++i)
        roster["admin"] << QStringLiteral("md.S%1").arg(i, 2, 10, QLatin1Char('0'));
    serveRoster();
    QScrollArea host;
    host.setWidgetResizable(true);
    auto* panel = new ui::AdminPanel;
    host.setWidget(panel);
    host.resize(1030, 700);
    host.show();
    ASSERT_TRUE(test::waitFor([&] { return panel->sections().size() == 3; }));
    // Alice and Bob miss most of the 65 codes the administrator holds: three sections of long
    // chip flows, each flow as tall as it needs, one section below the other.
    const QList<ui::AdminSection*> sections = panel->sections();
    ASSERT_TRUE(
        test::waitFor([&] { return std::all_of(sections.cbegin(), sections.cend(), chipsFit); }));
    // Known are the 65 codes plus BTC-USD and ETH-USD. Alice holds both of those and misses 65;
    // Bob holds just BTC-USD and misses 66.
    EXPECT_EQ(ui::TestAccess::grantChips(*sections[1]).size(), 65);
    EXPECT_EQ(ui::TestAccess::grantChips(*sections[2]).size(), 65 + 1);
    // A rectangle's bottom() is y + height - 1: a section at 0 with height 100 ends at 99 and the
    // next must start at 100, with no gap and no overlap.
    for (qsizetype i = 1; i < sections.size(); ++i)
        EXPECT_EQ(sections[i]->y(), sections[i - 1]->geometry().bottom() + 1);
    for (ui::AdminSection* section : sections) {
        SCOPED_TRACE(ui::TestAccess::handleLabel(*section)->text().toStdString());
        EXPECT_EQ(section->body()->width(), 640);
    }
    EXPECT_GE(panel->height(), sections.last()->geometry().bottom());
    // A grant re-flows Bob's chips in place and the layout follows.
    const int bobChips = int(ui::TestAccess::grantChips(*sections[2]).size());
    QTest::mouseClick(ui::TestAccess::grantChips(*sections[2]).first(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] {
        return ui::TestAccess::grantChips(*panel->sections()[2]).size() == bobChips - 1
            && chipsFit(panel->sections()[2]);
    }));
}

TEST(AdminSectionLayout, AFeedChipIsOneWidgetItsCross)
{
    // Each widget under the style sheet keeps kilobytes of computed rules, and an
    // administrator's roster holds a chip for every feed of every user: only the cross, which
    // takes clicks and Tab, is a widget; the box and the name are painted.
    test::AppStyle style;
    struct Case
    {
        const char* name;
        int feeds;
    };
    // The case without feeds must stay first: its widget count becomes bare, the base for the
    // others.
    const Case cases[] = { { "no feeds", 0 }, { "one feed", 1 }, { "sixty-five feeds", 65 } };
    std::optional<qsizetype> bare;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::AdminUser user { "admin", "Administrator", "admin", {} };
        for (int i = 0; i < c.feeds; ++i)
            user.entitlements << QStringLiteral("md.S%1").arg(i);
        ui::AdminSection section;
        // No missing codes are passed, so grant chips do not add to the widget count.
        section.setUser(user, {});
        section.resize(700, 400);
        section.show();
        QCoreApplication::processEvents();
        const qsizetype widgets = section.findChildren<QWidget*>().size();
        if (!bare)
            bare = widgets;
        // 65 feeds may add exactly 65 widgets. One more label or frame per chip would double the
        // difference to 130.
        EXPECT_EQ(widgets - *bare, c.feeds);
        EXPECT_EQ(ui::TestAccess::revokeButtons(section).size(), c.feeds);
    }
}
