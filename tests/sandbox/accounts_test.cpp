/*
 * Exercises registration and sign-in against an in-process sandbox, mostly through real HTTP
 * requests from one loopback address. Tables of cases run in order against a single harness, so an
 * account made by an earlier row is there for the later ones. The sign-in tests read a counter of
 * password checks and move a fake clock, which shows when hashing was skipped and lets a lock
 * expire without waiting. The last test calls the data service directly, to see an answer before
 * it is delivered.
 */
#include "GatewayClients.h"
#include "SandboxHarness.h"

#include "Accounts.h"
#include "DataService.h"

#include <gtest/gtest.h>

using namespace sandbox;
using namespace sandbox::test;

namespace {

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

HttpReply registerUser(
    Harness& h, const QString& username, const QString& password, const QString& displayName = {})
{
    return request(h.data(), "POST", "/v1/auth/register", {},
        json({ { "username", username }, { "password", password },
            { "display_name", displayName } }));
}

HttpReply login(Harness& h, const QString& username, const QString& password)
{
    return request(h.data(), "POST", "/v1/auth/login", {},
        json({ { "username", username }, { "password", password } }));
}

/// Runs a sign-in through the data service directly, without a socket.
Request signIn(const QString& username, const QString& password)
{
    // No socket supplies the caller's address here, so peer is filled in by hand; sign-in failures
    // are also counted by address.
    Request r;
    r.method = "POST";
    r.segments = QStringList { "v1", "auth", "login" };
    r.body = json({ { "username", username }, { "password", password } });
    r.peer = QStringLiteral("127.0.0.1");
    return r;
}

} // namespace

TEST(Registration, PasswordsNeedEightCharacters)
{
    Harness h;
    const struct
    {
        // An accented letter (U+00E9) takes two bytes in UTF-8: seven make 14 bytes and are still
        // refused, eight are accepted. Each row has its own username, so none can fail for being
        // taken.
        const char* username;
        QString password;
        int status;
    } cases[] = {
        { "short", QStringLiteral("1234567"), 422 },
        { "exact", QStringLiteral("12345678"), 200 },
        // Characters, not bytes: seven accented letters are seven.
        { "accented", QString(7, QChar(0xE9)), 422 },
        { "accented8", QString(8, QChar(0xE9)), 200 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.username);
        const HttpReply r = registerUser(h, c.username, c.password);
        EXPECT_EQ(r.status, c.status) << r.body.constData();
        if (c.status == 422) {
            EXPECT_EQ(r.detail(), "password must be at least 8 characters");
        }
    }
    // The sample accounts keep the password they were created with, short or not.
    Harness shortSample(42, [](SandboxOptions& o) { o.samplePassword = "pw"; });
    EXPECT_EQ(login(shortSample, "alice", "pw").status, 200);
}

TEST(Registration, UsernamesAreCheckedToTheEndOfTheText)
{
    Harness h;
    const struct
    {
        // The last two rows sit on either side of the length limit: 26 letters and 6 digits make
        // 32 characters and pass, one more digit makes 33 and fails. The trailing newline matters
        // because a pattern ending in $ also matches just before a final newline.
        const char* username;
        int status;
    } cases[] = {
        { "carol.d-2_x", 200 },
        { "alice\n", 422 }, // a look-alike of the sample account
        { "\ndave", 422 },
        { "er\nin", 422 },
        { "two words", 422 },
        { "abcdefghijklmnopqrstuvwxyz012345", 200 },
        { "abcdefghijklmnopqrstuvwxyz0123456", 422 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.username);
        const HttpReply r = registerUser(h, c.username, "long enough");
        EXPECT_EQ(r.status, c.status) << r.body.constData();
        if (c.status == 422) {
            EXPECT_TRUE(r.detail().startsWith("username may only use")) << r.detail().toStdString();
        }
    }
}

TEST(Registration, DisplayNamesAreUniqueAndPlainText)
{
    Harness h;
    const struct
    {
        // Row order matters: bob2 must register before BOB2 can clash with it, and carol before
        // carol2. Clashes ignore case and surrounding spaces. In the 422 rows the detail names the
        // kind of character, and U+2028, a line separator, counts as control.
        const char* username;
        QString displayName;
        int status;
        const char* detail;
    } cases[] = {
        { "impostor1", QStringLiteral("Alice"), 409, "display name already taken" },
        { "impostor2", QStringLiteral("  ALICE  "), 409, "display name already taken" },
        { "impostor3", QStringLiteral("administrator"), 409, "display name already taken" },
        { "bob2", QString(), 200, nullptr }, // defaults to the username, which is free
        { "impostor4", QStringLiteral("BOB2"), 409, "display name already taken" },
        { "markup1", QStringLiteral("<img src=x onerror=alert(1)>"), 422, "markup" },
        { "markup2", QStringLiteral("Tom & Jerry"), 422, "markup" },
        { "bidi", QStringLiteral("Alice") + QChar(0x202E) + "ecilA", 422, "direction-override" },
        { "isolate", QChar(0x2067) + QStringLiteral("Bob"), 422, "direction-override" },
        { "newline", QStringLiteral("Ali\nce"), 422, "control" },
        { "nul", QStringLiteral("Ali") + QChar(0) + "ce", 422, "control" },
        { "zerowidth", QStringLiteral("Al") + QChar(0x200B) + "ice", 422, "invisible" },
        { "separator", QStringLiteral("Al") + QChar(0x2028) + "ice", 422, "control" },
        { "carol", QStringLiteral("Zoë Ünal-Ødegård"), 200, nullptr },
        { "carol2", QStringLiteral("zoë ünal-ødegård"), 409, "display name already taken" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.username);
        const HttpReply r = registerUser(h, c.username, "long enough", c.displayName);
        EXPECT_EQ(r.status, c.status) << r.body.constData();
        if (c.detail) {
            EXPECT_TRUE(r.detail().contains(QLatin1String(c.detail))) << r.detail().toStdString();
        }
    }

    // The sample accounts keep their names.
    QStringList names;
    for (const QJsonValue& u : h.get("/v1/users", h.login("alice")).array())
        names << u.toObject().value("display_name").toString();
    EXPECT_TRUE(names.contains("Alice"));
    EXPECT_TRUE(names.contains("Bob"));
    EXPECT_TRUE(names.contains("Administrator"));
    // A single Alice shows that no refused row left an account behind under that name.
    EXPECT_EQ(names.count("Alice"), 1);
}

