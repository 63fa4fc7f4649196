/*
 * Turns the command line and one environment variable into a SandboxOptions value, or into a
 * message for the caller. Values are checked one after another and the first bad one ends parsing,
 * so the error text describes a single problem. Numeric defaults are given to the parser as text
 * and pass through the same checks as typed values.
 */
#include "SandboxOptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>

namespace sandbox {

// Only computes the path and creates nothing. With a data location of /home/u/.local/share the
// result is /home/u/.local/share/verdanix/sandbox.db; the same path is built from the home folder
// when Qt reports no location.
QString SandboxOptions::defaultDbPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/verdanix/sandbox.db");
}

std::optional<SandboxOptions> parseOptions(
    const QStringList& arguments, const QProcessEnvironment& env, QString* error)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Local stand-in for the Verdanix services"));
    p.addHelpOption();
    const QCommandLineOption data(
        "data-port", "Data service port (0 = any free port).", "port", "6900");
    const QCommandLineOption analytics("analytics-port", "Analytics service port.", "port", "6901");
    const QCommandLineOption gateway("gateway-port", "Gateway port.", "port", "8080");
    const QCommandLineOption db("db", "SQLite file, or :memory:.", "path");
    const QCommandLineOption seed("seed", "Seed of the market simulation.", "n", "42");
    const QCommandLineOption tick(
        "tick-ms", "Period of the live market ticks in milliseconds.", "ms", "250");
    const QCommandLineOption password(
        "sample-password", "Password of the sample accounts.", "text");
    const QCommandLineOption registrations(
        "registrations-per-minute", "Accounts one address may register per minute.", "count", "5");
    const QCommandLineOption chatter("chatter-ms",
        "Sample users say a line this often, in general and crypto by turns (0: never).", "ms",
        "0");
    p.addOptions({ data, analytics, gateway, db, seed, tick, password, registrations, chatter });
    // Unlike process(), parse() does not exit or print on an error, so the caller decides what to
    // do with the text.
    if (!p.parse(arguments)) {
        *error = p.errorText();
        return std::nullopt;
    }
    // Since parse() does not act on the help option, it is handled here: the help text travels in
    // error with an empty result, just like a failure.
    if (p.isSet("help")) {
        *error = p.helpText();
        return std::nullopt;
    }
    if (!p.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument: %1").arg(p.positionalArguments().first());
        return std::nullopt;
    }
    SandboxOptions o;
    // The range is checked before narrowing: 65536 cast to quint16 would become 0, which asks for
    // any free port.
    auto port = [&](const QCommandLineOption& opt, quint16* out) {
        bool ok = false;
        const uint v = p.value(opt).toUInt(&ok);
        if (!ok || v > 65535) {
            *error = QStringLiteral("--%1: not a port number: %2")
                         .arg(opt.names().first(), p.value(opt));
            return false;
        }
        *out = quint16(v);
        return true;
    };
    // Short-circuiting stops at the first bad port, so a later one cannot overwrite its message.
    if (!port(data, &o.dataPort) || !port(analytics, &o.analyticsPort)
        || !port(gateway, &o.gatewayPort))
        return std::nullopt;
    bool ok = false;
    o.seed = p.value(seed).toULongLong(&ok);
    if (!ok) {
        *error = QStringLiteral("--seed: not a non-negative integer: %1").arg(p.value(seed));
        return std::nullopt;
    }
    o.tickMs = p.value(tick).toInt(&ok);
    if (!ok || o.tickMs < 10 || o.tickMs > 60000) {
        *error = QStringLiteral("--tick-ms: not a period from 10 to 60000: %1").arg(p.value(tick));
        return std::nullopt;
    }
    o.registrationsPerMinute = p.value(registrations).toInt(&ok);
    if (!ok || o.registrationsPerMinute < 1) {
        *error = QStringLiteral("--registrations-per-minute: not a positive count: %1")
                     .arg(p.value(registrations));
        return std::nullopt;
    }
    // Zero is accepted here, unlike for the registration count, because it turns the chatter off.
    o.gateway.chatterEveryMs = p.value(chatter).toInt(&ok);
    if (!ok || o.gateway.chatterEveryMs < 0) {
        *error = QStringLiteral("--chatter-ms: not a period in milliseconds: %1")
                     .arg(p.value(chatter));
        return std::nullopt;
    }
    // Testing isSet rather than the value means that an explicit empty --db is refused below
    // instead of silently becoming the default path.
    o.dbPath = p.isSet(db) ? p.value(db) : SandboxOptions::defaultDbPath();
    if (o.dbPath.isEmpty()) {
        *error = QStringLiteral("--db: empty path");
        return std::nullopt;
    }
    // The first source that is set wins, even if its value is empty: an empty --sample-password
    // does not fall back to the environment but fails the check below.
    if (p.isSet(password))
        o.samplePassword = p.value(password);
    else if (env.contains("VERDANIX_SANDBOX_PASSWORD"))
        o.samplePassword = env.value("VERDANIX_SANDBOX_PASSWORD");
    if (o.samplePassword.isEmpty()) {
        *error = QStringLiteral("the sample password must not be empty");
        return std::nullopt;
    }
    return o;
}

} // namespace sandbox
