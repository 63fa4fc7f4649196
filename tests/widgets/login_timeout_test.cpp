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
    QTest::keyClicks(screen.usernameField(), "alice");
    QTest::keyClicks(screen.passwordField(), "pw");
    QTest::keyClick(screen.passwordField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(screen.submitButton()->text(), "…");

    clock.advance(core::REQUEST_TIMEOUT_MS);
    ASSERT_TRUE(test::waitFor([&] { return !screen.busy(); }));
    EXPECT_EQ(screen.errorLabel()->text(), "✗ no answer within 30 s");
    EXPECT_EQ(screen.submitButton()->text(), "LOGIN ⏎");
    EXPECT_TRUE(screen.submitButton()->isEnabled());

    // Usable again: the next press sends the next request.
    server.setHolding(false);
    QTest::keyClick(screen.passwordField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return server.requests().size() == 2 && !screen.busy(); }));
}
