/*
 * Sends an account through registration, sign-in, refresh, chat and two refusals while a log file
 * is installed, then searches that file. The order matters: logging starts before the first
 * request and is detached before the file is read. The refusals have to appear in the text, which
 * shows that logging was at work, while passwords, tokens and the chat message must not.
 */
#include "LogFile.h"
#include "SandboxProcess.h"
#include "testing.h"

#include "lib/SecretStore.h"
#include "lib/auth.h"
#include "lib/gateway.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace verdanix;

namespace {
// Turns a callback request into a blocking one by running the event loop until it answers. When
// the time runs out the caller gets a "no answer" error instead of an empty optional, so the
// result can be tested in the same way.
core::Result<core::AuthState> await(const std::function<void(core::AuthCallback)>& start)
{
    std::optional<core::Result<core::AuthState>> result;
    start([&](core::Result<core::AuthState> r) { result = std::move(r); });
    EXPECT_TRUE(test::waitFor([&] { return result.has_value(); }, 20000));
    return result.value_or(tl::unexpected(core::Error { "no answer" }));
}

std::optional<core::AuthState> refresh(QObject* context)
{
    // A refused refresh also answers with an empty optional, so a separate flag has to tell
    // "refused" from "not answered yet".
    bool answered = false;
    std::optional<core::AuthState> fresh;
    core::refreshSession(context, [&](std::optional<core::AuthState> r) {
        fresh = std::move(r);
        answered = true;
    });
    EXPECT_TRUE(test::waitFor([&] { return answered; }, 20000));
    return fresh;
}
} // namespace

TEST(LogSecrets, NoTokenPasswordOrMessageTextAfterASignInARefreshAndAFailedLogin)
{
    core::installSecretStore(std::make_shared<core::MemorySecretStore>());
    QTemporaryDir dir;
    host::LogFile log(dir.filePath("verdanix.log"));
    host::LogFile::install(&log, false);
    test::SandboxProcess sandbox;
    QObject context;

    const QString password = "Pw-3f9c1e7a";
    const QString wrongPassword = "Wrong-8d02aa";
    const QString message = "private note 51b2";
    const auto registered = await(
        [&](auto done) { core::registerUser(&context, "logcheck", password, "Log Check", done); });
    ASSERT_TRUE(registered.has_value()) << registered.error().message.toStdString();
    const auto signedIn
        = await([&](auto done) { core::login(&context, "logcheck", password, done); });
    ASSERT_TRUE(signedIn.has_value());
    const std::optional<core::AuthState> refreshed = refresh(&context);
    ASSERT_TRUE(refreshed.has_value());

    core::Gateway gateway(*refreshed, [] {});
    ASSERT_TRUE(test::waitFor(
        [&] { return gateway.state().connected() && gateway.state().authed(); }, 10000));
    gateway.chat(message);
    // Waiting for the message to come back makes sure its text has passed through the client in
    // both directions before the log is searched for it.
    ASSERT_TRUE(test::waitFor([&] {
        for (const auto& line : gateway.state().messagesOf("general"))
            if (line.body == message)
                return true;
        return false;
    }));

    const auto failed
        = await([&](auto done) { core::login(&context, "logcheck", wrongPassword, done); });
    EXPECT_FALSE(failed.has_value());
    // A session the service no longer takes: the refresh is refused with the token in hand.
    core::AuthState forged = *refreshed;
    forged.token = "forged-token-77c1";
    core::saveAuth(forged);
    EXPECT_FALSE(refresh(&context).has_value());
    // Detached while log still exists, as it is a local object; after this nothing more is written
    // to the file being read.
    host::LogFile::install(nullptr, false);

    QFile file(log.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // What went wrong is there…
    EXPECT_TRUE(text.contains("sign-in refused")) << text.toStdString();
    EXPECT_TRUE(text.contains("session refresh refused")) << text.toStdString();
    // …and nothing that would let a reader in or read along.
    for (const QString& secret : { password, wrongPassword, signedIn->token, refreshed->token,
             registered->token, forged.token, message }) {
        SCOPED_TRACE(secret.toStdString());
        // An empty string is contained in any text, so a token that was not issued is reported
        // here and not as a leak below.
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(text.contains(secret)) << text.toStdString();
    }
}
