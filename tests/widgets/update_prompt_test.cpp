/*
 * Mounts the real App over a fake updater and a fake process service and checks the update
 * banner's states, texts, geometry and painted pixels. The fixture puts both fakes into the global
 * platform before a test and restores the saved platform after it. Mounting leads to a check()
 * call, whose answer the test gives later through the stored callback. A click on the button leads
 * to downloadAndInstall(), whose progress and finish callbacks the test calls in the same way. A
 * stored callback is empty until the prompt has made the call that fills it, so tests wait for
 * that call first.
 */
#include "ServiceFixture.h"
#include "TestAccess.h"

#include "App.h"
#include "components/frame/UpdatePrompt.h"
#include "index.h"
#include "lib/platform.h"
#include "theme.h"

#include <QGraphicsEffect>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace verdanix;
using ui::UpdatePrompt;

namespace {

/// Collects the warnings written while it lives.
class WarningLog
{
public:
    // The collector is set before the handler, so the first message already finds it. One static
    // pointer serves the handler, so only one log may live at a time.
    WarningLog() { s_current = this, m_previous = qInstallMessageHandler(&WarningLog::handle); }
    ~WarningLog()
    {
        // The old handler comes back before the pointer is cleared, so later messages no longer go
        // through this class.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList messages;

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // Font and platform plugin notes depend on the machine. They are dropped so that tests can
        // compare the whole list exactly. Messages of other levels are swallowed too, not passed
        // to the previous handler.
        if (type == QtWarningMsg && s_current && !message.startsWith("QFont")
            && !message.startsWith("This plugin does not support"))
            s_current->messages << message;
    }
    static inline WarningLog* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

/// An updater whose answers the test gives.
class FakeUpdater final : public core::UpdaterService
{
public:
    void check(QObject* context,
        std::function<void(core::Result<std::optional<core::UpdateInfo>>)> done) override
    {
        ++checks;
        // Nothing is answered here; the test calls answerCheck when it wants the reply. The
        // QPointer turns null when the context is deleted, so an answer given after that does
        // nothing.
        answerCheck = [context = QPointer<QObject>(context), done](
                          core::Result<std::optional<core::UpdateInfo>> r) {
            if (context)
                done(std::move(r));
        };
    }
    // Keeps the update and both callbacks for the test to call. The context is not kept, so
    // progress and finish may be called only while the prompt lives.
    void downloadAndInstall(QObject*, const core::UpdateInfo& update,
        std::function<void(const core::DownloadEvent&)> p,
        std::function<void(core::Result<void>)> done) override
    {
        ++installs;
        installed = update;
        progress = std::move(p);
        finish = std::move(done);
    }

    // mount() waits for exactly 1, so a test that mounts more than once has to set this back to 0.
    int checks = 0;
    int installs = 0;
    core::UpdateInfo installed;
    std::function<void(core::Result<std::optional<core::UpdateInfo>>)> answerCheck;
    std::function<void(const core::DownloadEvent&)> progress;
    std::function<void(core::Result<void>)> finish;
};

class FakeProcess final : public core::ProcessService
{
public:
    // Counts the request instead of acting on it, so the test process goes on.
    void restart() override { ++restarts; }
    int restarts = 0;
};

// The default 0.1.4 is one step above the current version, 0.1.3.
core::UpdateInfo offer(const QString& version = "0.1.4")
{
    core::UpdateInfo update;
    update.version = version;
    update.currentVersion = "0.1.3";
    update.url = "https://dl.example/verdanix.tar.gz";
    update.signature = "SIG";
    return update;
}

/// A button's text as it is drawn: "&&" shows as "&", a lone "&" marks a shortcut and is not shown.
QString shown(QString text)
{
    // The pair is parked as a private-use character first, so that removing "&" hits lone marks
    // only. "Install && Restart" keeps one "&", while "&Install" would become "Install".
    text.replace("&&", QChar(0xe000));
    text.remove('&');
    return text.replace(QChar(0xe000), '&');
}

/// Whether some pixel of `area` in `image` has exactly `color`.
bool hasColor(const QImage& image, const QRect& area, const QColor& color)
{
    // bottom() and right() of a QRect are its last row and column, hence "<=". The area has to lie
    // inside the image. Comparing rgb() leaves alpha out, and blended glyph edges do not count as
    // a match.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y).rgb() == color.rgb())
                return true;
        }
    }
    return false;
}

