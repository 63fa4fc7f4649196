#include "AppStyle.h"
#include "FakeSocket.h"
#include "ServiceFixture.h"
#include "TestAccess.h"
#include "frames.h"
#include "ink.h"

#include "components/frame/CommandBar.h"
#include "components/frame/Terminal.h"
#include "components/frame/Workspace.h"
#include "components/functions/SearchPanel.h"
#include "components/panel/HoverRow.h"
#include "dock/DockArea.h"
#include "lib/functions.h"
#include "lib/gateway.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSet>
#include <QTest>

using namespace verdanix;
using test::CannedResponse;
namespace frames = test::frames;

namespace {

/// The terminal of an administrator with a book, an alert rule, a watchlist and the roster, over
/// answers recorded from the sandbox: every view shows the buttons a user meets.
class HoverFocus : public test::ServiceFixture
{
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        clock.driveTimers(); // the workspace saves only when the test lets time pass
        style = std::make_unique<test::AppStyle>();
        QFile file(QStringLiteral(VERDANIX_FIXTURES_DIR "/admin_services.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        answers = QJsonDocument::fromJson(file.readAll()).object();
        ASSERT_FALSE(answers.isEmpty());
        server.setHandler([this](const test::RecordedRequest& r) -> CannedResponse {
            if (r.method != "GET")
                return { 200, "[]" };
            // The longest route that starts the target: "/v1/commodities/curve/" before
            // "/v1/commodities".
            QString best;
            for (auto it = answers.begin(); it != answers.end(); ++it)
                if (r.target.startsWith(it.key().toUtf8()) && it.key().size() > best.size())
                    best = it.key();
            if (best.isEmpty())
                return { 404, R"({"detail":"no such route"})" };
            const QJsonValue body = answers.value(best);
            if (body.isNull())
                return { 200, "null" };
            return { 200,
                body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                               : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact) };
        });
        signIn("tok");
        socket = new test::FakeSocket;
        gateway = std::make_unique<core::Gateway>(
            *core::loadAuth(), [] {}, socket);
        terminal = std::make_unique<ui::Terminal>(*gateway);
        terminal->resize(1280, 760);
        terminal->show();
        QApplication::setActiveWindow(terminal.get());
        socket->accept();
        socket->deliver(frames::authOk("Administrator", { "md.AAPL", "md.BTC-USD", "md.EURUSD" }));
        socket->deliver(frames::quote("BTC-USD", 46154.31, 1, 46154, 46155));
        socket->deliver(frames::quote("EURUSD", 1.03782, 1, 1.0378, 1.0379));
    }

    void TearDown() override
    {
        terminal.reset();
        gateway.reset();
        style.reset();
        ServiceFixture::TearDown();
    }

    QLineEdit* commandLine() const { return ui::TestAccess::commandBar(*terminal)->input(); }

    /// Opens `line`'s function as the gateway acknowledges it, and waits until every answer it
    /// asked for (and those the answers led to) has been taken in.
    void open(const QString& symbol, const QString& fn)
    {
        const QString line = (symbol + ' ' + fn).trimmed();
        gateway->command(line);
        socket->deliver(frames::ack(line, true, "ok", symbol, fn));
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(test::waitFor([] { return test::requestsInFlight() == 0; }))
                << line.toStdString();
            QCoreApplication::processEvents();
        }
    }

    /// What a user can point at: every button and every row that acts as a link, as far as it
    /// is on screen.
    QList<QWidget*> pointables() const
    {
        QList<QWidget*> out;
        for (QWidget* w : terminal->findChildren<QWidget*>()) {
            const bool pointable
                = qobject_cast<QAbstractButton*>(w) || qobject_cast<ui::HoverRow*>(w);
            if (pointable && w->isVisible() && !w->visibleRegion().isEmpty())
                out << w;
        }
        return out;
    }

    /// Moves the pointer as a user does, through the window: over the centre of what shows of
    /// `target`, coming in from its left edge.
    void hover(QWidget* target)
    {
        QWindow* window = terminal->window()->windowHandle();
        const QRect shown = target->visibleRegion().boundingRect();
        for (const QPoint at : { QPoint(shown.left(), shown.center().y()), shown.center() })
            QTest::mouseMove(window, target->mapTo(terminal->window(), at));
    }

    QJsonObject answers;
    std::unique_ptr<test::AppStyle> style;
    test::FakeSocket* socket = nullptr;
    std::unique_ptr<core::Gateway> gateway;
    std::unique_ptr<ui::Terminal> terminal;
};

QString describe(const QWidget* w)
{
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    return QStringLiteral("%1 \"%2\" [%3]")
        .arg(QString::fromLatin1(w->metaObject()->className()), button ? button->text() : QString(),
            test::shownToolTip(w->toolTip()));
}

} // namespace

TEST_F(HoverFocus, HoveringAnyButtonOfAnyViewLeavesTheKeyboardWithTheCommandBar)
{
    QSet<QString> hovered;

    for (const QString& fn : core::FUNCTIONS) {
        SCOPED_TRACE(fn.toStdString());
        const bool bare = core::SYMBOLLESS.contains(fn) || fn == "CMDTY" || fn == "N";
        ASSERT_NO_FATAL_FAILURE(open(bare ? QString() : QStringLiteral("AAPL"), fn));
        // A view that opens leaves the keyboard where the user typed its command.
        if (fn != "SECF") {
            EXPECT_EQ(QApplication::focusWidget(), commandLine()) << "opening took the focus";
        }
        if (fn == "SECF") {
            // The finder takes the keyboard when it opens; its hits are what there is to point at.
            auto* finder = terminal->workspace()->findChild<ui::SearchPanel*>();
            ASSERT_NE(finder, nullptr);
            QTest::keyClicks(finder->input(), "APP");
            clock.advance(ui::SEARCH_DEBOUNCE_MS);
            ASSERT_TRUE(
                test::waitFor([&] { return !finder->findChildren<ui::HoverRow*>().isEmpty(); }));
        }
        // The user clicks into the command bar, then moves the pointer over everything there is.
        QTest::mouseClick(commandLine(), Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), commandLine());
        server.clear();
        const qsizetype sent = socket->sent.size();
        const QList<QWidget*> targets = pointables();
        EXPECT_FALSE(targets.isEmpty());
        for (QWidget* target : targets) {
            hover(target);
            hovered << describe(target);
            if (QApplication::focusWidget() != commandLine()) {
                ADD_FAILURE() << "hovering " << describe(target).toStdString() << " took the focus";
                break;
            }
        }
        // Then types the next command: every key reaches the command bar, and none presses a
        // button that hovering could have focused.
        QTest::keyClicks(QApplication::focusWidget(), "AAPL GP 1Y");
        EXPECT_EQ(commandLine()->text(), "AAPL GP 1Y");
        QCoreApplication::processEvents();
        for (const test::RecordedRequest& r : server.requests())
            EXPECT_EQ(r.method, "GET") << r.method.toStdString() << ' ' << r.target.toStdString();
        EXPECT_EQ(socket->sent.size(), sent) << "no command went to the gateway";
        commandLine()->clear();
    }
    // The buttons that write to the service were among them: a book's close-out, an alert's
    // removal, a watched symbol's removal, a feed's revocation.
    for (const char* kind :
        { "[close out BTC-USD]", "[remove]", "[remove BTC-USD]", "[revoke md." }) {
        EXPECT_TRUE(std::any_of(hovered.cbegin(), hovered.cend(), [&](const QString& d) {
            return d.contains(QLatin1String(kind));
        })) << kind;
    }
}
