/*
 * Checks how a release manifest turns into an update offer, without network or disk. JSON text
 * goes through the parser and then through the evaluation against a fixed running version and
 * platform, ending in an error, no update, or an update. Separate tests pin down the parts this
 * rests on: version ordering, the order of platform keys, and filling in the endpoint address.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

using namespace verdanix;
using host::PlatformName;

namespace {

// The order is target, architecture, bundle type, as in the key "linux-x86_64-bundle". A fixed
// value keeps the tables independent of the machine.
const PlatformName LINUX_X64 { "linux", "x86_64", "bundle" };

// Runs both stages and has three outcomes: an error from either stage, an empty optional for no
// update, or the offered update.
core::Result<std::optional<core::UpdateInfo>> offer(const QByteArray& json)
{
    core::Result<host::Release> release = host::parseManifest(json);
    if (!release)
        return tl::unexpected(release.error());
    // The running version is always 0.1.3, so the expected results in the tables are relative to
    // it.
    return host::evaluateRelease(*release, "0.1.3", host::platformKeys(LINUX_X64));
}

} // namespace

// Covers choosing by version, choosing by platform, the fallback to top-level fields, and
// malformed documents.
TEST(Manifest, OffersOnlyNewerReleasesForThisPlatform)
{
    // The entries have different addresses, so the url in the result tells which of them was
    // picked.
    const QByteArray bundle
        = R"("linux-x86_64-bundle": {"url": "https://dl.example/b.tar.gz", "signature": "S3"})";
    const QByteArray pair
        = R"("linux-x86_64": {"url": "https://dl.example/p.tar.gz", "signature": "S2"})";
    const QByteArray arm
        = R"("linux-aarch64-bundle": {"url": "https://dl.example/arm.tar.gz", "signature": "SA"})";
    // Entries go in unchanged, so several must be joined with a comma by the caller. For example,
    // "0.1.4" and pair give {"version": "0.1.4", "platforms": {"linux-x86_64": {...}}}.
    const auto withPlatforms = [](const QByteArray& version, const QByteArray& entries) {
        return R"({"version": ")" + version + R"(", "platforms": {)" + entries + "}}";
    };
    // A three-part platform entry without a signature is passed over in favour of the two-part
    // one, but a top-level url without a signature is an error, as nothing is left to fall back
    // to.
    const struct
    {
        const char* name;
        // Of the two bad dates, "2025-06-01" lacks a time, while "2025-02-30T10:00:00Z" has the
        // right shape but names a day that does not exist. Both must fail the whole check.
        QByteArray json;
        // Expected without leading v: "vv0.1.4" is offered as 0.1.4. parseSemVer itself refuses
        // "v1.2.3", so the letters must be removed before it is called.
        QString version; ///< empty: no update
        QString url;
        // The version is judged before the platform: a manifest with only the aarch64 entry is an
        // error at 0.1.4, but simply no update at 0.1.3.
        QString error; ///< the start of the failure text, when the check fails
    } rows[] = {
        { "leading v is ignored, newer", withPlatforms("v0.1.4", bundle), "0.1.4",
            "https://dl.example/b.tar.gz", {} },
        { "several leading v", withPlatforms("vv0.1.4", bundle), "0.1.4",
            "https://dl.example/b.tar.gz", {} },
        { "same version", withPlatforms("0.1.3", bundle), {}, {}, {} },
        { "older version", withPlatforms("0.1.2", bundle), {}, {}, {} },
        { "build metadata does not make it newer", withPlatforms("0.1.3+build.7", bundle), {}, {},
            {} },
        { "pre-release of the next version", withPlatforms("0.1.4-beta.1", bundle), "0.1.4-beta.1",
            "https://dl.example/b.tar.gz", {} },
        { "pre-release of the running version is older", withPlatforms("0.1.3-rc.1", bundle), {},
            {}, {} },
        { "three-part key before two-part", withPlatforms("0.1.4", pair + "," + bundle), "0.1.4",
            "https://dl.example/b.tar.gz", {} },
        { "two-part key only", withPlatforms("0.1.4", pair), "0.1.4", "https://dl.example/p.tar.gz",
            {} },
        { "three-part entry without signature falls back",
            withPlatforms("0.1.4",
                R"("linux-x86_64-bundle": {"url": "https://dl.example/b.tar.gz"},)" + pair),
            "0.1.4", "https://dl.example/p.tar.gz", {} },
        { "another architecture only", withPlatforms("0.1.4", arm), {}, {},
            "None of the fallback platforms `[\"linux-x86_64-bundle\", \"linux-x86_64\"]` were "
            "found in the "
            "response `platforms` object" },
        { "another architecture only, but not newer", withPlatforms("0.1.3", arm), {}, {}, {} },
        { "top-level url and signature",
            R"({"version": "0.1.4", "url": "https://dl.example/all.tar.gz", "signature": "S"})",
            "0.1.4", "https://dl.example/all.tar.gz", {} },
        { "name instead of version",
            R"({"name": "v0.2.0", "url": "https://dl.example/n.tar.gz", "signature": "S"})",
            "0.2.0", "https://dl.example/n.tar.gz", {} },
        { "top-level without signature",
            R"({"version": "0.1.4", "url": "https://dl.example/all.tar.gz"})", {}, {},
            "the `signature` field was not set on the updater response" },
        { "top-level without url", R"({"version": "0.1.4", "signature": "S"})", {}, {},
            "the `url` field was not set on the updater response" },
        { "version is not text",
            R"({"version": 14, "url": "https://dl.example/a", "signature": "S"})", {}, {},
            "invalid type for `version`" },
        { "no version at all", R"({"url": "https://dl.example/a", "signature": "S"})", {}, {},
            "missing field `version`" },
        { "version is not semantic",
            R"({"version": "0.1", "url": "https://dl.example/a", "signature": "S"})", {}, {},
            "invalid value for `version`" },
        { "pub_date not RFC 3339",
            R"({"version": "0.1.4", "pub_date": "2025-06-01", "url": "https://dl.example/a", "signature": "S"})",
            {}, {}, "invalid value for `pub_date`: " },
        { "pub_date out of range",
            R"({"version": "0.1.4", "pub_date": "2025-02-30T10:00:00Z", "url": "https://dl.example/a", "signature": "S"})",
            {}, {}, "invalid value for `pub_date`: " },
        { "pub_date with an offset",
            R"({"version": "0.1.4", "pub_date": "2025-06-01T10:00:00.5+02:00", )"
            R"("url": "https://dl.example/a", "signature": "S"})",
            "0.1.4", "https://dl.example/a", {} },
        { "url that is not a URL", R"({"version": "0.1.4", "url": "not a url", "signature": "S"})",
            {}, {}, "invalid value for `url`" },
        { "not JSON", "<html>", {}, {}, "the release JSON does not parse" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = offer(row.json);
        // Tested before the version, because error rows leave the version empty as well and would
        // otherwise pass for "no update".
        if (!row.error.isEmpty()) {
            ASSERT_FALSE(result.has_value());
            EXPECT_TRUE(result.error().message.startsWith(row.error))
                << result.error().message.toStdString();
            continue;
        }
        ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
        // The outer result has succeeded here; the inner optional says whether there is anything
        // to offer.
        if (row.version.isEmpty()) {
            EXPECT_FALSE(result->has_value());
            continue;
        }
        ASSERT_TRUE(result->has_value());
        EXPECT_EQ((*result)->version, row.version);
        EXPECT_EQ((*result)->currentVersion, "0.1.3");
        EXPECT_EQ((*result)->url, row.url);
        EXPECT_FALSE((*result)->signature.isEmpty());
    }
}

// Notes keep their markup, the date stays as written, and a field the parser has no use for
// survives in the raw document.
TEST(Manifest, UpdateCarriesNotesDateAndTheRawDocument)
{
    const auto result = offer(
        R"({"version": "0.1.4", "notes": "<b>faster</b>", "pub_date": "2025-06-01T10:00:00Z",)"
        R"( "url": "https://dl.example/a", "signature": "S", "extra": 1})");
    // The first operand rules out an error, the second an empty offer; both must hold before the
    // double dereference below.
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->body, QString("<b>faster</b>"));
    EXPECT_EQ((*result)->date, QString("2025-06-01T10:00:00Z"));
    EXPECT_EQ((*result)->rawJson.value("extra").toInt(), 1);
}

// Numeric parts compare as numbers: beta.2 comes before beta.11 and 0.1.4 before 0.1.10, where
// comparing text would reverse them. The last entry's major number is 2^64 - 1, which does not fit
// a signed 64-bit integer.
TEST(Manifest, SemanticVersionOrder)
{
    // Each version ranks below the next one.
    const QStringList ordered { "0.1.2", "0.1.3-alpha", "0.1.3-alpha.1", "0.1.3-alpha.beta",
        "0.1.3-beta", "0.1.3-beta.2", "0.1.3-beta.11", "0.1.3-rc.1", "0.1.3", "0.1.4-beta.1",
        "0.1.4", "0.1.10", "0.2.0", "1.0.0", "18446744073709551615.0.0" };
    // Compares neighbours only, 14 pairs for the 15 versions.
    for (qsizetype i = 0; i + 1 < ordered.size(); ++i) {
        SCOPED_TRACE((ordered[i] + " < " + ordered[i + 1]).toStdString());
        const auto a = host::parseSemVer(ordered[i]);
        const auto b = host::parseSemVer(ordered[i + 1]);
        ASSERT_TRUE(a && b);
        EXPECT_LT(host::compareSemVer(*a, *b), 0);
        // The swapped comparison catches an ordering that gives the same sign whichever way round
        // it is asked.
        EXPECT_GT(host::compareSemVer(*b, *a), 0);
    }
    // Build metadata after "+" takes no part in the order, so these two count as equal.
    EXPECT_EQ(host::compareSemVer(*host::parseSemVer("1.2.3+a"), *host::parseSemVer("1.2.3+b")), 0);
    // Besides a wrong number of parts, these cover leading zeros (also in a numeric pre-release
    // part), an empty pre-release or build part, a leading space and a leading v.
    for (const char* bad :
        { "1.2", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3+", " 1.2.3", "1.2.3.4", "v1.2.3" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(host::parseSemVer(bad).has_value());
    }
}

TEST(Manifest, EndpointPlaceholdersAreReplacedEncodedFormFirst)
{
    // The first placeholder is written percent-encoded, %7B%7B standing for {{, and the others
    // plainly; both forms have to be filled in.
    const QString url = host::expandEndpoint("https://u.example/%7B%7Btarget%7D%7D/{{arch}}/"
                                             "{{bundle_type}}/latest.json?v={{current_version}}",
        "0.1.3+build\x01", LINUX_X64);
    // Inserted values are percent-encoded: "+" becomes %2B, since a query may read a bare plus as
    // a space, and the control character 0x01 becomes %01.
    EXPECT_EQ(url, "https://u.example/linux/x86_64/bundle/latest.json?v=0.1.3%2Bbuild%01");
    EXPECT_EQ(host::expandEndpoint("https://u.example/latest.json", "0.1.3", LINUX_X64),
        "https://u.example/latest.json");
}

// The order is part of the contract: evaluation prefers the earlier key, and the error text lists
// the keys in this order.
TEST(Manifest, PlatformKeysNameTheBundleFirst)
{
    EXPECT_EQ(
        host::platformKeys(LINUX_X64), QStringList({ "linux-x86_64-bundle", "linux-x86_64" }));
    // Depends on the build target, so the checks below are compiled only where the expected answer
    // is known.
    const PlatformName here = host::currentPlatform();
#ifdef Q_OS_LINUX
    EXPECT_EQ(here.target, "linux");
    EXPECT_EQ(here.bundleType, "bundle");
#endif
#if defined(__x86_64__)
    EXPECT_EQ(here.arch, "x86_64");
#elif defined(__aarch64__)
    EXPECT_EQ(here.arch, "aarch64");
#endif
}