class UpdatePromptTest : public test::ServiceFixture
{
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        // The whole platform is copied before the fakes go in, so services set by the base fixture
        // come back in TearDown().
        saved = core::platform();
        core::platform().updater = &updater;
        core::platform().process = &process;
    }
    void TearDown() override
    {
        // The window goes first, while the platform still points at the fakes, so nothing in it
        // outlives the services it was mounted with.
        window.reset();
        core::platform() = saved;
        ServiceFixture::TearDown();
    }

    /// The real window with the real style sheet, its App and the prompt it mounts.
    UpdatePrompt* mount()
    {
        window = std::make_unique<QMainWindow>();
        ui::mountApp(*window);
        window->resize(1280, 800);
        window->show();
        app = qobject_cast<ui::App*>(window->centralWidget());
        // The check is made in a later turn of the event loop, and answerCheck is empty until
        // then. This is an EXPECT because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(test::waitFor([&] { return updater.checks == 1; }));
        return app->updatePrompt();
    }

    // The answer is given before this returns, but the banner may not be visible yet, so callers
    // wait for isVisible().
    UpdatePrompt* mountWithOffer(const QString& version = "0.1.4")
    {
        UpdatePrompt* prompt = mount();
        updater.answerCheck(std::optional<core::UpdateInfo>(offer(version)));
        return prompt;
    }

    // Grabs the prompt's part of the App, so the pixels are those drawn in place. Pixel (0, 0) of
    // the image is the prompt's own top left corner.
    QImage banner(UpdatePrompt* prompt) const { return app->grab(prompt->geometry()).toImage(); }

    core::Platform saved;
    FakeUpdater updater;
    FakeProcess process;
    std::unique_ptr<QMainWindow> window;
    // The window's central widget, owned by the window; the pointer is stale once the window is
    // reset.
    ui::App* app = nullptr;
};

} // namespace

