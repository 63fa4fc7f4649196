/*
 * Drives the updater against local HTTP servers with canned answers and judges it by its result,
 * the requests recorded and the bundle left on disk. The fixtures turn the callback interface into
 * plain calls: they start an operation, wait until the answer has arrived and return it. The
 * install tests add a signing key, an old bundle on disk and a newer archive, so that a test can
 * compare the folder with its state before the run. Executable path, download cap, file operations
 * and privileged runner are set on an updater before its run starts. The last test uses no server
 * and looks at the compiled settings alone.
 */
#include "RecordingServer.h"
#include "testing.h"
#include "update_support.h"

#include "updater.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace verdanix;
using test::CannedResponse;
using test::TarEntry;

namespace {

/// Collects the warnings written while it lives.
class WarningLog
{
public:
    // The pointer is set before the handler goes in, so the first message already finds its
    // collector. The destructor undoes this in the opposite order.
    WarningLog() { s_current = this, m_previous = qInstallMessageHandler(&WarningLog::handle); }
    ~WarningLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList messages;

private:
    // Qt takes a plain function pointer, which carries no object, so the handler finds the
    // collector through the static pointer. That allows one live WarningLog at a time.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // Other levels are dropped, and nothing is passed on to the previous handler while the log
        // lives.
        if (type == QtWarningMsg && s_current)
            s_current->messages << message;
    }
    static inline WarningLog* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

using CheckResult = core::Result<std::optional<core::UpdateInfo>>;

QByteArray manifest(const QString& version, const QString& url = "https://dl.example/v.tar.gz",
    const QString& signature = "SIG")
{
    QJsonObject entry { { "url", url }, { "signature", signature } };
    // The platform key is fixed, so the case without a matching platform writes its JSON by hand.
    return QJsonDocument(QJsonObject { { "version", version },
                             { "platforms", QJsonObject { { "linux-x86_64", entry } } } })
        .toJson();
}

class UpdaterTest : public ::testing::Test
{
protected:
    CheckResult check(host::Updater& updater)
    {
        std::optional<CheckResult> result;
        // Declared after `result`, so it is destroyed before the variable the callback writes to.
        QObject context;
        updater.check(&context, [&](CheckResult r) { result = std::move(r); });
        // EXPECT and not ASSERT, because ASSERT can only return from a void function. After a
        // timeout the caller gets the "no answer" failure.
        EXPECT_TRUE(test::waitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(core::fail("no answer"));
    }

    struct InstallRun
    {
        // Empty until the completion callback has run; the inner Result then tells success from
        // failure.
        std::optional<core::Result<void>> result;
        QList<core::DownloadEvent> events;
    };

    InstallRun install(host::Updater& updater, const core::UpdateInfo& update)
    {
        InstallRun run;
        QObject context;
        updater.downloadAndInstall(
            &context, update, [&](const core::DownloadEvent& e) { run.events << e; },
            [&](core::Result<void> r) { run.result = std::move(r); });
        // Returning only after the final result means that `events` holds what was reported up to
        // then, in order of arrival.
        EXPECT_TRUE(test::waitFor([&] { return run.result.has_value(); }, 20000));
        return run;
    }

    // Checks leave the key empty; the install tests pass a real one.
    host::UpdaterSettings settings(const QStringList& endpoints, const QString& pubkey = {})
    {
        return host::UpdaterSettings { endpoints, pubkey };
    }

    test::RecordingServer server;
    // Plays the fallback endpoint in the checks with two addresses.
    test::RecordingServer second;
};

} // namespace

TEST_F(UpdaterTest, CheckAsksForJsonAndOffersANewerRelease)
{
    // The leading "v" is deliberate: the offered version is expected without it, as "0.1.4".
    server.answer({ 200, manifest("v0.1.4") });
    // The placeholder in the address must reach the server replaced by the running version, as
    // from=0.1.3.
    host::Updater updater(
        settings({ server.baseUrl() + "/latest.json?from={{current_version}}" }), "0.1.3");
    const CheckResult result = check(updater);
    // Two levels: the Result says whether the check worked, the optional inside it whether there
    // is an update. The message tells the two apart.
    ASSERT_TRUE(result && *result) << (result ? "none" : result.error().message.toStdString());
    EXPECT_EQ((*result)->version, "0.1.4");
    ASSERT_EQ(server.requests().size(), 1);
    const test::RecordedRequest& request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/latest.json?from=0.1.3");
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_TRUE(request.header("user-agent").startsWith("verdanix-updater/0.1.3"));
}

TEST_F(UpdaterTest, CheckEndpointOutcomes)
{
    // Listening makes the system pick a free port, and closing it again leaves an address that
    // refuses connections.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString deadUrl
        = QStringLiteral("http://127.0.0.1:%1/latest.json").arg(closed.serverPort());
    closed.close();

    // `version` and `error` exclude each other, and with both empty the check succeeds without an
    // offer. The rows also fix which failure wins: after a parse failure followed by a 404 the
    // parse error is reported, while failure statuses alone end in the general message.
    const struct
    {
        const char* name;
        CannedResponse first;
        std::optional<CannedResponse> second; ///< a second endpoint, when there is one
        bool firstIsDead = false;
        QString version; ///< the update offered; empty: none
        QString error; ///< start of the failure; empty: no failure
        QString warning; ///< a warning logged on the way
    } rows[] = {
        { "204 means no update", { 204, "" }, std::nullopt, false, {}, {}, {} },
        { "not newer", { 200, manifest("0.1.3") }, std::nullopt, false, {}, {}, {} },
        { "failure status goes on to the next endpoint", { 500, "{}" },
            CannedResponse { 200, manifest("0.1.4") }, false, "0.1.4", {},
            "update endpoint did not respond with a successful status code" },
        { "parse failure goes on to the next endpoint", { 200, "{nonsense" },
            CannedResponse { 200, manifest("0.2.0") }, false, "0.2.0", {}, {} },
        { "a parse failure is remembered", { 200, manifest("0.1.4") + "x" },
            CannedResponse { 404, "{}" }, false, {}, "the release JSON does not parse",
            "update endpoint did not respond with a successful status code" },
        { "only failure statuses", { 503, "{}" }, std::nullopt, false, {},
            "Could not fetch a valid release JSON from the remote",
            "update endpoint did not respond with a successful status code" },
        { "network failure is remembered", {}, std::nullopt, true, {}, "Connection refused", {} },
        { "network failure, then a good endpoint", {}, CannedResponse { 200, manifest("0.1.4") },
            true, "0.1.4", {}, {} },
        { "no entry for this platform",
            { 200,
                R"({"version":"0.1.4","platforms":{"darwin-aarch64":{"url":"https://x.example/a","signature":"S"}}})" },
            std::nullopt, false, {}, "None of the fallback platforms", {} },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both servers outlive a row, so what the previous one recorded and answered is cleared
        // first.
        server.clear();
        second.clear();
        server.answer(row.first);
        if (row.second)
            second.answer(*row.second);
        // With a dead first endpoint the answer given to `server` above goes unused, because the
        // updater is sent to the closed port.
        QStringList endpoints { row.firstIsDead ? deadUrl : server.baseUrl() + "/latest.json" };
        if (row.second)
            endpoints << second.baseUrl() + "/latest.json";
        host::Updater updater(settings(endpoints), "0.1.3");
        WarningLog log;
        const CheckResult result = check(updater);
        // Only the start of the message is compared, so a row can leave out details that follow
        // it.
        if (!row.error.isEmpty()) {
            ASSERT_FALSE(result.has_value());
            EXPECT_TRUE(result.error().message.startsWith(row.error))
                << result.error().message.toStdString();
        } else {
            ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
            // No offer becomes an empty string, which equals the empty `version` of such a row.
            EXPECT_EQ(result->has_value() ? (*result)->version : QString(), row.version);
        }
        // A row without a warning demands silence, so parse and network failures must not log one;
        // a failure status must.
        if (row.warning.isEmpty())
            EXPECT_TRUE(log.messages.isEmpty()) << log.messages.join('\n').toStdString();
        else
            EXPECT_TRUE(log.messages.contains(row.warning))
                << log.messages.join('\n').toStdString();
        if (row.first.status == 204) {
            EXPECT_TRUE(second.requests().isEmpty());
        }
    }
}

TEST_F(UpdaterTest, WithoutAnEndpointNothingIsAskedAndNothingOffered)
{
    host::Updater updater(settings({}), "0.1.3");
    WarningLog log;
    const CheckResult result = check(updater);
    // An empty endpoint list counts as a successful check with no offer, unlike a list whose
    // endpoints all fail, which is an error.
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_TRUE(log.messages.isEmpty());
}

class UpdaterInstall : public UpdaterTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(key.isValid());
        // The bundle is the sole entry of `root`, so a staging or backup folder left beside it
        // shows up in entriesOf.
        bundle = root.filePath("verdanix");
        test::writeBundle(bundle, "old");
        // Has to follow writeBundle: this is the state that failed installs are compared with.
        before = test::snapshot(bundle);
        // The 300,000 random bytes do not shrink under gzip, so the archive stays well above the
        // 64 KiB cap that one of the failure cases sets.
        archive = test::makeTarGz(test::bundleEntries("verdanix-0.1.4", "new",
            { { "share", TarEntry::Dir, {}, {}, 0755 },
                { "share/blob", TarEntry::File, test::randomBytes(300'000) } }));
    }

    // Builds the offer directly, so an install test needs no check first. The signature is the
    // part that tests vary.
    core::UpdateInfo update(const QString& signature)
    {
        core::UpdateInfo info;
        info.version = "0.1.4";
        info.currentVersion = "0.1.3";
        info.url = server.baseUrl() + "/verdanix-0.1.4.tar.gz";
        info.signature = signature;
        return info;
    }

    std::unique_ptr<host::Updater> updater()
    {
        auto u = std::make_unique<host::Updater>(
            settings({ server.baseUrl() + "/latest.json" }, key.publicKeyText()), "0.1.3");
        // The updater derives the bundle to replace from this path; without it, it would not be
        // pointed at the test's bundle.
        u->setExecutablePath(bundle + "/bin/verdanix");
        return u;
    }

    // The fixture is built anew for each test, so each has its own key pair, and signatures do not
    // carry over between tests.
    test::MinisignKey key;
    QTemporaryDir root;
    QString bundle;
    QMap<QString, QString> before;
    QByteArray archive;
};

TEST_F(UpdaterInstall, DownloadReportsProgressThenInstalls)
{
    server.answer({ 200, archive, "application/gzip" });
    auto u = updater();
    const InstallRun run = install(*u, update(key.sign(archive)));
    ASSERT_TRUE(run.result->has_value()) << run.result->error().message.toStdString();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("accept"), "application/octet-stream");
    EXPECT_TRUE(server.requests()[0].header("user-agent").startsWith("verdanix-updater/"));

    // The least possible run is Started, one Progress and Finished.
    ASSERT_GE(run.events.size(), 3);
    EXPECT_EQ(run.events.first().kind, core::DownloadEvent::Started);
    EXPECT_EQ(run.events.first().contentLength, archive.size());
    EXPECT_EQ(run.events.last().kind, core::DownloadEvent::Finished);
    qint64 received = 0;
    // Skips the first and last event: with three events only index 1 is looked at. The chunk
    // lengths are increments, so their sum must equal the archive's size.
    for (qsizetype i = 1; i + 1 < run.events.size(); ++i) {
        EXPECT_EQ(run.events[i].kind, core::DownloadEvent::Progress);
        received += run.events[i].chunkLength;
    }
    EXPECT_EQ(received, archive.size());
    // Only the new archive has share/blob, so its presence proves that the bundle was replaced.
    EXPECT_TRUE(test::snapshot(bundle).contains("share/blob"));
    EXPECT_EQ(test::entriesOf(root.path()), QStringList { "verdanix" });
}

TEST_F(UpdaterInstall, FailuresLeaveTheBundleUntouched)
{
    const test::MinisignKey other;
    ASSERT_TRUE(other.isValid());
    // In "changed on the way" the key is right but the body is one byte longer than what was
    // signed, which gives a different message from a foreign key. The cap of 64 << 10 is 65,536
    // bytes, the 64 KiB named in the expected error.
    const struct
    {
        const char* name;
        CannedResponse response;
        QString signature;
        qint64 cap;
        QString error;
    } rows[] = {
        { "failure status", { 404, "{}" }, key.sign(archive), host::Updater::MAX_DOWNLOAD_BYTES,
            "Download request failed with status: 404" },
        { "signed with another key", { 200, archive, "application/gzip" }, other.sign(archive),
            host::Updater::MAX_DOWNLOAD_BYTES,
            "The signature was created with a different key than the one provided" },
        { "changed on the way", { 200, archive + "x", "application/gzip" }, key.sign(archive),
            host::Updater::MAX_DOWNLOAD_BYTES, "The signature verification failed" },
        { "larger than the cap", { 200, archive, "application/gzip" }, key.sign(archive), 64 << 10,
            "the update is larger than 64 KiB" },
    };
    // The rows share one bundle, which works because each must leave it as it was.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.answer(row.response);
        auto u = updater();
        u->setMaxDownloadBytes(row.cap);
        const InstallRun run = install(*u, update(row.signature));
        ASSERT_FALSE(run.result->has_value());
        EXPECT_EQ(run.result->error().message, row.error);
        EXPECT_EQ(test::snapshot(bundle), before);
        EXPECT_EQ(test::entriesOf(root.path()), QStringList { "verdanix" });
    }
}

TEST_F(UpdaterInstall, RunningOutsideABundleFailsToLocateIt)
{
    server.answer({ 200, archive, "application/gzip" });
    auto u = updater();
    // No bundle surrounds this path, so the install fails even though archive and signature match.
    u->setExecutablePath(root.filePath("elsewhere/verdanix"));
    const InstallRun run = install(*u, update(key.sign(archive)));
    ASSERT_FALSE(run.result->has_value());
    EXPECT_EQ(run.result->error().message, "Failed to determine updater package extract path.");
    EXPECT_EQ(test::snapshot(bundle), before);
}

TEST_F(UpdaterInstall, AFolderOfTheAdministratorGoesThroughTheFixedHelper)
{
    // The bundle's folder refuses this user: moving the bundle aside fails for lack of rights.
    const auto refusingOps = [] {
        host::FileOps ops = host::systemFileOps();
        // Keeps the real rename for the lambda to call; the member itself is about to be replaced.
        const auto rename = ops.rename;
        ops.rename = [rename](const QString& from, const QString& to, int* error) {
            // Only the step that moves the old bundle aside is refused. EACCES is the system's
            // error for missing permission, and other renames still take place.
            if (to.endsWith("/current_app")) {
                *error = EACCES;
                return false;
            }
            return rename(from, to, error);
        };
        return ops;
    };
    const QString signature = key.sign(archive);
    // Exit status 0 has to end in an installed update; 126 and 1 both have to end in the same
    // error.
    const struct
    {
        const char* name;
        int status; ///< the helper's exit status
        bool installs;
    } rows[] = {
        { "the administrator agrees", 0, true },
        { "the administrator refuses", 126, false },
        { "the helper fails", 1, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.answer({ 200, archive, "application/gzip" });
        auto u = updater();
        u->setFileOps(refusingOps());
        QStringList seen;
        QByteArray stagedArchive;
        QString stagedSignature;
        // Stands in for launching the helper: it records the command line and answers with the
        // row's exit status.
        u->setPrivilegedRunner([&](const QStringList& argv) {
            seen = argv;
            // The staged files have to be read here, since they are gone once the install has
            // returned. value() gives an empty string for a missing argument, so a short command
            // line fails in the checks below.
            QFile a(argv.value(2));
            QFile s(argv.value(3));
            if (a.open(QIODevice::ReadOnly))
                stagedArchive = a.readAll();
            if (s.open(QIODevice::ReadOnly))
                stagedSignature = QString::fromUtf8(s.readAll());
            // What the helper does with administrator rights.
            if (row.status == 0
                && !host::verifyAndInstall(
                    stagedArchive, stagedSignature, key.publicKeyText(), bundle + "/bin/verdanix"))
                return 1;
            return row.status;
        });
        const InstallRun run = install(*u, update(signature));
        // Also proves that the runner was called at all, as `seen` is empty otherwise.
        ASSERT_EQ(seen.size(), 4);
        EXPECT_EQ(seen[0], "/usr/bin/pkexec");
        EXPECT_EQ(seen[1], bundle + "/libexec/verdanix/verdanix-update-helper");
        EXPECT_EQ(stagedArchive, archive);
        EXPECT_EQ(stagedSignature, signature);
        EXPECT_FALSE(QFile::exists(seen[2])) << "the staged files are removed";
        if (row.installs) {
            EXPECT_TRUE(run.result->has_value());
            EXPECT_TRUE(test::snapshot(bundle).contains("share/blob"));
            // Puts the old bundle back for the following rows, which compare it with `before`. The
            // rename also clears the .tmp folder away before the check that nothing else lies in
            // `root`.
            test::writeBundle(bundle + ".tmp", "old");
            QDir(bundle).removeRecursively();
            QDir().rename(bundle + ".tmp", bundle);
        } else {
            ASSERT_FALSE(run.result->has_value());
            EXPECT_EQ(run.result->error().message, "Failed to move the new app into place");
            EXPECT_EQ(test::snapshot(bundle), before);
        }
        EXPECT_EQ(test::entriesOf(root.path()), QStringList { "verdanix" });
    }
}

TEST(UpdaterSettings, NothingAtRunTimeChangesTheCompiledEndpointOrKey)
{
    // Names a deployment might guess at; none of them is read.
    const char* names[] = { "VERDANIX_UPDATE_ENDPOINT", "VERDANIX_UPDATE_PUBKEY", "UPDATE_ENDPOINT",
        "UPDATE_PUBKEY" };
    // Read before the environment changes, as the reference for the second reading.
    const host::UpdaterSettings compiled = host::updaterSettings();
    for (const char* name : names)
        qputenv(name, "https://attacker.example/latest.json");
    const host::UpdaterSettings again = host::updaterSettings();
    // Cleared before the comparisons, so the names do not stay set for tests that run later in
    // this process.
    for (const char* name : names)
        qunsetenv(name);
    EXPECT_EQ(again.endpoints, compiled.endpoints);
    EXPECT_EQ(again.pubkey, compiled.pubkey);
    // The startup record must carry the compiled endpoints too, not a list from another source.
    EXPECT_EQ(host::buildStartupRecord().updater.endpoints, compiled.endpoints);
}
