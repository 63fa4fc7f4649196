/*
 * Drives the terminal's programming port end to end: a fake gateway socket delivers frames to a
 * signed-in App, and the tests read what the port then answers, signals or renders. The fixture
 * builds the App first and the port over it, and goLive has to run before a command can be sent.
 * Answers and log lines are caught by callbacks and signal spies, while panels, tables and
 * pictures are read on request. The first test needs none of this and checks a plain comparison of
 * lists.
 */
#include "gp_chart_fixture.h"

#include "App.h"
#include "api/LiveTerminal.h"
#include "components/frame/Terminal.h"
#include "components/frame/Workspace.h"
#include "components/functions/GpPanel.h"
#include "dock/DockArea.h"

#include <QDateTime>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace verdanix;

namespace {

// Both logs run newest first, the result oldest first. A repeat counter that grew counts as new
// lines: "b" going from 1 to 3 yields "b" twice, and on the first look "a" with a count of 2 also
// comes out twice.
TEST(ApiLogLines, AreTheLinesWrittenSinceTheLastLookOldestFirst)
{
    const struct
    {
        const char* name;
        QStringList seen;
        QList<int> seenRepeats;
        QStringList log;
        QList<int> repeats;
        QStringList fresh;
    } cases[] = {
        { "nothing new", { "b", "a" }, { 1, 1 }, { "b", "a" }, { 1, 1 }, {} },
        { "one line", { "a" }, { 1 }, { "b", "a" }, { 1, 1 }, { "b" } },
        { "two lines of one update", { "a" }, { 1 }, { "c", "b", "a" }, { 1, 1, 1 }, { "b", "c" } },
        { "a repeat of the newest", { "b", "a" }, { 1, 1 }, { "b", "a" }, { 3, 1 }, { "b", "b" } },
        { "a line equal to an older one", { "a" }, { 1 }, { "a", "b", "a" }, { 1, 1, 1 },
            { "b", "a" } },
        { "the first look", {}, {}, { "b", "a" }, { 1, 2 }, { "a", "a", "b" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(api::freshLogLines(c.seen, c.seenRepeats, c.log, c.repeats), c.fresh);
    }
}

/// The live port over an App signed in with a gateway socket the test drives.
class LivePort : public test::ServiceFixture
{
protected:
    // The handler is in place before sign-in and before the App exists, so a request made by
    // either finds its answer. The App asks for its socket while it is being constructed, which
    // the assertion on the pointer relies on.
    void SetUp() override
    {
        ServiceFixture::SetUp();
        server.setHandler([](const test::RecordedRequest& r) -> test::CannedResponse {
            // Bars, so that a chart has a legend to show.
            if (r.target.startsWith("/v1/bars/"))
                return { 200,
                    test::barsJson(
                        QDateTime::currentMSecsSinceEpoch(), test::granularityOf(r), 40, 100) };
            return { 200, "[]" };
        });
        signIn("tok");
        app = std::make_unique<ui::App>(nullptr, [this] { return socket = new test::FakeSocket; });
        ASSERT_TRUE(socket);
        port = std::make_unique<api::LiveTerminal>(*app);
    }
    // Reverse order of construction: the port was built on a reference to the App, so it has to go
    // first.
    void TearDown() override
    {
        port.reset();
        app.reset();
        ServiceFixture::TearDown();
    }
    // Opens the connection, then confirms the sign-in; a command asked before this is refused with
    // NOT_CONNECTED.
    void goLive()
    {
        socket->accept();
        socket->deliver(test::frames::authOk("Alice", { "md.BTC-USD" }));
    }

    test::FakeSocket* socket = nullptr;
    std::unique_ptr<ui::App> app;
    std::unique_ptr<api::LiveTerminal> port;
};

TEST_F(LivePort, ACommandIsAnsweredByItsAcknowledgementOrRefused)
{
    // Tells three states apart: empty while unanswered, an error when refused, an acknowledgement
    // when done. That is why it is dereferenced twice below.
    std::optional<api::ApiResult<core::CommandAck>> answer;
    const auto ask = [&](const QString& line) {
        answer.reset();
        port->command(line, false, [&](api::ApiResult<core::CommandAck> a) { answer = a; });
    };
    // Not live yet: refused, later and not from inside the call.
    ask("AAPL DES");
    EXPECT_FALSE(answer);
    ASSERT_TRUE(test::waitFor([&] { return answer.has_value(); }));
    ASSERT_FALSE(*answer);
    EXPECT_EQ(answer->error().code, api::code::NOT_CONNECTED);
    EXPECT_TRUE(socket->sent.isEmpty());

    goLive();
    // Created after going live, so the first line it records is the echo of the command and not a
    // line from the sign-in.
    QSignalSpy log(port.get(), &api::TerminalPort::logWritten);
    ask("AAPL DES");
    ASSERT_EQ(socket->sent.size(), 2); // the sign-in, then the command
    // The line another client typed in the command bar is answered first; it is not ours.
    socket->deliver(test::frames::ack("BTC-USD GP", true, "BTC-USD GP", "BTC-USD", "GP"));
    EXPECT_FALSE(answer);
    socket->deliver(test::frames::ack("AAPL DES", true, "AAPL DES", "AAPL", "DES"));
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((**answer).fn, "DES");
    EXPECT_EQ((**answer).symbol, "AAPL");
    ASSERT_GE(log.size(), 1);
    EXPECT_EQ(log.first().first().toString(), "⌁ AAPL DES");

    // The connection drops before the answer: refused, not left waiting.
    ask("AAPL FA");
    // Here the refusal arrives inside drop() itself, so no wait is needed, unlike the refusal
    // before going live.
    socket->drop();
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(*answer);
    EXPECT_TRUE(answer->error().message.contains("dropped"));
}

TEST_F(LivePort, AnUpdateOfTwoLogLinesStreamsBothAndAlertsStreamOnce)
{
    goLive();
    QSignalSpy log(port.get(), &api::TerminalPort::logWritten);
    QSignalSpy alerts(port.get(), &api::TerminalPort::alertFired);
    // An acknowledged function without a view writes two lines in one update.
    socket->deliver(test::frames::ack("AAPL XYZ", true, "AAPL XYZ", "AAPL", "XYZ"));
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].first().toString().startsWith("✓ AAPL XYZ"));
    EXPECT_TRUE(log[1].first().toString().startsWith("· XYZ not implemented"));

    const QByteArray fire = test::frames::alert(7, "BTC-USD", "above", 60000, 60010, 1700000000000);
    socket->deliver(fire);
    socket->deliver(fire); // a replay after a reconnect
    ASSERT_EQ(alerts.size(), 1);
    const QJsonObject alert = alerts.first().first().toJsonObject();
    EXPECT_EQ(alert.value("symbol"), "BTC-USD");
    EXPECT_EQ(alert.value("price").toDouble(), 60010);
    EXPECT_EQ(alert.value("ruleId").toDouble(), 7);
}

TEST_F(LivePort, PanelsAndTablesOfTheWorkspaceAndTheMonitor)
{
    goLive();
    app->resize(1280, 800);
    app->show();
    socket->deliver(test::frames::quote("BTC-USD", 64250.5, 1700000000000, 64250, 64251));
    socket->deliver(test::frames::ack("AAPL GP 1Y", true, "AAPL GP 1Y", "AAPL", "GP", "1Y"));
    const QJsonArray panels = port->panels();
    // The monitor comes first and the acknowledged GP panel second; the indexes 0 and 1 used from
    // here on depend on that order.
    ASSERT_EQ(panels.size(), 2);
    EXPECT_EQ(panels[0].toObject().value("id"), "monitor");
    const QJsonObject gp = panels[1].toObject();
    EXPECT_EQ(gp.value("fn"), "GP");
    EXPECT_EQ(gp.value("symbol"), "AAPL");
    EXPECT_EQ(gp.value("range"), "1Y");
    EXPECT_EQ(gp.value("window"), 0);
    EXPECT_TRUE(gp.value("linkColor").isNull());

    // The link colour by the name it is stored under; a name this terminal does not know links
    // nothing and reads as none.
    ui::Workspace* workspace = app->terminal()->workspace();
    const QString gpId = gp.value("id").toString();
    const struct
    {
        const char* stored;
        QJsonValue linkColor;
    } links[] = {
        { "blue", "blue" },
        { "brown", "brown" },
        { "amber", QJsonValue::Null },
        { "", QJsonValue::Null },
    };
    for (const auto& l : links) {
        SCOPED_TRACE(l.stored);
        // Writes the stored parameter directly instead of going through setLink, which lets the
        // test store a name such as "amber" that must read back as null.
        workspace->dock()->updateParameters(gpId, { { "link", QString(l.stored) } });
        const QJsonArray listed = port->panels();
        ASSERT_EQ(listed.size(), 2);
        EXPECT_EQ(listed[1].toObject().value("linkColor"), l.linkColor);
        EXPECT_TRUE(listed[0].toObject().value("linkColor").isNull());
    }
    workspace->setLink(gpId, "violet");
    EXPECT_EQ(port->panels()[1].toObject().value("linkColor"), "violet");
    workspace->setLink(gpId, "");
    EXPECT_TRUE(port->panels()[1].toObject().value("linkColor").isNull());

    const api::ApiResult<api::PanelTable> monitor = port->table("monitor", 0);
    ASSERT_TRUE(monitor) << monitor.error().message.toStdString();
    EXPECT_EQ(monitor->columns.value(0), "SYMBOL");
    ASSERT_EQ(monitor->rows.size(), 1);
    EXPECT_EQ(monitor->rows[0][0], "BTC-USD");
    EXPECT_EQ(monitor->rows[0][1].toDouble(), 64250.5);

    // An id that matches no panel and an index past the monitor's table are told apart by their
    // codes.
    const struct
    {
        QString id;
        int index;
        int code;
    } refusals[] = {
        { "nope", 0, api::code::UNKNOWN_PANEL },
        { "monitor", 1, api::code::INVALID_PARAMS },
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.id.toStdString());
        const api::ApiResult<api::PanelTable> refused = port->table(r.id, r.index);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, r.code);
    }
    EXPECT_EQ(port->chartImage("monitor").error().code, api::code::NO_CHART);

    // The chart's picture is the one "Save Chart Image…" writes: the plot with its legend.
    QPointer<ui::Chart> shown
        = workspace->dock()->renderer(gpId)->widget()->findChild<ui::Chart*>();
    ASSERT_TRUE(shown);
    // The two pictures compared below are rendered separately, so they match only once the legend
    // has its text and no replot is pending. The guarded pointer is tested first in case the chart
    // is destroyed during the wait.
    const bool settled = test::waitFor([&] {
        return shown && !shown->legend()->text().isEmpty() && !shown->chartWidget()->replotQueued();
    });
    ASSERT_TRUE(shown);
    ASSERT_TRUE(settled);
    const api::ApiResult<QImage> chart = port->chartImage(gpId);
    ASSERT_TRUE(chart) << chart.error().message.toStdString();
    EXPECT_EQ(chart->size(), shown->chartWidget()->size() * shown->devicePixelRatioF());
    EXPECT_EQ(*chart, shown->renderImage());
    // The legend's rectangle in the plot's own coordinates: both origins are mapped to the chart
    // and subtracted. Cutting that rectangle from the plot alone must give a different image,
    // which shows that the legend was really painted in.
    const QRect legend(
        shown->legend()->mapTo(shown, QPoint()) - shown->chartWidget()->mapTo(shown, QPoint()),
        shown->legend()->size());
    EXPECT_NE(chart->copy(legend), shown->chartWidget()->renderImage(1).copy(legend));
}

} // namespace
