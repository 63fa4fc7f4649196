#pragma once

#include "reports.h"
#include "service.h"

class QObject;

namespace verdanix::core {

// The analytics service client: eight GET operations over one routine, with the session's bearer
// header. A failure carries the body's non-empty "detail", else the numeric status alone.

void fetchDescribe(QObject* context, const QString& symbol, Callback<Description> done);
void fetchStats(QObject* context, const QString& symbol, Callback<StatReport> done);
void fetchPortfolio(QObject* context, Callback<PortfolioReport> done);
void fetchRisk(QObject* context, Callback<RiskReport> done);
/// `expirySecs` in epoch seconds; 0 (or none) asks for the nearest expiry.
void fetchOmon(
    QObject* context, const QString& symbol, qint64 expirySecs, Callback<OmonReport> done);
void fetchEqs(QObject* context, Callback<EqsReport> done);
void fetchTechnicals(
    QObject* context, const QString& symbol, int granularitySecs, Callback<TechnicalsReport> done);
void fetchCorr(QObject* context, Callback<CorrReport> done);

} // namespace verdanix::core