TEST_F(UpdatePromptTest, NothingShowsWithoutANewerReleaseAndAFailedCheckOnlyWarns)
{
    const struct
    {
        // The outer optional tells "no service at all" from an answer. Inside the result, an empty
        // optional means the check worked and found nothing newer.
        const char* name;
        std::optional<core::Result<std::optional<core::UpdateInfo>>>
            answer; ///< none: no updater service
        QString warning;
    } rows[] = {
        { "no updater service", std::nullopt, {} },
        { "no newer release", core::Result<std::optional<core::UpdateInfo>>(std::nullopt), {} },
        { "check failed", core::Result<std::optional<core::UpdateInfo>>(core::fail("network down")),
            "update check failed: network down" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Made anew for each row and before mounting, so a row sees its own warnings from the
        // start.
        WarningLog log;
        // Set before mountApp(), because the prompt looks the service up soon after mounting.
        core::platform().updater = row.answer ? &updater : nullptr;
        updater.checks = 0;
        window = std::make_unique<QMainWindow>();
        ui::mountApp(*window);
        window->show();
        app = qobject_cast<ui::App*>(window->centralWidget());
        if (row.answer) {
            ASSERT_TRUE(test::waitFor([&] { return updater.checks == 1; }));
            updater.answerCheck(*row.answer);
        } else {
            // The prompt looks for the service at the first turn after mounting; a turn queued
            // behind it has run once it has.
            bool turned = false;
            QTimer::singleShot(0, window.get(), [&] { turned = true; });
            ASSERT_TRUE(test::waitFor([&] { return turned; }));
        }
        // No wait is needed after an answer: it is handled inside answerCheck(), and the failed
        // row expects its warning right here.
        EXPECT_EQ(app->updatePrompt()->state(), UpdatePrompt::State::Idle);
        EXPECT_FALSE(app->updatePrompt()->isVisible());
        EXPECT_EQ(
            log.messages, row.warning.isEmpty() ? QStringList() : QStringList { row.warning });
    }
}

TEST_F(UpdatePromptTest, BannerSitsBottomRightAboveEverythingWithItsTextsAndColours)
{
    UpdatePrompt* prompt = mountWithOffer();
    ASSERT_TRUE(test::waitFor([&] { return prompt->isVisible(); }));
    EXPECT_EQ(prompt->state(), UpdatePrompt::State::Available);
    EXPECT_EQ(prompt->version(), "0.1.4");

    // 16 px from the right and bottom edges, above the login screen.
    const QRect box = prompt->geometry();
    // x + width is the first column past the box, while right() would be one less. In an App 1280
    // px wide the sum is 1264.
    EXPECT_EQ(box.x() + box.width(), app->width() - 16);
    EXPECT_EQ(box.y() + box.height(), app->height() - 16);
    // childAt() gives the deepest child at the point, which may be a label or the button, so a
    // descendant counts as well. A null hit fails both tests.
    QWidget* hit = app->childAt(box.center());
    EXPECT_TRUE(hit == prompt || prompt->isAncestorOf(hit));
    // A view opened later stays below it.
    auto* later = new QWidget(app);
    // A new child is stacked above its siblings and this one covers the whole App, so the next hit
    // test passes only if the prompt has come back to the top without a turn of the event loop.
    later->setGeometry(app->rect());
    later->show();
    hit = app->childAt(box.center());
    EXPECT_TRUE(hit == prompt || prompt->isAncestorOf(hit));
    delete later;

    // "Update", the version, "available"; then the button 12 px further.
    auto* lead = prompt->findChild<QLabel*>("lead");
    auto* version = prompt->findChild<QLabel*>("version");
    auto* tail = prompt->findChild<QLabel*>("tail");
    ASSERT_TRUE(lead && version && tail);
    EXPECT_EQ(lead->text(), "Update");
    EXPECT_EQ(version->text(), "0.1.4");
    // Plain text shows the version as it was sent; markup inside it would not be interpreted.
    EXPECT_EQ(version->textFormat(), Qt::PlainText);
    EXPECT_EQ(tail->text(), "available");
    EXPECT_EQ(prompt->failureText(), "");
    EXPECT_EQ(shown(prompt->button()->text()), "Install & Restart");
    EXPECT_TRUE(prompt->button()->isEnabled());
    EXPECT_EQ(prompt->button()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_LT(lead->geometry().right(), version->geometry().left());
    EXPECT_LT(version->geometry().right(), tail->geometry().left());
    const QRect text = lead->parentWidget()->geometry();
    EXPECT_EQ(text.left(), 1 + 14) << "1 px border, 14 px inner spacing";
    EXPECT_EQ(text.top(), 1 + 10);
    // height - 1 is the box's last row, so this counts the rows below the text. A box 40 px high
    // with text ending at row 28 gives 39 - 28 = 11.
    EXPECT_EQ(box.height() - 1 - text.bottom(), 1 + 10);
    // right() + 1 is the first free column after the text, so the difference is the gap itself.
    EXPECT_EQ(prompt->button()->geometry().left() - (text.right() + 1), 12);
    EXPECT_EQ(box.width() - prompt->button()->geometry().right() - 1, 1 + 14);

    EXPECT_EQ(lead->font().pixelSize(), 12);
    EXPECT_EQ(version->font().weight(), QFont::DemiBold);
    EXPECT_EQ(prompt->button()->font().pixelSize(), 11);

    const QImage image = banner(prompt);
    EXPECT_EQ(image.pixelColor(0, image.height() / 2).rgb(), ui::theme::AMBER.rgb())
        << "amber border";
    EXPECT_EQ(image.pixelColor(image.width() - 1, 3).rgb(), ui::theme::AMBER.rgb());
    // Inside the 1 px border, yet left of the text at 15 and above it at 11, so this pixel is bare
    // background.
    EXPECT_EQ(image.pixelColor(5, 5).rgb(), ui::theme::PANEL.rgb()) << "panel background";
    // A label's geometry is relative to its parent, so it is moved by the parent's position to
    // match the image's coordinates.
    EXPECT_TRUE(hasColor(
        image, lead->geometry().translated(lead->parentWidget()->pos()), ui::theme::LIGHT));
    EXPECT_TRUE(hasColor(
        image, version->geometry().translated(version->parentWidget()->pos()), ui::theme::AMBER));
    const QRect button = prompt->button()->geometry();
    EXPECT_EQ(image.pixelColor(button.left() + 1, button.top() + 1).rgb(), ui::theme::AMBER.rgb());
    // Small glyphs may be blended everywhere, so the label is not required to reach pure black.
    // Amber of 0xff, 0xb0, 0 has a grey value of 175, far above the limit of 0x30, so only the
    // label can bring the minimum down.
    int darkest = 255;
    for (int y = button.top(); y <= button.bottom(); ++y) {
        for (int x = button.left(); x <= button.right(); ++x)
            darkest = qMin(darkest, qGray(image.pixel(x, y)));
    }
    EXPECT_LT(darkest, 0x30) << "black label on the amber button";
}

TEST_F(UpdatePromptTest, InstallingDisablesTheButtonAndTheLineFollowsTheDownload)
{
    UpdatePrompt* prompt = mountWithOffer();
    ASSERT_TRUE(test::waitFor([&] { return prompt->isVisible(); }));
    const QRect before = prompt->geometry();
    QTest::mouseClick(prompt->button(), Qt::LeftButton);
    ASSERT_EQ(updater.installs, 1);
    EXPECT_EQ(updater.installed.version, "0.1.4");
    EXPECT_EQ(prompt->state(), UpdatePrompt::State::Installing);
    EXPECT_EQ(shown(prompt->button()->text()), "Installing…");
    EXPECT_FALSE(prompt->button()->isEnabled());
    EXPECT_EQ(prompt->button()->cursor().shape(), Qt::ArrowCursor);
    ASSERT_TRUE(prompt->button()->graphicsEffect());
    EXPECT_TRUE(prompt->button()->graphicsEffect()->isEnabled());

    // Drawn at 60 % over the panel.
    QImage image = banner(prompt);
    const QRect button = prompt->button()->geometry();
    const QColor faded = image.pixelColor(button.left() + 1, button.top() + 1);
    // Red: 0.6 * 255 + 0.4 * 16 = 159.4; green comes to 112 and blue to 6.4. The margin of 2 takes
    // up rounding.
    EXPECT_NEAR(faded.red(), 0.6 * 0xff + 0.4 * 0x10, 2);
    EXPECT_NEAR(faded.green(), 0.6 * 0xb0 + 0.4 * 0x10, 2);
    EXPECT_NEAR(faded.blue(), 0.4 * 0x10, 2);

    // Pressing again does nothing.
    QTest::mouseClick(prompt->button(), Qt::LeftButton);
    EXPECT_EQ(updater.installs, 1);

    // Started announces 1000 bytes in total and the next event brings 250, so the fraction is 250
    // / 1000 = 0.25. Later events carry no total, so the first one has to be remembered.
    updater.progress({ core::DownloadEvent::Started, 1000, 0 });
    updater.progress({ core::DownloadEvent::Progress, std::nullopt, 250 });
    ASSERT_TRUE(ui::TestAccess::progressLine(*prompt)->isVisible());
    EXPECT_DOUBLE_EQ(ui::TestAccess::progressLine(*prompt)->fraction(), 0.25);
    EXPECT_EQ(prompt->height(), before.height()) << "the line takes no room of its own";
    EXPECT_EQ(prompt->geometry().bottomRight(), before.bottomRight());
    const QRect line = ui::TestAccess::progressLine(*prompt)->geometry();
    const QRect text = prompt->findChild<QLabel*>("lead")->parentWidget()->geometry();
    EXPECT_EQ(line.left(), text.left());
    EXPECT_EQ(line.width(), text.width());
    EXPECT_GT(line.top(), text.bottom());
    EXPECT_LT(line.bottom(), before.height() - 1);
    image = banner(prompt);
    // At a quarter filled, one eighth of the width is the middle of the filled part and three
    // quarters lies well inside the empty part.
    EXPECT_EQ(
        image.pixelColor(line.left() + line.width() / 8, line.top()).rgb(), ui::theme::AMBER.rgb());
    EXPECT_EQ(image.pixelColor(line.left() + line.width() * 3 / 4, line.top()).rgb(),
        ui::theme::BORDER.rgb());
    // 250 + 750 make up the 1000 announced, and the line must read full once Finished has come.
    updater.progress({ core::DownloadEvent::Progress, std::nullopt, 750 });
    updater.progress({ core::DownloadEvent::Finished, std::nullopt, 0 });
    EXPECT_DOUBLE_EQ(ui::TestAccess::progressLine(*prompt)->fraction(), 1.0);

    // An empty result means success. The restart is asked for within this call, so it is counted
    // without a wait.
    updater.finish({});
    EXPECT_EQ(prompt->state(), UpdatePrompt::State::Restarting);
    EXPECT_EQ(process.restarts, 1);
}

TEST_F(UpdatePromptTest, AFailedInstallShowsUpdateFailedAndTheButtonRetries)
{
    UpdatePrompt* prompt = mountWithOffer();
    ASSERT_TRUE(test::waitFor([&] { return prompt->isVisible(); }));
    QTest::mouseClick(prompt->button(), Qt::LeftButton);
    // Started after the click, so it holds what the failure writes and nothing from mounting.
    WarningLog log;
    updater.finish(
        core::fail("The signature was created with a different key than the one provided"));
    EXPECT_EQ(prompt->state(), UpdatePrompt::State::Failed);
    EXPECT_EQ(prompt->failureText(), "update failed");
    auto* failure = prompt->findChild<QLabel*>("failure");
    ASSERT_TRUE(failure && failure->isVisible());
    // The label puts a dash before failureText(). The full reason goes to the log alone, as the
    // next check shows.
    EXPECT_EQ(failure->text(), "— update failed");
    EXPECT_LT(prompt->findChild<QLabel*>("tail")->geometry().right(), failure->geometry().left());
    EXPECT_EQ(log.messages,
        QStringList { "update failed: The signature was created with a different key than the one "
                      "provided" });
    EXPECT_TRUE(prompt->button()->isEnabled());
    EXPECT_EQ(shown(prompt->button()->text()), "Install & Restart");
    // The fading effect stays attached and is switched off, so the button is drawn at full
    // strength again.
    EXPECT_FALSE(prompt->button()->graphicsEffect()->isEnabled());
    EXPECT_FALSE(ui::TestAccess::progressLine(*prompt)->isVisible());
    EXPECT_EQ(process.restarts, 0);
    const QImage image = banner(prompt);
    EXPECT_TRUE(hasColor(image, failure->geometry().translated(failure->parentWidget()->pos()),
        ui::theme::SOFT_RED));
    // right() is x + width - 1, so a 16 px margin means width - 17. The added label makes the
    // banner wider, and it has to grow to the left.
    EXPECT_EQ(prompt->geometry().right(), app->width() - 17) << "still in its corner after growing";

    // A new press retries the same update and clears the failure.
    QTest::mouseClick(prompt->button(), Qt::LeftButton);
    EXPECT_EQ(updater.installs, 2);
    EXPECT_EQ(updater.installed.version, "0.1.4");
    EXPECT_EQ(prompt->failureText(), "");
    EXPECT_EQ(prompt->state(), UpdatePrompt::State::Installing);
}
