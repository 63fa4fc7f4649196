#include "SandboxProcess.h"
#include "testing.h"

#include "lib/SecretStore.h"
#include "lib/api.h"
#include "lib/auth.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace verdanix;

namespace {
struct Stopped
{
    QProcess& process;
    ~Stopped()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
};

/// The "fn symbol" of every panel of the user's stored layout, or nothing while it is not
/// stored or not answered.
QStringList storedPanels()
{
    QObject context;
    std::optional<core::Result<std::optional<QJsonValue>>> answer;
    core::fetchWorkspace(&context, [&](auto r) { answer = std::move(r); });
    if (!test::waitFor([&] { return answer.has_value(); }, 10000) || !*answer || !**answer)
        return {};
    const QJsonObject panels
        = (**answer)->toObject().value("dock").toObject().value("panels").toObject();
    QStringList out;
    for (const QJsonValue& panel : panels) {
        const QJsonObject params = panel.toObject().value("params").toObject();
        out << params.value("fn").toString() + " " + params.value("symbol").toString();
    }
    out.sort();
    return out;
}
} // namespace

TEST(SingleInstanceEndToEnd, ASecondStartHandsItsCommandToTheRunningTerminalAndEnds)
{
    QTemporaryDir dir;
    const QString runtime = dir.filePath("run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(
        runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Signed in as alice: the session is where the program finds it without a credential store.
    test::SandboxProcess sandbox;
    const QString dataDir = dir.filePath("data/Verdanix");
    core::installSecretStore(std::make_shared<core::FileSecretStore>(dataDir));
    QObject context;
    std::optional<core::Result<core::AuthState>> signedIn;
    core::login(&context, "alice", "verdanix", [&](auto r) { signedIn = std::move(r); });
    ASSERT_TRUE(test::waitFor([&] { return signedIn.has_value(); }, 20000));
    ASSERT_TRUE(signedIn->has_value());
    ASSERT_TRUE(core::flushSecretStore(3000));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    const core::Endpoints& endpoints = core::endpoints();
    env.insert("VERDANIX_DATA_API", endpoints.dataApi);
    env.insert("VERDANIX_ANALYTICS_API", endpoints.analyticsApi);
    env.insert("VERDANIX_GATEWAY_WS", endpoints.gatewayWs);

    // The first start runs its own command once signed in.
    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(QStringLiteral(VERDANIX_EXECUTABLE), { "AAPL DES" });
    Stopped stopFirst { first };
    ASSERT_TRUE(test::waitFor([] { return storedPanels() == QStringList { "DES AAPL" }; }, 30000))
        << storedPanels().join(", ").toStdString() << "\n"
        << first.readAll().toStdString();

    // The second hands "BTC USD GP" over and ends at once, without a window of its own; the
    // running terminal opens it in a new panel, beside the first.
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(VERDANIX_EXECUTABLE), { "BTC USD GP" });
    Stopped stopSecond { second };
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    EXPECT_TRUE(test::waitFor(
        [] {
            return storedPanels() == QStringList { "DES AAPL", "GP BTC-USD" };
        },
        30000))
        << storedPanels().join(", ").toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // The folder and the socket are the user's alone.
    const QString socket = runtime + "/verdanix/instance.sock";
    ASSERT_TRUE(QFile::exists(socket));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(socket) & others, QFileDevice::Permissions());
    EXPECT_EQ(QFile::permissions(runtime + "/verdanix") & others, QFileDevice::Permissions());
    core::installSecretStore(std::make_shared<core::MemorySecretStore>());
}
