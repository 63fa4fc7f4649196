/*
 * Drives login, registration, refresh and the stored session against a recording local server, a
 * secret store and a clock that can be moved by hand. A test queues a CannedResponse, starts the
 * asynchronous core call, collects its callback through await, and then compares the recorded
 * request and the bytes left under "verdanix.auth" with what it expects. The store is the state
 * the steps share: signIn fills it, loadAuth and authHeaders read it and may delete the entry, and
 * a successful login or refresh replaces it. Failed calls have to leave those bytes exactly as
 * they were.
 */
#include "ServiceFixture.h"

#include "lib/SecretStore.h"
#include "lib/auth.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace verdanix;
using core::AuthState;
using test::CannedResponse;

namespace {
class Auth : public test::ServiceFixture
{
protected:
    // Reads the raw bytes without going through loadAuth, so a test can tell a deleted entry from
    // one that is present but unreadable.
    std::optional<QByteArray> stored() { return store->read(QStringLiteral("verdanix.auth")); }

    // Turns the callback form of login into a returned value. The callback writes to a local
    // captured by reference, so it has to run before this function returns, which is what await is
    // for.
    core::Result<AuthState> loginAs(const QString& user, const QString& password)
    {
        std::optional<core::Result<AuthState>> result;
        core::login(
            &context, user, password, [&](core::Result<AuthState> r) { result = std::move(r); });
        return await(result);
    }
};

// The service writes display_name where the stored record writes displayName, and extra has no
// field in AuthState. Storing this answer as it came would therefore differ from what
// serializeAuth writes.
const QByteArray AUTH_ANSWER
    = R"({"token":"t-9","user":"alice","display_name":"Alice A.","entitlements":["md.BTC-USD","md.ETH-USD"],"role":"user","exp":1765803600000,"extra":1})";
} // namespace

// Whole strings are compared, so key order, spacing and escaping all belong to the stored format.
TEST(AuthRecord, SerializesExactlyTheStoredKeysInOrder)
{
    AuthState auth { "tok\"1", "alice", "Alice", { "md.BTC-USD", "md.ETH-USD" }, QString("admin"),
        1765803600000 };
    EXPECT_EQ(core::serializeAuth(auth),
        R"({"token":"tok\"1","user":"alice","displayName":"Alice","entitlements":["md.BTC-USD","md.ETH-USD"],"role":"admin","exp":1765803600000})");
    // An unset role leaves its key out altogether, while an empty entitlement list is still
    // written as [].
    auth.role.reset();
    auth.entitlements.clear();
    EXPECT_EQ(core::serializeAuth(auth),
        R"({"token":"tok\"1","user":"alice","displayName":"Alice","entitlements":[],"exp":1765803600000})");
}

// Each row checks two results apart from each other: whether loadAuth returned a session, and
// whether the entry survived the read. Bytes that do not parse as JSON stay in the store, whereas
// JSON that parses but holds no usable session is removed.
TEST_F(Auth, LoadAuthKeepsOnlyValidUnexpiredRecords)
{
    // The expiry times are built around this reading: now - 1 and now itself count as expired, and
    // now + 1 is the smallest value that still gives a session.
    const qint64 now = clock.now();
    const struct
    {
        const char* name;
        // No value means the key is removed before the read; an empty array writes an entry
        // without bytes, which is kept.
        std::optional<QByteArray> entry;
        bool valid;
        bool entryKept;
    } cases[] = {
        { "nothing stored", std::nullopt, false, false },
        { "empty entry", QByteArray(""), false, true },
        { "not JSON is left in place", QByteArray("{oops"), false, true },
        { "a number is no session", QByteArray("5"), false, false },
        { "a string is no session", QByteArray(R"("t")"), false, false },
        { "null is no session", QByteArray("null"), false, false },
        { "a list is no session", QByteArray(R"([{"token":"t","exp":1e15}])"), false, false },
        { "no token", QByteArray(R"({"user":"a","exp":)") + QByteArray::number(now + 1000) + "}",
            false, false },
        { "empty token", QByteArray(R"({"token":"","exp":)") + QByteArray::number(now + 1000) + "}",
            false, false },
        { "no exp", QByteArray(R"({"token":"t"})"), false, false },
        { "exp zero", QByteArray(R"({"token":"t","exp":0})"), false, false },
        { "exp equals now", QByteArray(R"({"token":"t","exp":)") + QByteArray::number(now) + "}",
            false, false },
        { "expired", QByteArray(R"({"token":"t","exp":)") + QByteArray::number(now - 1) + "}",
            false, false },
        { "valid",
            QByteArray(
                R"({"token":"t","user":"bob","displayName":"Bob","entitlements":["md.BTC-USD"],"exp":)")
                + QByteArray::number(now + 1) + "}",
            true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.entry)
            store->write("verdanix.auth", *c.entry);
        else
            store->remove("verdanix.auth");
        core::installSecretStore(store);
        const std::optional<AuthState> auth = core::loadAuth();
        EXPECT_EQ(auth.has_value(), c.valid);
        EXPECT_EQ(stored().has_value(), c.entryKept);
        // Only the last row gets here, so the expected fields are those of its record. That record
        // has no role key, which reads back as an unset role and not as an empty string.
        if (auth) {
            EXPECT_EQ(auth->user, "bob");
            EXPECT_EQ(auth->displayName, "Bob");
            EXPECT_EQ(auth->entitlements, QStringList { "md.BTC-USD" });
            EXPECT_FALSE(auth->role.has_value());
        }
    }
}

