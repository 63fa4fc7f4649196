/*
 * Lets a file that only its trusted owner can write replace the compiled service addresses. The
 * file's type, owner and mode are checked first, and a failure there discards it whole; after
 * that, faults are judged line by line and cost just the line concerned. Accepted addresses can
 * then be reduced to their distinct origins.
 */
#include "AdminEndpoints.h"

#include "lib/ConnectPolicy.h"

#include <QFile>
#include <QUrl>

#include <algorithm>

#include <sys/stat.h>

namespace verdanix::host {

namespace {
/// Why `value` cannot be the address for `key`; empty when it can.
QString refusal(const QString& value, bool gateway)
{
    // Strict mode makes a malformed address invalid instead of quietly repairing it.
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("not an address");
    if (gateway ? scheme != u"ws" && scheme != u"wss" : scheme != u"http" && scheme != u"https")
        return gateway ? QStringLiteral("only ws:// and wss:// addresses are allowed")
                       : QStringLiteral("only http:// and https:// addresses are allowed");
    // A name and password in the address would travel in every request and show in every log.
    if (!url.userInfo().isEmpty())
        return QStringLiteral("user info is not allowed");
    if (url.hasQuery() || url.hasFragment())
        return QStringLiteral("a query or fragment is not allowed");
    // An empty path, "/" and "/ws" pass; "/ws/" or "/v2/ws" does not.
    if (gateway && !url.path().isEmpty() && url.path() != u"/" && url.path() != u"/ws")
        return QStringLiteral("the gateway's path can only be /ws");
    return {};
}
} // namespace

std::optional<core::Endpoints> readAdminEndpoints(
    const QString& path, const core::Endpoints& compiled, QStringList* warnings, uid_t trustedOwner)
{
    // The caller may pass no list, and the warnings are then dropped.
    const auto warn = [warnings, &path](const QString& text) {
        if (warnings)
            warnings->append(QStringLiteral("%1: %2").arg(path, text));
    };
    const QByteArray native = QFile::encodeName(path);
    struct stat info
    {
    };
    // stat follows symbolic links, so the checks below judge the target and not the link. A path
    // that cannot be examined gives none without a warning.
    if (::stat(native.constData(), &info) != 0)
        return std::nullopt;
    // Whoever can write the file decides where the session's token goes.
    if (!S_ISREG(info.st_mode)) {
        warn(QStringLiteral("ignored: not a regular file"));
        return std::nullopt;
    }
    if (info.st_uid != trustedOwner) {
        warn(QStringLiteral("ignored: not owned by root"));
        return std::nullopt;
    }
    // Mode 0644 passes; 0664 and 0646 are ignored, since group or others could write.
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        warn(QStringLiteral("ignored: writable by others than its owner"));
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        warn(QStringLiteral("ignored: %1").arg(file.errorString()));
        return std::nullopt;
    }

    // Starting from the compiled values means that a key left out or refused needs no further
    // handling.
    core::Endpoints endpoints = compiled;
    const struct
    {
        // Each row ties a key to the member it sets and to the rules for its address. A new key
        // also has to be named in the warning below and, if its origin counts, in originsOf.
        const char* key;
        QString core::Endpoints::*field;
        bool gateway;
    } keys[] = {
        { "data_api", &core::Endpoints::dataApi, false },
        { "analytics_api", &core::Endpoints::analyticsApi, false },
        { "gateway_ws", &core::Endpoints::gatewayWs, true },
    };
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Without an equals sign, left(-1) returns the whole line. The bare word data_api would
        // therefore match a key, which is why the test below looks at `equals` too.
        const QString key = line.left(equals).trimmed();
        const QString value = equals < 0 ? QString() : line.mid(equals + 1).trimmed();
        const auto known = std::find_if(std::begin(keys), std::end(keys),
            [&key](const auto& entry) { return key == QLatin1String(entry.key); });
        if (equals < 0 || known == std::end(keys)) {
            warn(QStringLiteral("line %1: not one of data_api, analytics_api, gateway_ws = address")
                     .arg(lineNumber));
            continue;
        }
        const QString why = refusal(value, known->gateway);
        if (!why.isEmpty()) {
            // The warning is read by whoever sees stderr or the log: no password from the file.
            const QUrl url(value);
            const QString shown = url.isValid() ? url.toDisplayString(QUrl::RemoveUserInfo) : value;
            warn(QStringLiteral("line %1: %2 = %3 refused: %4; using %5")
                     .arg(lineNumber)
                     .arg(key, shown, why, compiled.*(known->field)));
            continue;
        }
        // Stored as written, without normalising. If a key appears twice, the later accepted line
        // replaces the earlier one.
        endpoints.*(known->field) = value;
    }
    return endpoints;
}

QStringList originsOf(const core::Endpoints& endpoints)
{
    QStringList origins;
    for (const QString& address :
        { endpoints.dataApi, endpoints.analyticsApi, endpoints.gatewayWs }) {
        // An address without an origin adds nothing, and services on the same origin share one
        // entry.
        const QString origin = core::ConnectPolicy::originOf(QUrl(address));
        if (!origin.isEmpty() && !origins.contains(origin))
            origins << origin;
    }
    return origins;
}

} // namespace verdanix::host