TEST(SignIn, FailuresAreLimitedPerUsernameAndPerAddress)
{
    Harness h;
    for (int i = 0; i < Accounts::FAILURES_PER_USER; ++i)
        ASSERT_EQ(login(h, "alice", "wrong guess").status, 401);
    // Locked for a while, even with the right password, and refused before any hashing.
    const int checks = h.box().accounts().passwordChecks();
    // The other spelling shares alice's failure count, so changing case gives no fresh set of
    // guesses.
    const HttpReply locked = login(h, "ALICE", "verdanix");
    EXPECT_EQ(locked.status, 429);
    EXPECT_TRUE(locked.detail().startsWith("too many failed sign-ins; try again in "))
        << locked.detail().toStdString();
    EXPECT_EQ(h.box().accounts().passwordChecks(), checks);
    // Others sign in as usual.
    EXPECT_EQ(login(h, "bob", "verdanix").status, 200);
    // Moving the fake clock by the whole window ends the lock at once.
    h.clock().advance(Accounts::FAILURE_WINDOW_MS);
    EXPECT_EQ(login(h, "alice", "verdanix").status, 200);

    // From one address, guesses across usernames run out too.
    Harness spray;
    // A new harness starts with no failures counted for the address. A different username each
    // time keeps the count for each name at one, so a refusal can only come from the address. The
    // loop makes one attempt more than the limit, and that last one, at i == FAILURES_PER_ADDRESS,
    // gets the 429.
    int refused = 0;
    for (int i = 0; i < Accounts::FAILURES_PER_ADDRESS + 1; ++i) {
        const int status = login(spray, QStringLiteral("nobody%1").arg(i), "guess guess").status;
        refused += status == 429;
        EXPECT_TRUE(status == 401 || (status == 429 && i == Accounts::FAILURES_PER_ADDRESS));
    }
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(login(spray, "alice", "verdanix").status, 429);
}

TEST(SignIn, AnUnknownUsernameCostsAPasswordCheckLikeAKnownOne)
{
    Harness h;
    const struct
    {
        const char* username;
        const char* password;
        int status;
    } cases[] = {
        { "alice", "verdanix", 200 },
        { "alice", "not her password", 401 },
        { "nobody", "not anyones password", 401 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.username);
        const int before = h.box().accounts().passwordChecks();
        const HttpReply r = login(h, c.username, c.password);
        EXPECT_EQ(r.status, c.status);
        // One check for each row, known user or not: if an unknown username skipped the hashing,
        // its faster answer would tell which accounts exist. The shared error text serves the same
        // end.
        EXPECT_EQ(h.box().accounts().passwordChecks(), before + 1);
        if (c.status == 401) {
            EXPECT_EQ(r.detail(), "invalid username or password");
        }
    }
}

TEST(SignIn, PasswordsAreCheckedOffTheEventLoopAndQueueIsBounded)
{
    Harness h;
    DataService& data = h.box().dataService();
    std::vector<Response> answers;
    // Sized up front, so callbacks can fill their own slot by index in whatever order the checks
    // finish.
    std::vector<std::optional<Response>> delivered(Accounts::MAX_HASHING);
    for (int i = 0; i < Accounts::MAX_HASHING + 1; ++i)
        answers.push_back(respond("data",
            [&] { return data.handle(signIn("alice", i == 0 ? "verdanix" : "wrong password")); }));
    // The handler came back at once with an answer to follow, as often as the queue allows.
    for (int i = 0; i < Accounts::MAX_HASHING; ++i) {
        ASSERT_TRUE(answers[size_t(i)].later) << i;
        answers[size_t(i)].later([&delivered, i](const Response& r) { delivered[size_t(i)] = r; });
    }
    // The one request over the limit gets no deferred answer; it is refused at once with 503.
    EXPECT_FALSE(answers.back().later);
    EXPECT_EQ(answers.back().status, 503);
    // Nothing may have been delivered yet: the results are awaited in spinUntil below, which runs
    // the event loop.
    EXPECT_FALSE(delivered.front().has_value());
    ASSERT_TRUE(spinUntil(
        [&] {
            return std::all_of(
                delivered.begin(), delivered.end(), [](const auto& d) { return d.has_value(); });
        },
        60000));
    EXPECT_EQ(delivered.front()->status, 200);
    EXPECT_EQ(delivered.back()->status, 401);
}
