/*
 * Runs the real command-line client as a separate process against a real signed-in window whose
 * API listens on a temporary socket. The first test sends commands, quotes, tables, panels and
 * charts, and compares the printed output with what the widgets hold. The second follows the alert
 * stream and then stops the gateway to see a command refused. Client and server take turns through
 * this process's event loop, so waits must keep that loop running. The exit statuses are part of
 * what is tested: 0 for success, 1 for a refusal, 2 for wrong usage and 3 when nothing listens.
 */
#include "SandboxProcess.h"
#include "TestAccess.h"
#include "testing.h"

#include "App.h"
#include "api/ApiServer.h"
#include "api/LiveTerminal.h"
#include "chart/ChartWidget.h"
#include "components/frame/CommandLog.h"
#include "components/frame/Login.h"
#include "components/frame/Terminal.h"
#include "components/frame/TopBar.h"
#include "components/frame/Watchlist.h"
#include "components/frame/Workspace.h"
#include "components/panel/CsvExport.h"
#include "dock/DockArea.h"
#include "lib/SecretStore.h"
#include "lib/api.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace verdanix;

namespace {

struct CtlRun
{
    // Stays -1 for a client that crashed, which no test expects.
    int status = -1;
    QString out;
    QString err;
};

/// The signed-in terminal, offscreen, serving its API on a private socket, and the real
/// verdanix-ctl run against it.
class ApiEndToEnd : public ::testing::Test
{
protected:
    // Runs before each test builds its App, so signing in uses a store in memory and not the
    // user's own.
    void SetUp() override { core::installSecretStore(std::make_shared<core::MemorySecretStore>()); }

    // Types into the login form as a user would, so the app must still show it. The ASSERT macros
    // return from this function alone, which is why it returns nothing.
    void signIn(ui::App& app)
    {
        ASSERT_TRUE(app.showsLogin());
        QTest::keyClicks(ui::TestAccess::usernameField(*app.login()), "admin");
        QTest::keyClicks(ui::TestAccess::passwordField(*app.login()), "verdanix");
        QTest::keyClick(ui::TestAccess::passwordField(*app.login()), Qt::Key_Return);
        ASSERT_TRUE(test::waitFor([&] { return !app.showsLogin(); }, 20000));
        // Leaving the login page is not enough: the top bar must report a live gateway before
        // quotes and commands can be expected to work.
        ASSERT_TRUE(test::waitFor(
            [&] { return app.terminal()->topBar()->status()->text() == "● LIVE"; }, 10000));
    }

    /// Runs verdanix-ctl while the event loop serves it.
    CtlRun ctl(QStringList args)
    {
        QProcess process;
        // Added last to the function's own copy of the list, so the callers' arguments keep their
        // places and each run goes to the test's socket.
        args << "--socket" << socketPath;
        process.start(QStringLiteral(VERDANIX_CTL_BIN), args);
        EXPECT_TRUE(process.waitForStarted(10000));
        // QProcess::waitForFinished would block the event loop that has to answer the client, and
        // both sides would wait until the timeout. waitFor polls the state while events go on
        // being handled.
        EXPECT_TRUE(test::waitFor([&] { return process.state() == QProcess::NotRunning; }, 30000))
            << "verdanix-ctl " << args.join(' ').toStdString() << " did not end";
        // An exit code means something only after a normal exit, so a crash is mapped to -1
        // instead of passing for some status.
        return CtlRun { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError()) };
    }

    // Gives the first panel that shows the function, or an empty id when there is none; the tests
    // poll on that empty id until the panel opens.
    QString panelOf(ui::App& app, const QString& fn)
    {
        dock::DockArea* dock = app.terminal()->workspace()->dock();
        for (const QString& id : dock->panels()) {
            if (dock->parameters(id).value("fn") == fn)
                return id;
        }
        return {};
    }

    QTemporaryDir dir;
    // Built from dir, so it must be declared after it: members are initialised in the order of
    // their declaration.
    QString socketPath = QDir(dir.path()).filePath("api.sock");
};

