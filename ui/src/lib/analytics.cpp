/*
 * Turns each analytics query into a GET path plus a reader and hands both to the service layer.
 * The fetch functions choose the path and the reader; getCall adds the base address, failure rule
 * and service name, and get or getOffThread adapts a reader of JSON objects to the JSON value that
 * the layer delivers. The two helpers differ just in the send routine, so a query changes threads
 * by switching from one to the other. Nothing is kept between calls.
 */
#include "analytics.h"

#include "Endpoints.h"

#include <QJsonObject>

namespace verdanix::core {

namespace {
// The initialiser is positional, so its order must follow ServiceCall's members. No body is sent,
// and the noun stays empty because this failure rule words an error without one.
ServiceCall getCall(QByteArray path)
{
    return ServiceCall { endpoints().analyticsApi, "GET", std::move(path), std::nullopt, QString(),
        FailureRule::DetailOrStatus, QStringLiteral("analytics service") };
}

// toObject() gives an empty object for a value of another kind, so `read` still runs on a null or
// array answer and finds no keys there.
template <typename T, typename Read>
void get(QObject* context, QByteArray path, Read read, Callback<T> done)
{
    sendCall<T>(
        context, getCall(std::move(path)),
        [read](const QJsonValue& v) { return read(v.toObject()); }, std::move(done));
}

/// get() for answers that grow with a chart's history: decoded off the GUI thread.
template <typename T, typename Read>
void getOffThread(QObject* context, QByteArray path, Read read, Callback<T> done)
{
    sendCallOffThread<T>(
        context, getCall(std::move(path)),
        [read](const QJsonValue& v) { return read(v.toObject()); }, std::move(done));
}
} // namespace

void fetchDescribe(QObject* context, const QString& symbol, Callback<Description> done)
{
    get<Description>(
        context, "/v1/describe/" + encodeComponent(symbol), readDescription, std::move(done));
}

void fetchStats(QObject* context, const QString& symbol, Callback<StatReport> done)
{
    get<StatReport>(
        context, "/v1/stats/" + encodeComponent(symbol), readStatReport, std::move(done));
}

void fetchPortfolio(QObject* context, Callback<PortfolioReport> done)
{
    get<PortfolioReport>(context, "/v1/portfolio", readPortfolioReport, std::move(done));
}

void fetchRisk(QObject* context, Callback<RiskReport> done)
{
    get<RiskReport>(context, "/v1/risk", readRiskReport, std::move(done));
}

void fetchOmon(
    QObject* context, const QString& symbol, qint64 expirySecs, Callback<OmonReport> done)
{
    QByteArray path = "/v1/omon/" + encodeComponent(symbol);
    // With 1750000000 the path ends in "?expiry=1750000000"; with 0 the parameter is left out
    // altogether, not sent as zero.
    if (expirySecs != 0)
        path += "?expiry=" + QByteArray::number(expirySecs);
    get<OmonReport>(context, std::move(path), readOmonReport, std::move(done));
}

void fetchEqs(QObject* context, Callback<EqsReport> done)
{
    get<EqsReport>(context, "/v1/eqs", readEqsReport, std::move(done));
}

void fetchTechnicals(
    QObject* context, const QString& symbol, int granularitySecs, Callback<TechnicalsReport> done)
{
    // Four series over the chart's whole history, asked for again as each bar closes: parsed in
    // place, the answer held the GUI thread for about 20 ms once a minute.
    getOffThread<TechnicalsReport>(context,
        "/v1/technicals/" + encodeComponent(symbol)
            + "?granularity=" + QByteArray::number(granularitySecs),
        readTechnicalsReport, std::move(done));
}

void fetchCorr(QObject* context, Callback<CorrReport> done)
{
    get<CorrReport>(context, "/v1/corr", readCorrReport, std::move(done));
}

} // namespace verdanix::core
