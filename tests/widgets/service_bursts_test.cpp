/*
 * Floods an open terminal with frames that are too many or too large and checks two things after
 * each burst: that what the state and the views keep stays within the limits, and that a view's
 * batched job runs at most once per turn of the event loop. A table gives each burst its frame
 * maker, the job to watch and the check to run, and flood() cuts the burst into turns. The bursts
 * share one terminal, so state and request totals carry over from one to the next.
 */
#include "AppStyle.h"
#include "HostileServices.h"

#include "components/frame/AlertToasts.h"
#include "components/frame/ChatPanel.h"
#include "components/frame/Terminal.h"
#include "components/frame/Workspace.h"
#include "dock/ChangeBatcher.h"
#include "lib/limits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTextEdit>

using namespace verdanix;
namespace frames = test::frames;

namespace {
/// A terminal with its views in front of services that flood it. Frames come in turns of the
/// event loop, as socket reads hand them over: `perTurn` frames, then the turn ends.
class ServiceBursts : public test::HostileServices
{
protected:
    void SetUp() override
    {
        HostileServices::SetUp();
        style = std::make_unique<test::AppStyle>();
    }
    void TearDown() override
    {
        // The reverse of the set-up: the terminal was built on the gateway and under the style, so
        // it goes before the style and before the base class tears down.
        terminal.reset();
        style.reset();
        HostileServices::TearDown();
    }

    // The gateway must be running before the terminal, which takes a reference to it. Answers in
    // `rest` that the seeds should get have to be set before this call, because it returns only
    // once those requests are done.
    void openTerminal()
    {
        startGateway();
        terminal = std::make_unique<ui::Terminal>(*gateway);
        terminal->resize(1280, 760);
        terminal->show();
        goLive({ "md.BTC-USD", "md.ETH-USD" });
        // The seeds are in.
        ASSERT_TRUE(test::waitFor([&] { return test::requestsInFlight() == 0; }));
        test::endTurn();
    }

    /// Delivers `total` frames made by `make(i)`, `perTurn` to a turn of the event loop.
    void flood(int total, int perTurn, const std::function<QByteArray(int)>& make)
    {
        // `perTurn` must be at least 1, as it is a divisor. The endTurn() after the loop takes in
        // an incomplete last turn: 5 frames at 2 a turn end turns after the second and fourth, and
        // the fifth is handled there.
        for (int i = 0; i < total; ++i) {
            socket->deliver(make(i));
            if ((i + 1) % perTurn == 0)
                test::endTurn();
        }
        test::endTurn();
    }

    /// Counts the runs of one of the views' once-a-turn jobs.
    std::unique_ptr<QSignalSpy> runsOf(const char* job)
    {
        // The job is looked up by object name. The spy counts from its creation, so it has to be
        // made before the burst it measures.
        auto* batch = terminal->findChild<dock::ChangeBatcher*>(QLatin1String(job));
        EXPECT_NE(batch, nullptr) << job;
        return std::make_unique<QSignalSpy>(batch, &dock::ChangeBatcher::fired);
    }

    // Matches by prefix, so a target with a query string counts too. The total covers the whole
    // test, not just the latest burst.
    qsizetype requestsTo(const QByteArray& target) const
    {
        return std::count_if(server.requests().cbegin(), server.requests().cend(),
            [&](const test::RecordedRequest& r) { return r.target.startsWith(target); });
    }

    std::unique_ptr<test::AppStyle> style;
    std::unique_ptr<ui::Terminal> terminal;
};

// Timestamps fall as `i` grows, so "seed0" is the newest item: with 1,000 items they run from 1000
// down to 1.
QByteArray newsSeed(int items, int headlineChars)
{
    QJsonArray out;
    for (int i = 0; i < items; ++i)
        out.append(QJsonObject { { "id", QString("seed%1").arg(i) }, { "symbol", "" },
            { "headline", QString(headlineChars, QLatin1Char('h')) }, { "source", "Wire" },
            { "url", "https://example.com" }, { "ts", 1000 - i }, { "score", 0 },
            { "tone", "neu" } });
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}
} // namespace