TEST_F(ApiEndToEnd, TheCommandLineDrivesTheSignedInTerminal)
{
    // The order of these objects matters at the end as well. They are destroyed in reverse, so the
    // server goes before the port it uses, the port before the app, and the gateway process last.
    test::SandboxProcess sandbox;
    ui::App app;
    app.resize(1280, 800);
    app.show();
    signIn(app);
    api::LiveTerminal port(app);
    api::ApiServer server(port);
    ASSERT_TRUE(server.listen(socketPath));

    // A command opens its panel as the command bar would, and the log marks where it came from.
    const CtlRun des = ctl({ "cmd", "AAPL DES" });
    EXPECT_EQ(des.status, 0) << des.err.toStdString();
    EXPECT_TRUE(des.out.startsWith("✓ AAPL DES")) << des.out.toStdString();
    // Polled, since the client may have its answer before the dock lists the new panel.
    ASSERT_TRUE(test::waitFor([&] { return !panelOf(app, "DES").isEmpty(); }, 10000));
    EXPECT_EQ(app.terminal()->workspace()->dock()->parameters(panelOf(app, "DES")).value("symbol"),
        "AAPL");
    EXPECT_TRUE(ui::TestAccess::commandLog(*app.terminal())->rows().contains("⌁ AAPL DES"));

    // A quote with its price as a number.
    ASSERT_TRUE(
        test::waitFor([&] { return app.gateway()->state().quote("BTC-USD") != nullptr; }, 20000));
    const CtlRun quotes = ctl({ "quotes", "BTC-USD", "--json" });
    EXPECT_EQ(quotes.status, 0) << quotes.err.toStdString();
    // With --json each item is an object on a line of its own, so one symbol gives output that
    // parses as a single object.
    const QJsonObject quote = QJsonDocument::fromJson(quotes.out.toUtf8()).object();
    EXPECT_EQ(quote.value("symbol"), "BTC-USD");
    EXPECT_TRUE(quote.value("price").isDouble());
    EXPECT_GT(quote.value("price").toDouble(), 0);

    // The monitor's table as the monitor shows it. A tick may land between the two readings, so
    // the comparison counts when the monitor showed the same before and after the call.
    ui::CsvExport* shown = app.terminal()->monitor()->findChild<ui::CsvExport*>();
    ASSERT_TRUE(shown);
    bool compared = false;
    for (int attempt = 0; attempt < 20 && !compared; ++attempt) {
        const QList<QStringList> before = shown->records();
        const CtlRun table = ctl({ "table", "monitor", "--csv" });
        ASSERT_EQ(table.status, 0) << table.err.toStdString();
        // A tick arrived during the call, so a difference would prove nothing; up to 20 tries are
        // made to find a quiet moment.
        if (shown->records() != before)
            continue;
        compared = true;
        // CSV rows end in CRLF, and the empty piece after the last one is dropped, so the lines
        // match the records one to one, header included.
        QStringList lines = table.out.split("\r\n", Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), before.size());
        EXPECT_EQ(lines[0].split(','), before[0]);
        for (qsizetype r = 1; r < before.size(); ++r) {
            SCOPED_TRACE(before[r].join(' ').toStdString());
            const QStringList fields = lines[r].split(',');
            ASSERT_EQ(fields.size(), before[r].size());
            for (qsizetype c = 0; c < fields.size(); ++c) {
                QString text = before[r][c];
                bool figure = false;
                // The view groups thousands and the CSV does not: 64,250.00 on screen is compared
                // as 64250. The copy is needed because remove changes the string in place, and
                // cells that are not numbers are compared with their original text.
                const double value = QString(text).remove(',').toDouble(&figure);
                if (figure)
                    EXPECT_DOUBLE_EQ(fields[c].toDouble(), value) << text.toStdString();
                else
                    EXPECT_EQ(fields[c], text);
            }
        }
    }
    EXPECT_TRUE(compared) << "the monitor never held still through a call";

    // A chart saved at the size it is drawn.
    const CtlRun gp = ctl({ "cmd", "AAPL GP 1Y", "--new" });
    EXPECT_EQ(gp.status, 0) << gp.err.toStdString();
    ASSERT_TRUE(test::waitFor([&] { return !panelOf(app, "GP").isEmpty(); }, 10000));
    const QString gpPanel = panelOf(app, "GP");
    chart::ChartWidget* chart = app.terminal()
                                    ->workspace()
                                    ->dock()
                                    ->renderer(gpPanel)
                                    ->widget()
                                    ->findChild<chart::ChartWidget*>();
    ASSERT_TRUE(chart);
    // Its link colour in the listing, as a column and as a field.
    app.terminal()->workspace()->setLink(gpPanel, "cyan");
    const CtlRun listed = ctl({ "panels" });
    EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
    const QStringList lines = listed.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].contains(QRegularExpression("WINDOW +LINK +TITLE")))
        << lines[0].toStdString();
    // The space after the id keeps a panel whose id merely begins with the same characters from
    // being taken for this one.
    const auto gpLine = std::find_if(lines.begin(), lines.end(),
        [&](const QString& line) { return line.startsWith(gpPanel + ' '); });
    ASSERT_NE(gpLine, lines.end()) << listed.out.toStdString();
    EXPECT_TRUE(gpLine->contains(QRegularExpression(" cyan +"))) << gpLine->toStdString();
    const CtlRun json = ctl({ "panels", "--json" });
    for (const QString& line : json.out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject panel = QJsonDocument::fromJson(line.toUtf8()).object();
        // The chart is the one panel that was given a colour; the others must carry an explicit
        // null, since a missing key would not equal it.
        EXPECT_EQ(panel.value("linkColor"),
            panel.value("id") == gpPanel ? QJsonValue("cyan") : QJsonValue(QJsonValue::Null))
            << line.toStdString();
    }

    const QString png = QDir(dir.path()).filePath("gp.png");
    const CtlRun saved = ctl({ "chart", gpPanel, png });
    EXPECT_EQ(saved.status, 0) << saved.err.toStdString();
    const QImage image(png, "PNG");
    // The image is measured in device pixels: a widget of 600 by 300 at a ratio of 2 must give
    // 1200 by 600.
    EXPECT_EQ(image.size(), chart->size() * chart->devicePixelRatioF());
    // Guards the comparison before it, which two empty sizes would also pass.
    EXPECT_FALSE(image.size().isEmpty());

    // Refusals and usage have their own exit statuses.
    const struct
    {
        QStringList args;
        // 1 when the request was understood but refused, such as an unknown panel or a table asked
        // for as a chart; 2 when the arguments themselves are wrong, such as table without a panel
        // or alerts without --follow.
        int status;
    } refusals[] = {
        { { "table", "no-such-panel" }, 1 },
        { { "chart", "monitor", png }, 1 },
        { { "cmd", "ZZZZ QQ" }, 1 },
        { { "table" }, 2 },
        { { "alerts" }, 2 },
        { { "frobnicate" }, 2 },
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.args.join(' ').toStdString());
        const CtlRun run = ctl(refusal.args);
        EXPECT_EQ(run.status, refusal.status) << run.err.toStdString();
        EXPECT_FALSE(run.err.isEmpty());
    }
    server.close();
    // With the server closed there is nothing to connect to, which has a status apart from
    // refusals and wrong usage.
    EXPECT_EQ(ctl({ "panels" }).status, 3);
}

