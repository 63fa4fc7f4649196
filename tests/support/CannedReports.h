#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QStringList>

namespace verdanix::test {

/// One answer of the services as the sandbox gave it to its administrator, whose book holds six
/// positions (crypto, equities, an ETF, an FX pair), whose watchlist has five symbols and who has
/// armed three alert rules, one of them fired. Real lengths of names, figures and lists, so a
/// view shows what it shows in use. Read from tests/fixtures/reports/<name>.json.
inline QByteArray cannedReport(const QString& name)
{
    QFile file(QStringLiteral(VERDANIX_FIXTURES_DIR "/reports/") + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return "null";
    return file.readAll().trimmed();
}

/// Which recorded answer serves the requests starting with each path, most specific last (a
/// route added later wins over an earlier one with a shorter prefix).
inline const QList<QPair<QByteArray, QString>>& cannedRoutes()
{
    static const QList<QPair<QByteArray, QString>> routes {
        { "/v1/describe/", "describe" },
        { "/v1/stats/", "stats" },
        { "/v1/portfolio", "portfolio" },
        { "/v1/positions", "positions" },
        { "/v1/risk", "risk" },
        { "/v1/omon/", "omon" },
        { "/v1/eqs", "eqs" },
        { "/v1/corr", "corr" },
        { "/v1/yieldcurve", "yieldcurve" },
        { "/v1/commodities", "commodities" },
        { "/v1/commodities/curve/", "commodity_curve" },
        { "/v1/eco", "eco" },
        { "/v1/events/", "events" },
        { "/v1/fundamentals/", "fundamentals" },
        { "/v1/admin/users", "admin_users" },
        { "/v1/alerts", "alerts" },
        { "/v1/search", "search" },
        { "/v1/bars/", "bars" },
        { "/v1/technicals/", "technicals" },
    };
    return routes;
}

/// The administrator's feeds, as the roster lists them.
inline QStringList cannedAdminFeeds()
{
    const QJsonArray roster = QJsonDocument::fromJson(cannedReport("admin_users")).array();
    QStringList codes;
    for (const QJsonValue& code : roster.first().toObject().value("entitlements").toArray())
        codes << code.toString();
    return codes;
}

} // namespace verdanix::test