TEST_F(Auth, HeadersCarryTheTokenUntilExpiryThenNothingAndTheEntryGoes)
{
    // Without a session the list is empty, instead of holding an Authorization header with no
    // token in it.
    EXPECT_TRUE(core::authHeaders().isEmpty());
    signIn("tok-7");
    const core::HeaderList headers = core::authHeaders();
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers[0].first, "Authorization");
    EXPECT_EQ(headers[0].second, "Bearer tok-7");

    // One hour in milliseconds, enough to end the session signIn stored. The next authHeaders call
    // then gives nothing, and the entry is gone after it.
    clock.advance(3'600'000);
    EXPECT_TRUE(core::authHeaders().isEmpty());
    EXPECT_FALSE(stored().has_value());
}

TEST_F(Auth, LoginPostsCredentialsAndStoresTheAnsweredSession)
{
    signIn("old-token"); // a stored session must not leak into the login request
    server.answer(CannedResponse { 200, AUTH_ANSWER });
    // The spaces at both ends and in the middle must reach the service unchanged, since trimming
    // would turn this into a different password.
    const core::Result<AuthState> result = loginAs("alice", "  pass word ");
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();

    const auto& request = lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/auth/login");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.hasHeader("Authorization"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // Parsed objects are compared, so key order is free, but an additional key in the body would
    // fail the check.
    EXPECT_EQ(body, (QJsonObject { { "username", "alice" }, { "password", "  pass word " } }));

    // The third field comes from the answer's display_name, and the unknown extra key is dropped.
    const AuthState expected { "t-9", "alice", "Alice A.", { "md.BTC-USD", "md.ETH-USD" },
        QString("user"), 1765803600000 };
    EXPECT_EQ(*result, expected);
    EXPECT_EQ(stored(), core::serializeAuth(expected));
}

// A missing role must stay missing from the answer through to the store. The search runs on the
// raw bytes, so a role written as null would fail as well.
TEST_F(Auth, AnswerWithoutRoleStoresNoRoleKey)
{
    server.answer(CannedResponse { 200,
        R"({"token":"t","user":"bob","display_name":"Bob","entitlements":[],"exp":1765803600000})" });
    ASSERT_TRUE(loginAs("bob", "pw").has_value());
    ASSERT_TRUE(stored().has_value());
    EXPECT_FALSE(stored()->contains("role"));
}

TEST_F(Auth, LoginFailuresCarryDetailOrStatusAndKeepTheStoredSession)
{
    signIn("kept");
    // Kept as bytes, so that a rewritten entry shows even if it still loads as the same session.
    const QByteArray before = *stored();
    // The message is the answer's detail if that is a non-empty string, and is built from the
    // status otherwise. So 401 with an empty detail gives "request failed (401)", and 409, whose
    // detail is a list, gives "request failed (409)". A 302 is a failure like the 4xx and 5xx rows
    // and shows its detail.
    const struct
    {
        int status;
        QByteArray body;
        const char* message;
    } cases[] = {
        { 401, R"({"detail":"invalid username or password"})", "invalid username or password" },
        { 401, R"({"detail":""})", "request failed (401)" },
        { 409, R"({"detail":["taken"]})", "request failed (409)" },
        { 422, R"({"error":"bad"})", "request failed (422)" },
        { 500, "Internal Server Error", "request failed (500)" },
        { 503, "", "request failed (503)" },
        { 302, R"({"detail":"moved"})", "moved" },
        // A success the terminal cannot read names who answered, not the parser's complaint.
        { 200, "<html>signed in</html>", "data service sent an unreadable answer (200)" },
        { 200, "", "data service sent an unreadable answer (200)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // The HTML and plain text bodies are labelled application/json too, so the header gives no
        // hint that they cannot be parsed.
        server.answer(CannedResponse { c.status, c.body, "application/json" });
        const core::Result<AuthState> result = loginAs("alice", "pw");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, QString::fromUtf8(c.message));
        EXPECT_EQ(stored(), before);
    }
}

TEST_F(Auth, RegisterSendsDisplayNameEvenWhenEmpty)
{
    server.answer(CannedResponse { 200, AUTH_ANSWER });
    std::optional<core::Result<AuthState>> result;
    core::registerUser(&context, "carol", " secret", "",
        [&](core::Result<AuthState> r) { result = std::move(r); });
    ASSERT_TRUE(await(result).has_value());
    const auto& request = lastRequest();
    EXPECT_EQ(request.target, "/v1/auth/register");
    // The empty name is sent as an empty string and its key is not left out, so the service gets
    // all three keys.
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object(),
        (QJsonObject {
            { "username", "carol" }, { "password", " secret" }, { "display_name", "" } }));
}

