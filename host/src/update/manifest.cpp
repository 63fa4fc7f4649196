/*
 * Turns the update server's JSON into a Release and decides whether it offers something newer than
 * the running version. parseManifest checks types and formats and accepts two shapes, a
 * `platforms` table or a single top-level download. evaluateRelease then compares versions and,
 * for a table, tries the caller's keys in order until one has a complete entry. One PlatformName
 * feeds both ends: expandEndpoint puts it into the request address and platformKeys turns it into
 * the lookup keys. Bad input comes back as a failure with a readable text.
 */
#include "manifest.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

namespace verdanix::host {

namespace {

// Accepts ASCII digits only, where QChar::isDigit would also take digits of other scripts. An
// empty identifier is not numeric.
bool isNumeric(const QString& identifier)
{
    for (QChar c : identifier) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return !identifier.isEmpty();
}

// Compares instead of subtracting, as the difference of two unsigned values would wrap around.
int compareNumbers(quint64 a, quint64 b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Numeric identifiers may be longer than any integer type; without leading zeros the longer one
// is the larger.
int compareNumericText(const QString& a, const QString& b)
{
    // Length decides first: "9" ranks below "10", although plain text order would put "10" first.
    // At equal length, text order and number order agree.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return QString::compare(a, b) < 0 ? -1 : (a == b ? 0 : 1);
}

int compareIdentifiers(const QString& a, const QString& b)
{
    const bool numericA = isNumeric(a);
    const bool numericB = isNumeric(b);
    if (numericA && numericB)
        return compareNumericText(a, b);
    // A numeric identifier ranks below one with letters, so 1.0.0-1 comes before 1.0.0-alpha.
    if (numericA != numericB)
        return numericA ? -1 : 1;
    // Order follows character codes, so "Beta" sorts before "alpha". The sign is reduced to -1, 0
    // or 1 because QString::compare promises no particular magnitude.
    const int order = QString::compare(a, b, Qt::CaseSensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Century years count only when divisible by 400: 2000 is a leap year, 1900 is not.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, because it indexes the table unchecked.
int daysInMonth(int year, int month)
{
    static constexpr int DAYS[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && isLeapYear(year) ? 29 : DAYS[month - 1];
}

QString typeName(const QJsonValue& value)
{
    // There is no default case, so a compiler can point out a JSON type left unhandled. Undefined
    // leaves the switch and reads as "nothing".
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

QString invalidType(const char* key, const QJsonValue& value, const char* expected)
{
    return QStringLiteral("invalid type for `%1`: %2, expected %3")
        .arg(QLatin1String(key), typeName(value), QLatin1String(expected));
}

bool isDownloadUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.isRelative() && !url.host().isEmpty();
}

/// Reads one `url`/`signature` pair; a missing member stays empty.
core::Result<PlatformEntry> readEntry(const QJsonObject& object)
{
    PlatformEntry entry;
    const QJsonValue url = object.value(QLatin1String("url"));
    const QJsonValue signature = object.value(QLatin1String("signature"));
    // A null counts as missing and leaves the text empty, here and for the signature; a value of
    // the wrong type is an error.
    if (!url.isUndefined() && !url.isNull()) {
        if (!url.isString())
            return core::fail(invalidType("url", url, "a URL"));
        if (!isDownloadUrl(url.toString()))
            return core::fail(QStringLiteral("invalid value for `url`: not an absolute URL"));
        entry.url = url.toString();
    }
    if (!signature.isUndefined() && !signature.isNull()) {
        if (!signature.isString())
            return core::fail(invalidType("signature", signature, "a string"));
        entry.signature = signature.toString();
    }
    return entry;
}

QString percentEncodeVersion(const QString& version)
{
    QString out;
    // Works on UTF-8 bytes, so a character outside ASCII becomes one escape per byte. A plus sign
    // is escaped because a query string may read it as a space: "1.0.0+5" becomes "1.0.0%2B5".
    for (const char byte : version.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x20 || c == 0x7f || c >= 0x80 || c == '+')
            out += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
        else
            out += QLatin1Char(char(c));
    }
    return out;
}

} // namespace

std::optional<SemVer> parseSemVer(const QString& text)
{
    // Groups 1 to 3 are the numbers, 4 the pre-release part and 5 the build part. Leading zeros do
    // not match, so "1.02.3" and "1.0.0-01" are refused; compareNumericText depends on that when
    // it ranks by length.
    static const QRegularExpression pattern(
        QStringLiteral("^(0|[1-9]\\d*)\\.(0|[1-9]\\d*)\\.(0|[1-9]\\d*)"
                       "(?:-((?:0|[1-9]\\d*|\\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\\.(?:0|[1-9]\\d*|\\d*[a-"
                       "zA-Z-][0-9a-zA-Z-]*))*))?"
                       "(?:\\+([0-9a-zA-Z-]+(?:\\.[0-9a-zA-Z-]+)*))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    SemVer version;
    bool ok[3] = {};
    version.major = match.captured(1).toULongLong(&ok[0]);
    version.minor = match.captured(2).toULongLong(&ok[1]);
    version.patch = match.captured(3).toULongLong(&ok[2]);
    // The pattern sets no limit on digits, so a number above the quint64 range gets this far; it
    // gives no version instead of a wrong one.
    if (!ok[0] || !ok[1] || !ok[2])
        return std::nullopt;
    // Splitting an absent part would give a list with one empty string, and compareSemVer would
    // take the release for a pre-release.
    if (match.hasCaptured(4))
        version.pre = match.captured(4).split(QLatin1Char('.'));
    version.build = match.captured(5);
    return version;
}

int compareSemVer(const SemVer& a, const SemVer& b)
{
    if (const int c = compareNumbers(a.major, b.major))
        return c;
    if (const int c = compareNumbers(a.minor, b.minor))
        return c;
    if (const int c = compareNumbers(a.patch, b.patch))
        return c;
    // An empty list marks a full release: 1.2.0 against 1.2.0-rc.1 gives 1, and two full releases
    // give 0.
    if (a.pre.isEmpty() || b.pre.isEmpty())
        return a.pre.isEmpty() == b.pre.isEmpty() ? 0 : (a.pre.isEmpty() ? 1 : -1);
    // The first differing identifier decides: "rc.2" against "rc.10" ties on "rc", then 2 ranks
    // below 10.
    for (qsizetype i = 0; i < qMin(a.pre.size(), b.pre.size()); ++i) {
        if (const int c = compareIdentifiers(a.pre[i], b.pre[i]))
            return c;
    }
    // With the shared identifiers equal, the longer list ranks higher: "rc.1" comes before
    // "rc.1.1".
    return compareNumbers(quint64(a.pre.size()), quint64(b.pre.size()));
}

bool isRfc3339(const QString& text, QString* reason)
{
    // Groups 1 to 6 are the date and time, 7 the fraction, 8 and 9 the offset's hours and minutes,
    // which stay uncaptured when the text ends in "Z".
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[Tt](\\d{2}):(\\d{2}):(\\d{2})(\\.\\d+)?(?:[Zz]|"
                       "[+-](\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) {
        if (reason)
            *reason = QStringLiteral("not a date-time in RFC 3339 form");
        return false;
    }
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    // The month must be tested before daysInMonth uses it as an index, so the order of these terms
    // matters. 2023-02-29 matches the pattern but fails here, as that February has 28 days.
    const bool inRange = month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month)
        && m.captured(4).toInt() <= 23 && m.captured(5).toInt() <= 59
        && m.captured(6).toInt() <= 60 // a leap second
        && (!m.hasCaptured(8) || (m.captured(8).toInt() <= 23 && m.captured(9).toInt() <= 59));
    if (!inRange && reason)
        *reason = QStringLiteral("a component is out of range");
    return inRange;
}

core::Result<Release> parseManifest(const QByteArray& body)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return core::fail(
            QStringLiteral("the release JSON does not parse: %1").arg(error.errorString()));
    if (!document.isObject())
        return core::fail(QStringLiteral("the release JSON is not an object"));
    Release release;
    // The whole object is kept, including members not read here, and evaluateRelease passes it on
    // as rawJson.
    release.raw = document.object();
    const QJsonObject& o = release.raw;

    // `name` stands in only when `version` is absent. A `version` of null is still present and
    // fails as a wrong type.
    const QJsonValue version = o.contains(QLatin1String("version"))
        ? o.value(QLatin1String("version"))
        : o.value(QLatin1String("name"));
    if (version.isUndefined())
        return core::fail(QStringLiteral("missing field `version`"));
    if (!version.isString())
        return core::fail(invalidType("version", version, "a string"));
    QString text = version.toString();
    // Removes each leading "v", so "vv1.2.0" also becomes "1.2.0"; a capital "V" stays and fails
    // to parse.
    while (text.startsWith(QLatin1Char('v')))
        text.remove(0, 1);
    const std::optional<SemVer> semver = parseSemVer(text);
    if (!semver)
        return core::fail(QStringLiteral("invalid value for `version`: not a semantic version"));
    release.version = text;
    release.semver = *semver;

    const QJsonValue notes = o.value(QLatin1String("notes"));
    if (notes.isString())
        release.notes = notes.toString();
    else if (!notes.isUndefined() && !notes.isNull())
        return core::fail(invalidType("notes", notes, "a string"));

    const QJsonValue pubDate = o.value(QLatin1String("pub_date"));
    if (!pubDate.isUndefined() && !pubDate.isNull()) {
        // Preset for a value that is not a string, since the test below then skips isRfc3339,
        // which would otherwise fill in the reason.
        QString reason = QStringLiteral("expected a string");
        if (!pubDate.isString() || !isRfc3339(pubDate.toString(), &reason))
            return core::fail(QStringLiteral("invalid value for `pub_date`: %1").arg(reason));
        release.pubDate = pubDate.toString();
    }

    const QJsonValue platforms = o.value(QLatin1String("platforms"));
    // Once there is an object here, even an empty one, the top-level `url` and `signature` are not
    // read.
    if (platforms.isObject()) {
        release.hasPlatforms = true;
        const QJsonObject table = platforms.toObject();
        for (auto it = table.begin(); it != table.end(); ++it) {
            if (!it.value().isObject())
                return core::fail(invalidType("platforms", it.value(), "an object per platform"));
            core::Result<PlatformEntry> entry = readEntry(it.value().toObject());
            // One malformed entry fails the whole manifest, even when it belongs to another
            // platform.
            if (!entry)
                return tl::unexpected(entry.error());
            release.platforms.insert(it.key(), *entry);
        }
        return release;
    }
    if (!platforms.isUndefined() && !platforms.isNull())
        return core::fail(invalidType("platforms", platforms, "an object"));
    core::Result<PlatformEntry> single = readEntry(o);
    if (!single)
        return tl::unexpected(single.error());
    // Both texts are required in this shape, as there is no other entry to fall back on;
    // evaluateRelease uses `single` without testing it again.
    if (single->url.isEmpty())
        return core::fail(QStringLiteral("the `url` field was not set on the updater response"));
    if (single->signature.isEmpty())
        return core::fail(
            QStringLiteral("the `signature` field was not set on the updater response"));
    release.single = *single;
    return release;
}

PlatformName currentPlatform()
{
    PlatformName platform;
#if defined(Q_OS_MACOS)
    platform.target = QStringLiteral("darwin");
    platform.bundleType = QStringLiteral("app");
#else
    platform.target = QStringLiteral("linux");
    platform.bundleType = QStringLiteral("bundle");
#endif
    // Downloads are named after the processor as the compiler knows it ("aarch64", not Qt's
    // "arm64").
    const QString arch = QSysInfo::buildCpuArchitecture();
    if (arch == QLatin1String("arm64"))
        platform.arch = QStringLiteral("aarch64");
    else if (arch == QLatin1String("i386"))
        platform.arch = QStringLiteral("i686");
    else if (arch == QLatin1String("arm"))
        platform.arch = QStringLiteral("armv7");
    else
        platform.arch = arch;
    return platform;
}

QStringList platformKeys(const PlatformName& platform)
{
    const QString pair = platform.target + QLatin1Char('-') + platform.arch;
    // The first usable key wins in evaluateRelease, so "linux-x86_64-bundle" is preferred to
    // "linux-x86_64".
    return { pair + QLatin1Char('-') + platform.bundleType, pair };
}

QString expandEndpoint(
    QString endpoint, const QString& currentVersion, const PlatformName& platform)
{
    const QString version = percentEncodeVersion(currentVersion);
    const std::pair<const char*, QString> placeholders[] = {
        { "current_version", version },
        { "target", platform.target },
        { "arch", platform.arch },
        { "bundle_type", platform.bundleType },
    };
    for (const auto& [name, value] : placeholders)
        endpoint.replace(QStringLiteral("%7B%7B%1%7D%7D").arg(QLatin1String(name)), value);
    for (const auto& [name, value] : placeholders)
        endpoint.replace(QStringLiteral("{{%1}}").arg(QLatin1String(name)), value);
    return endpoint;
}

core::Result<std::optional<core::UpdateInfo>> evaluateRelease(
    const Release& release, const QString& currentVersion, const QStringList& keys)
{
    // Unlike the manifest's version, this text gets no "v" stripped, so "v1.2.0" fails here.
    const std::optional<SemVer> current = parseSemVer(currentVersion);
    if (!current)
        return core::fail(QStringLiteral("the running version is not a semantic version"));
    // An empty optional is a success that offers nothing. 1.2.0+5 against 1.2.0+4 ends here too,
    // as they compare equal, and platform entries are not looked at.
    if (compareSemVer(release.semver, *current) <= 0)
        return std::optional<core::UpdateInfo>();

    std::optional<PlatformEntry> chosen;
    if (release.hasPlatforms) {
        for (const QString& key : keys) {
            const auto it = release.platforms.constFind(key);
            // An entry lacking its address or signature is passed over like a missing one, so the
            // next key still gets its turn.
            if (it != release.platforms.constEnd() && !it->url.isEmpty()
                && !it->signature.isEmpty()) {
                chosen = *it;
                break;
            }
        }
        if (!chosen) {
            QStringList quoted;
            for (const QString& key : keys)
                quoted << QLatin1Char('"') + key + QLatin1Char('"');
            return core::fail(QStringLiteral("None of the fallback platforms `[%1]` were found in "
                                             "the response `platforms` object")
                                  .arg(quoted.join(QLatin1String(", "))));
        }
    } else {
        chosen = release.single;
    }
    core::UpdateInfo update;
    update.version = release.version;
    update.currentVersion = currentVersion;
    update.date = release.pubDate;
    update.body = release.notes;
    update.url = chosen->url;
    update.signature = chosen->signature;
    update.rawJson = release.raw;
    return std::optional<core::UpdateInfo>(update);
}

} // namespace verdanix::host
