/*
 * Tests how the keychain-backed secret store orders its work and when it uses a file instead. A
 * fake backend records each operation as it starts and queues the answer, so a test can look at
 * the store between request and reply. The fixture keeps the fake's state and the fallback file
 * store, and checks both after the answers are given. Most cases answer by hand; the logout case
 * lets the event loop do it.
 */
#include "KeychainStore.h"
#include "testing.h"

#include "lib/auth.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>

using namespace verdanix;
using host::KeychainBackend;
using host::KeychainStore;

namespace {

const QString KEY = QStringLiteral("verdanix.auth");

/// A credential store the test controls: it answers when told (or, with `autoAnswer`, on the
/// next turn of the event loop) and can refuse writes or removes.
class FakeKeychain final : public KeychainBackend
{
public:
    // Kept apart from the fake because the store takes ownership of the fake itself; the shared
    // state lets the test go on steering and reading it.
    struct State
    {
        QHash<QString, QByteArray> entries;
        QStringList started;
        std::deque<std::function<void()>> unanswered;
        bool refuseWrites = false;
        bool refuseRemoves = false;
        bool autoAnswer = false;
        int inFlight = 0;
        int mostInFlight = 0;

        // Takes the answer off the queue before calling it, since the callback may start the next
        // operation and push onto the same queue. The queue must not be empty.
        void answerNext()
        {
            auto answer = std::move(unanswered.front());
            unanswered.pop_front();
            answer();
        }
    };

    explicit FakeKeychain(std::shared_ptr<State> state)
        : m_state(std::move(state))
    { }

    void write(const QString& key, const QByteArray& value, Done done) override
    {
        begin("write " + key + " " + value);
        // The refusal flag is read when the answer is given, not when the write starts. An empty
        // string reports success, other text the reason for failure.
        queue([s = m_state, key, value, done = std::move(done)] {
            if (!s->refuseWrites)
                s->entries.insert(key, value);
            // Counted down before done runs: done may start the next operation at once, and
            // mostInFlight would otherwise reach 2 for a store that works strictly one at a time.
            --s->inFlight;
            done(s->refuseWrites ? QStringLiteral("locked") : QString());
        });
    }

    void remove(const QString& key, Done done) override
    {
        begin("remove " + key);
        queue([s = m_state, key, done = std::move(done)] {
            if (!s->refuseRemoves)
                s->entries.remove(key);
            --s->inFlight;
            done(s->refuseRemoves ? QStringLiteral("locked") : QString());
        });
    }

private:
    void begin(const QString& what)
    {
        m_state->started << what;
        m_state->mostInFlight = std::max(m_state->mostInFlight, ++m_state->inFlight);
    }
    void queue(std::function<void()> answer)
    {
        if (m_state->autoAnswer) {
            // The timer is set before the answer is queued, but it can fire only once control is
            // back in the event loop, and by then the answer is there.
            QTimer::singleShot(0, [s = m_state] { s->answerNext(); });
        }
        m_state->unanswered.push_back(std::move(answer));
    }

    std::shared_ptr<State> m_state;
};

class Keychain : public ::testing::Test
{
protected:
    // The fake offers no read, so a value placed only in its entries can't be fetched through it.
    // A test that starts with a stored secret passes it in primed as well.
    std::shared_ptr<KeychainStore> open(QHash<QString, std::optional<QByteArray>> primed = {})
    {
        return std::make_shared<KeychainStore>(
            std::make_unique<FakeKeychain>(keychain), fallback, std::move(primed));
    }

    void TearDown() override
    {
        // The secret store is process-wide, so it is replaced here, before the fixture's temporary
        // directory goes away, and later tests don't inherit it.
        core::installSecretStore(std::make_shared<core::MemorySecretStore>());
    }

    // Declared before fallback, whose initialiser needs the path; being destroyed in reverse
    // order, the directory also outlives it.
    QTemporaryDir dir;
    std::shared_ptr<core::FileSecretStore> fallback
        = std::make_shared<core::FileSecretStore>(dir.filePath("data"));
    std::shared_ptr<FakeKeychain::State> keychain = std::make_shared<FakeKeychain::State>();
};

} // namespace