TEST_F(Auth, RefreshWithoutSessionSendsNothing)
{
    // The outer optional records that the callback ran, the inner one is what it was given.
    // Without a session the callback still runs, with nullopt, so a caller is not left waiting.
    std::optional<std::optional<AuthState>> result;
    core::refreshSession(&context, [&](std::optional<AuthState> r) { result = std::move(r); });
    EXPECT_FALSE(await(result).has_value());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(Auth, RefreshReplacesTheSessionOnSuccessOnly)
{
    signIn("old");
    const QByteArray before = *stored();
    // The successful row has to come last: it replaces the token, while every row expects the
    // request to carry "Bearer old".
    const struct
    {
        int status;
        QByteArray body;
        bool refreshed;
    } cases[] = {
        { 401, R"({"detail":"expired"})", false },
        { 200, "not json", false },
        { 200, AUTH_ANSWER, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Runs before the answer is queued, so that clearing cannot touch this row's response.
        server.clear();
        server.answer(CannedResponse { c.status, c.body });
        std::optional<std::optional<AuthState>> result;
        core::refreshSession(&context, [&](std::optional<AuthState> r) { result = std::move(r); });
        const std::optional<AuthState> fresh = await(result);
        const auto& request = lastRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/v1/auth/refresh");
        EXPECT_EQ(request.header("Authorization"), "Bearer old");
        // The session is named by the Authorization header alone. The POST has no body and
        // therefore no content type either.
        EXPECT_FALSE(request.hasHeader("Content-Type"));
        EXPECT_TRUE(request.body.isEmpty());
        EXPECT_EQ(fresh.has_value(), c.refreshed);
        // Success is read back through loadAuth, which gives a session only while the answer's exp
        // lies ahead of the clock; failure compares the raw bytes.
        if (c.refreshed)
            EXPECT_EQ(core::loadAuth()->token, "t-9");
        else
            EXPECT_EQ(stored(), before);
    }
}

TEST_F(Auth, UnreachableServiceAndRefusedOriginFailWithATransportText)
{
    // Nothing listens on the port of a server that was just closed.
    quint16 deadPort = 0;
    {
        test::RecordingServer dead;
        deadPort = dead.port();
    }
    const QString deadBase = QStringLiteral("http://127.0.0.1:%1").arg(deadPort);
    core::setEndpoints(core::Endpoints { deadBase, deadBase, "ws://127.0.0.1:1/ws" });
    // The policy is rebuilt from the new endpoints so that it admits the dead address. The failure
    // then comes from connecting and not from the policy.
    core::setConnectPolicy(core::ConnectPolicy::standard(core::endpoints(), {}));
    core::Result<AuthState> result = loginAs("alice", "pw");
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().message.isEmpty());

    // An origin outside the policy: nothing reaches the (listening) server.
    core::setEndpoints(
        core::Endpoints { server.baseUrl(), server.baseUrl(), "ws://127.0.0.1:1/ws" });
    // Built from another address than the server's own, so the endpoints point at the server while
    // the policy does not cover it.
    core::setConnectPolicy(
        core::ConnectPolicy::standard(core::Endpoints { "http://127.0.0.1:6900", "", "" }, {}));
    result = loginAs("alice", "pw");
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message.contains("refused")) << result.error().message.toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(FileSecretStore, WritesUserOnlyFilesAndReadsThemBack)
{
    QTemporaryDir tmp;
    // Neither of the two nested directories exists yet, so the first write has to create both, and
    // the read before it must cope with their absence.
    const QString dir = tmp.filePath("data/Verdanix");
    core::FileSecretStore store(dir);
    EXPECT_FALSE(store.read("verdanix.auth").has_value());
    store.write("verdanix.auth", R"({"token":"s3cret"})");
    EXPECT_EQ(store.read("verdanix.auth"), QByteArray(R"({"token":"s3cret"})"));

    const QFileInfo file(store.pathOf("verdanix.auth"));
    // Qt reports the owner in a fourth nibble, which the mask drops. What remains must equal
    // 0x0600, so a single group or other bit fails the check.
    EXPECT_EQ(file.permissions() & 0x0777 /* user, group, other hex nibbles */,
        QFileDevice::ReadUser | QFileDevice::WriteUser);
    // A directory also needs the execute bit to be entered, hence 0x0700 here.
    EXPECT_EQ(QFileInfo(dir).permissions() & 0x0777,
        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    EXPECT_TRUE(file.absolutePath() == QDir(dir).absolutePath());

    store.remove("verdanix.auth");
    EXPECT_FALSE(store.read("verdanix.auth").has_value());
    // The file itself must be gone; one left behind empty would not do.
    EXPECT_FALSE(QFileInfo::exists(store.pathOf("verdanix.auth")));
    // A key cannot name a path outside the directory.
    EXPECT_TRUE(store.pathOf("../../etc/passwd").startsWith(QDir(dir).absolutePath() + "/"));
}
