#include "AdminEndpoints.h"
#include "config.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace verdanix;
using namespace verdanix::host;

namespace {
const core::Endpoints COMPILED { "http://127.0.0.1:6900", "http://127.0.0.1:6901",
    "ws://127.0.0.1:8080/ws" };

/// As root the file is root's, as the program expects; as anybody else the test trusts itself.
uid_t trusted() { return geteuid() == 0 ? 0 : geteuid(); }

QString writeFile(const QTemporaryDir& dir, const QByteArray& text, mode_t mode = 0644)
{
    const QString path = dir.filePath("endpoints.conf");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    return path;
}
} // namespace

TEST(AdminEndpoints, OnlyAFileThatOnlyRootCanChangeCounts)
{
    enum class Owner { Trusted, Other };
    const struct
    {
        const char* name;
        Owner owner;
        mode_t mode;
        bool directory;
        bool read;
        const char* warning; // empty: none
    } rows[] = {
        { "root's, 0644", Owner::Trusted, 0644, false, true, "" },
        { "root's, 0600", Owner::Trusted, 0600, false, true, "" },
        { "root's, 0444", Owner::Trusted, 0444, false, true, "" },
        { "another owner's", Owner::Other, 0644, false, false, "not owned by root" },
        { "group-writable", Owner::Trusted, 0664, false, false, "writable by others" },
        { "world-writable", Owner::Trusted, 0646, false, false, "writable by others" },
        { "a folder", Owner::Trusted, 0755, true, false, "not a regular file" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        QString path;
        if (row.directory) {
            path = dir.filePath("endpoints.conf");
            ASSERT_TRUE(QDir().mkdir(path));
        } else {
            path = writeFile(dir, "data_api = https://data.corp.example\n", row.mode);
        }
        uid_t owner = trusted();
        if (row.owner == Owner::Other) {
            if (geteuid() == 0)
                ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
            else
                owner = geteuid() + 1;
        }
        QStringList warnings;
        const auto endpoints = readAdminEndpoints(path, COMPILED, &warnings, owner);
        EXPECT_EQ(endpoints.has_value(), row.read);
        if (endpoints) {
            EXPECT_EQ(endpoints->dataApi, "https://data.corp.example");
        }
        if (*row.warning) {
            ASSERT_EQ(warnings.size(), 1);
            EXPECT_TRUE(warnings[0].contains(path)) << warnings[0].toStdString();
            EXPECT_TRUE(warnings[0].contains(row.warning)) << warnings[0].toStdString();
        } else {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        }
    }
}

TEST(AdminEndpoints, NoFileIsNoConfigurationAndNoWarning)
{
    QTemporaryDir dir;
    QStringList warnings;
    EXPECT_FALSE(
        readAdminEndpoints(dir.filePath("endpoints.conf"), COMPILED, &warnings, trusted()));
    EXPECT_TRUE(warnings.isEmpty());
}

TEST(AdminEndpoints, ValuesAreCheckedAndARefusedOneKeepsTheBuiltInAddress)
{
    const struct
    {
        const char* line;
        const char* dataApi;
        const char* analyticsApi;
        const char* gatewayWs;
        const char* warning; // empty: accepted silently
    } rows[] = {
        { "data_api = https://data.corp.example", "https://data.corp.example", nullptr, nullptr,
            "" },
        { "data_api=http://10.0.0.5:6900", "http://10.0.0.5:6900", nullptr, nullptr, "" },
        { "analytics_api = https://corp.example/analytics", nullptr,
            "https://corp.example/analytics", nullptr, "" },
        { "gateway_ws = wss://gw.corp.example/ws", nullptr, nullptr, "wss://gw.corp.example/ws",
            "" },
        { "gateway_ws = ws://gw.corp.example:8443", nullptr, nullptr, "ws://gw.corp.example:8443",
            "" },
        { "  # data_api = https://commented.example", nullptr, nullptr, nullptr, "" },
        { "data_api = ftp://data.corp.example", nullptr, nullptr, nullptr,
            "only http:// and https://" },
        { "analytics_api = wss://corp.example", nullptr, nullptr, nullptr,
            "only http:// and https://" },
        { "gateway_ws = https://gw.corp.example/ws", nullptr, nullptr, nullptr,
            "only ws:// and wss://" },
        { "data_api = https://admin:hunter2@data.corp.example", nullptr, nullptr, nullptr,
            "user info is not allowed" },
        { "gateway_ws = wss://gw.corp.example/ws/other", nullptr, nullptr, nullptr, "only be /ws" },
        { "gateway_ws = wss://gw.corp.example/socket", nullptr, nullptr, nullptr, "only be /ws" },
        { "data_api = https://data.corp.example/?via=proxy", nullptr, nullptr, nullptr,
            "query or fragment" },
        { "data_api = data.corp.example", nullptr, nullptr, nullptr, "not an address" },
        { "data_api =", nullptr, nullptr, nullptr, "not an address" },
        { "chat_api = https://chat.corp.example", nullptr, nullptr, nullptr, "not one of" },
        { "https://data.corp.example", nullptr, nullptr, nullptr, "not one of" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        QTemporaryDir dir;
        const QString path = writeFile(dir, QByteArray(row.line) + '\n');
        QStringList warnings;
        const auto endpoints = readAdminEndpoints(path, COMPILED, &warnings, trusted());
        ASSERT_TRUE(endpoints.has_value());
        EXPECT_EQ(endpoints->dataApi, row.dataApi ? row.dataApi : COMPILED.dataApi);
        EXPECT_EQ(
            endpoints->analyticsApi, row.analyticsApi ? row.analyticsApi : COMPILED.analyticsApi);
        EXPECT_EQ(endpoints->gatewayWs, row.gatewayWs ? row.gatewayWs : COMPILED.gatewayWs);
        if (*row.warning) {
            ASSERT_EQ(warnings.size(), 1);
            EXPECT_TRUE(warnings[0].contains(row.warning)) << warnings[0].toStdString();
            EXPECT_TRUE(warnings[0].contains("line 1")) << warnings[0].toStdString();
            // The password in a refused address is not repeated on stderr or in the log.
            EXPECT_FALSE(warnings[0].contains("hunter2")) << warnings[0].toStdString();
        } else {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        }
    }
}

TEST(AdminEndpoints, TheFilesOriginsReplaceTheBuiltInOnesInTheConnectPolicy)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the program trusts only a root-owned file";
    QTemporaryDir dir;
    const QString path = writeFile(dir,
        "# Corp services\n"
        "data_api = https://data.corp.example\n"
        "analytics_api = https://analytics.corp.example:8443\n"
        "gateway_ws = wss://gw.corp.example/ws\n");
    qputenv("VERDANIX_DATA_API", "http://127.0.0.1:7000");
    qputenv("VERDANIX_GATEWAY_WS", "wss://evil.example/ws");
    const StartupRecord record = buildStartupRecord(path);
    qunsetenv("VERDANIX_DATA_API");
    qunsetenv("VERDANIX_GATEWAY_WS");

    // The loopback override still applies on top; an outside one is refused for the file's value.
    EXPECT_EQ(record.endpoints.dataApi, "http://127.0.0.1:7000");
    EXPECT_EQ(record.endpoints.analyticsApi, "https://analytics.corp.example:8443");
    EXPECT_EQ(record.endpoints.gatewayWs, "wss://gw.corp.example/ws");
    ASSERT_EQ(record.warnings.size(), 1);
    EXPECT_TRUE(record.warnings[0].contains("VERDANIX_GATEWAY_WS"))
        << record.warnings[0].toStdString();

    const core::ConnectPolicy& policy = record.connectPolicy;
    const struct
    {
        const char* url;
        bool allowed;
    } requests[] = {
        { "https://data.corp.example/auth/login", true },
        { "https://analytics.corp.example:8443/risk", true },
        { "wss://gw.corp.example/ws", true },
        { "http://127.0.0.1:7000/auth/login", true },
        { "http://127.0.0.1:6900/auth/login", true },
        { "https://data.verdanix.co/auth/login", false },
        { "wss://gateway.verdanix.co/ws", false },
        { "https://analytics.corp.example/risk", false },
        { "wss://evil.example/ws", false },
    };
    for (const auto& request : requests) {
        SCOPED_TRACE(request.url);
        EXPECT_EQ(policy.allows(QUrl(request.url)), request.allowed);
    }

    // Without the file the built-in production origins are the ones allowed.
    const StartupRecord plain = buildStartupRecord(dir.filePath("missing.conf"));
    EXPECT_TRUE(plain.connectPolicy.allows(QUrl("https://data.verdanix.co/auth/login")));
    EXPECT_FALSE(plain.connectPolicy.allows(QUrl("https://data.corp.example/auth/login")));
}