TEST_F(Keychain, WritesAndRemovesGoOutOneAtATimeInOrder)
{
    auto store = open();
    store->write(KEY, "a");
    store->remove(KEY);
    store->write(KEY, "b");
    // Reads answer at once from what was last asked for.
    EXPECT_EQ(store->read(KEY), QByteArray("b"));
    // Three operations are pending but just the first has reached the backend. Each answer in the
    // loop below starts the next, so the queue refills until all three are done.
    EXPECT_EQ(keychain->started, QStringList { "write verdanix.auth a" });
    EXPECT_EQ(store->pending(), 3);
    while (!keychain->unanswered.empty())
        keychain->answerNext();
    EXPECT_EQ(keychain->started,
        (QStringList { "write verdanix.auth a", "remove verdanix.auth", "write verdanix.auth b" }));
    EXPECT_EQ(keychain->mostInFlight, 1);
    EXPECT_EQ(keychain->entries.value(KEY), "b");
    EXPECT_EQ(store->pending(), 0);
}

// The file is a last resort: it appears only once the refusal is known, and goes again as soon as
// the keychain accepts a newer value, so no outdated secret is left beside it.
TEST_F(Keychain, ARefusedWriteLandsInTheUserOnlyFileAndATakenOneClearsIt)
{
    auto store = open();
    keychain->refuseWrites = true;
    store->write(KEY, "first");
    EXPECT_FALSE(fallback->read(KEY).has_value()) << "nothing in the clear before the answer";
    keychain->answerNext();
    EXPECT_EQ(fallback->read(KEY), QByteArray("first"));
    QFile file(fallback->pathOf(KEY));
    EXPECT_EQ(file.permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);

    keychain->refuseWrites = false;
    store->write(KEY, "second");
    keychain->answerNext();
    EXPECT_EQ(keychain->entries.value(KEY), "second");
    EXPECT_FALSE(fallback->read(KEY).has_value());
    EXPECT_EQ(store->read(KEY), QByteArray("second"));
}

// The remove is requested while the write is still unanswered. The refusal then arrives after the
// user asked for removal, and a copy saved at that point must not outlast the remove.
TEST_F(Keychain, ARefusedWriteFollowedByARemoveLeavesNoFile)
{
    auto store = open();
    keychain->refuseWrites = true;
    store->write(KEY, "s");
    store->remove(KEY);
    while (!keychain->unanswered.empty())
        keychain->answerNext();
    EXPECT_FALSE(fallback->read(KEY).has_value());
    EXPECT_FALSE(keychain->entries.contains(KEY));
}

TEST_F(Keychain, LogoutRightBeforeQuitLeavesNoSessionInAnyStore)
{
    test::FakeClock clock;
    keychain->autoAnswer = true;
    // The expiry lies 60,000 past the fake clock's present, so the session still counts as valid
    // when it is loaded.
    const QByteArray session
        = R"({"token":"t","user":"alice","displayName":"A","entitlements":[],"exp":)"
        + QByteArray::number(clock.now() + 60'000) + "}";
    keychain->entries.insert(KEY, session);
    // A copy in the file, left by a write that the store refused earlier.
    fallback->write(KEY, session);
    core::installSecretStore(open({ { KEY, session } }));
    ASSERT_TRUE(core::loadAuth().has_value());

    core::clearAuth(); // logout
    EXPECT_FALSE(fallback->read(KEY).has_value()) << "the clear copy goes at once";
    EXPECT_TRUE(keychain->entries.contains(KEY)) << "the store answers later";
    // Quit: the program waits for the store before it ends.
    EXPECT_TRUE(core::flushSecretStore(5000));
    EXPECT_FALSE(keychain->entries.contains(KEY));
    EXPECT_FALSE(fallback->read(KEY).has_value());
    EXPECT_FALSE(core::loadAuth().has_value());
}

// Even when the keychain refuses to delete, the secret must not come back through this store: the
// file is cleared and reads return nothing.
TEST_F(Keychain, ARefusedRemoveStillClearsTheFile)
{
    auto store = open({ { KEY, QByteArray("s") } });
    fallback->write(KEY, "s");
    keychain->refuseRemoves = true;
    store->remove(KEY);
    keychain->answerNext();
    EXPECT_FALSE(fallback->read(KEY).has_value());
    EXPECT_FALSE(store->read(KEY).has_value());
}