TEST_F(ApiEndToEnd, AlertsStreamAndACommandWithTheGatewayDownIsRefused)
{
    // Held by pointer so that the gateway can be stopped halfway through while the app and the
    // server live on.
    auto sandbox = std::make_unique<test::SandboxProcess>();
    ui::App app;
    app.resize(1280, 800);
    app.show();
    signIn(app);
    api::LiveTerminal port(app);
    api::ApiServer server(port);
    ASSERT_TRUE(server.listen(socketPath));

    // Started directly and not through ctl, which waits for the client to end; this one has to
    // stay connected while the alert is set up.
    QProcess follow;
    follow.start(QStringLiteral(VERDANIX_CTL_BIN),
        { "alerts", "--follow", "--json", "--socket", socketPath });
    ASSERT_TRUE(follow.waitForStarted(10000));
    // Armed once the stream is subscribed: its client is then the only one of the server.
    ASSERT_TRUE(test::waitFor([&] { return server.clientCount() == 1; }, 10000));
    QObject context;
    bool armed = false;
    // BTC-USD trades far above 1, so the rule is met by the next price and the test need not wait
    // for the market to move.
    core::createAlert(&context, "BTC-USD", "above", 1,
        [&armed](core::Result<QList<core::AlertRule>> rules) { armed = rules.has_value(); });
    ASSERT_TRUE(test::waitFor([&] { return armed; }, 10000));
    QByteArray streamed;
    ASSERT_TRUE(test::waitFor(
        [&] {
            // Each read empties the pipe and may bring only part of a line, so the pieces are
            // gathered until a newline shows that the first alert is complete.
            streamed += follow.readAllStandardOutput();
            return streamed.contains('\n');
        },
        20000));
    const QJsonObject alert
        = QJsonDocument::fromJson(streamed.left(streamed.indexOf('\n'))).object();
    EXPECT_EQ(alert.value("symbol"), "BTC-USD");
    EXPECT_EQ(alert.value("op"), "above");
    EXPECT_GT(alert.value("price").toDouble(), 1);
    // The stream is ended by force, as the test has read what it needs. Blocking here is fine
    // because no answer from the server is awaited.
    follow.kill();
    follow.waitForFinished(5000);

    // With the gateway gone, a command is refused instead of vanishing.
    sandbox.reset();
    // The app learns of the lost gateway a little later. Without this wait the command could be
    // sent while the state still says connected.
    ASSERT_TRUE(test::waitFor([&] { return !app.gateway()->state().connected(); }, 10000));
    const CtlRun down = ctl({ "cmd", "AAPL DES" });
    EXPECT_EQ(down.status, 1);
    EXPECT_TRUE(down.err.contains("not connected")) << down.err.toStdString();
}

} // namespace