TEST_F(ServiceBursts, EveryBurstIsCappedWhereItEntersAndCostsOneRunOfEachJobPerTurn)
{
    // The news seed answers 1,000 headlines of 10,000 characters: 10 MB.
    rest["/v1/news"] = { 200, newsSeed(1000, 10'000) };
    // The answer for the token refreshes that the entitlement pushes at the end of the table set
    // off.
    rest["/v1/auth/refresh"] = {
        200,
        R"({"token":"t2","user":"alice","display_name":"Alice","entitlements":[],"exp":4000000000000})"
    };
    openTerminal();
    {
        SCOPED_TRACE("news seed of 10 MB");
        ASSERT_EQ(state().news().size(), core::NEWS_SEED_ITEMS);
        EXPECT_EQ(state().news().first().headline.size(), core::HEADLINE_CHARS);
        // U+2026 is "…", the mark of a shortened headline. It counts towards the limit: the size
        // checked above includes it.
        EXPECT_TRUE(state().news().first().headline.endsWith(QChar(0x2026)));
    }
    // ALRT is open: each turn with firings reloads its rules once.
    socket->deliver(frames::ack("ALRT", true, "ok", "", "ALRT"));
    test::endTurn();
    ASSERT_TRUE(test::waitFor([&] { return requestsTo("/v1/alerts") == 1; }));

    // Each burst is spread over about this many turns: 1,000 frames come 100 to a turn, while a
    // burst of 2 frames takes only two turns.
    const int turns = 10;
    const struct
    {
        const char* name;
        int frames;
        std::function<QByteArray(int)> make;
        const char* job; ///< the once-a-turn job the burst wakes, or none
        std::function<void()> check;
    } rows[] = {
        { "1,000 chat lines of 2 KB", 1000,
            [](int i) { return frames::chat("general", "bob", QString(2000, 'x'), 10'000 + i); },
            "chat-lines",
            [&] {
                // State and view are checked separately: the chat document must drop old lines as
                // well, or it would grow while the state stayed capped.
                EXPECT_EQ(state().messagesOf("general").size(), core::CHAT_CAP);
                EXPECT_EQ(terminal->chat()->lines()->document()->blockCount(), core::CHAT_CAP);
            } },
        { "chat lines of 100,000 characters", 20,
            [](int i) { return frames::chat("general", "bob", QString(100'000, 'y'), 20'000 + i); },
            "chat-lines",
            [&] {
                const QString body = state().messagesOf("general").last().body;
                EXPECT_EQ(body.size(), core::CHAT_BODY_CHARS);
                EXPECT_TRUE(body.endsWith(QChar(0x2026)));
            } },
        { "300 headlines of 900 KB (the largest frame taken in is 1 MiB)", 300,
            [](int i) {
                // 900 << 10 is 921,600 characters, which leaves room for the rest of the frame
                // below 1 MiB (1,048,576 bytes). A larger one would test the frame limit instead
                // of the headline limit.
                return frames::news(QString("live%1").arg(i), QString(900 << 10, 'n'), 5000 + i);
            },
            nullptr,
            [&] {
                EXPECT_EQ(state().news().size(), core::NEWS_CAP);
                EXPECT_EQ(state().news().first().headline.size(), core::HEADLINE_CHARS);
            } },
        { "2,000 new channels", 2000,
            [](int i) { return frames::chat(QString("c%1").arg(i), "bob", "hi", 30'000 + i); },
            "chat-rail",
            [&] {
                EXPECT_EQ(state().channels().size(), core::CHANNELS_CAP);
                EXPECT_LE(state().messages().size(), core::CHANNELS_CAP + 1);
            } },
        { "presence of 50,000 users", 10,
            [](int i) {
                // The frame number is part of each name ("u3-7"), so no two frames share a user
                // and the ten together name 500,000 different ones.
                QStringList users;
                for (int u = 0; u < 50'000; ++u)
                    users << QString("u%1-%2").arg(i).arg(u);
                return frames::presence(50'000, users);
            },
            "chat-rail",
            [&] { EXPECT_EQ(state().onlineUsers().size(), core::PRESENCE_USERS_CAP); } },
        { "20,000 alert firings", 20'000,
            [](int i) { return frames::alert(i, "BTC-USD", "above", 1, 2, 100'000 + i); },
            "toast-placement",
            [&] {
                EXPECT_EQ(state().alerts().size(), core::ALERTS_CAP);
                EXPECT_EQ(terminal->toasts()->toasts().size(), ui::AlertToasts::MAX_TOASTS);
            } },
        { "an error with a 900 KB detail", 2,
            [](int) { return frames::error(QString(900 << 10, 'e')); }, nullptr,
            [&] { EXPECT_EQ(state().log().first().size(), 2 + core::DETAIL_CHARS); } },
        { "2,000 entitlement pushes", 2000,
            [](int i) { return frames::entitlements("alice", { QString("md.S%1").arg(i) }); },
            nullptr,
            [&] {
                // One refresh, and one more for the pushes that came while it was on its way.
                ASSERT_TRUE(test::waitFor([&] { return test::requestsInFlight() == 0; }));
                // 2,000 pushes may not become 2,000 requests. No earlier row refreshes the token,
                // so the total belongs to this burst alone.
                EXPECT_EQ(requestsTo("/v1/auth/refresh"), 2);
            } },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Made before flood() so that no run is missed. Rows without a job get no spy and skip the
        // run count below.
        std::unique_ptr<QSignalSpy> runs = r.job ? runsOf(r.job) : nullptr;
        // Integer division gives 0 for the burst of 2 frames; max() lifts it to 1, since flood()
        // and the bound below both divide by it.
        const int perTurn = std::max(1, r.frames / turns);
        flood(r.frames, perTurn, r.make);
        r.check();
        // The job ran, and once a turn at most, however many frames the turn brought.
        if (runs) {
            EXPECT_GE(runs->count(), 1);
            // Rounds up to the number of turns: 1,000 frames at 100 a turn give 1099 / 100 = 10,
            // and an incomplete last turn would count as one more.
            EXPECT_LE(runs->count(), (r.frames + perTurn - 1) / perTurn);
        }
    }
    // Twenty turns brought firings; ALRT reloaded once for each, not once per firing.
    ASSERT_TRUE(test::waitFor([&] { return test::requestsInFlight() == 0; }));
    // Works out to 12. The total includes the load made when ALRT opened, and 20,000 firings at
    // 2,000 a turn fill ten turns, so reloading per firing would far exceed it.
    EXPECT_LE(requestsTo("/v1/alerts"), 1 + turns + 1);
}
