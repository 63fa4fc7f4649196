#include "TestAccess.h"
#include "frame_fixture.h"

#include "components/frame/Login.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace verdanix;
using test::Frame;

TEST_F(Frame, ALoginThatIsNeverAnsweredFailsAfterThirtySecondsAndCanBeSentAgain)
{
    clock.driveTimers();
    ui::Login screen([](const core::AuthState&) {});
    screen.show();
    server.setHolding(true);
    QTest::keyClicks(ui::TestAccess::usernameField(screen), "alice");
    QTest::keyClicks(ui::TestAccess::passwordField(screen), "pw");
    QTest::keyClick(ui::TestAccess::passwordField(screen), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(ui::TestAccess::submitButton(screen)->text(), "…");

    clock.advance(core::REQUEST_TIMEOUT_MS);
    ASSERT_TRUE(test::waitFor([&] { return !screen.busy(); }));
    EXPECT_EQ(ui::TestAccess::errorLabel(screen)->text(), "✗ no answer within 30 s");
    EXPECT_EQ(ui::TestAccess::submitButton(screen)->text(), "LOGIN ⏎");
    EXPECT_TRUE(ui::TestAccess::submitButton(screen)->isEnabled());

    // Usable again: the next press sends the next request.
    server.setHolding(false);
    QTest::keyClick(ui::TestAccess::passwordField(screen), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return server.requests().size() == 2 && !screen.busy(); }));
}
