// Answers of the data, analytics and reference services: a body parsed as the clients parse it,
// then handed to every reader those clients apply to an answer, and to the failure texts built
// from an error answer's body.

#include "lib/auth.h"
#include "lib/http.h"
#include "lib/json.h"
#include "lib/records.h"
#include "lib/refdata.h"
#include "lib/reports.h"
#include "lib/service.h"

#include <cstdio>
#include <cstdlib>

using namespace verdanix::core;

namespace {

/// Runs one reader as sendCall does: a bad record is a refusal, anything else escaping is a fault.
template <typename Read> void readWith(const QJsonValue& value, Read read)
{
    try {
        (void)read(value);
    } catch (const json::BadRecord& bad) {
        if (bad.message.isEmpty()) {
            std::fprintf(stderr, "a bad record without a message\n");
            std::abort();
        }
    }
}

template <typename Read> auto listOf(Read read)
{
    return [read](const QJsonValue& v) { return json::list(v, read); };
}

template <typename Read> auto objectOf(Read read)
{
    return [read](const QJsonValue& v) { return read(v.toObject()); };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));

    for (const FailureRule rule :
        { FailureRule::NounStatus, FailureRule::DetailOrNounStatus, FailureRule::DetailOrStatus }) {
        const QString message
            = failureMessage(rule, QStringLiteral("bars"), HttpResponse { 503, body });
        if (message.isEmpty()) {
            std::fprintf(stderr, "an empty failure text\n");
            std::abort();
        }
    }

    const Result<QJsonValue> parsed = parseJsonBody(body);
    if (!parsed)
        return 0;
    const QJsonValue& v = *parsed;

    // The data service.
    readWith(v, listOf(readBar));
    readWith(v, listOf(readSearchResult));
    readWith(v, listOf(readChatMessage));
    readWith(v, listOf(readUserInfo));
    readWith(v, listOf(readPosition));
    readWith(v, listOf(readAlertRule));
    readWith(v, listOf(readAdminUser));
    readWith(v, listOf(readNewsItem));
    readWith(v, [](const QJsonValue& value) { return json::strList(value); });
    readWith(v, objectOf(authFromResponse));
    // The reference data.
    readWith(v, objectOf(readYieldCurve));
    readWith(v, objectOf(readCommodityBoard));
    readWith(v, objectOf(readCommodityCurve));
    readWith(v, objectOf(readEcoReport));
    readWith(v, objectOf(readEventsReport));
    readWith(v, objectOf(readFaReport));
    // The analytics service.
    readWith(v, objectOf(readDescription));
    readWith(v, objectOf(readStatReport));
    readWith(v, objectOf(readPortfolioReport));
    readWith(v, objectOf(readRiskReport));
    readWith(v, objectOf(readOmonReport));
    readWith(v, objectOf(readEqsReport));
    readWith(v, objectOf(readCorrReport));
    readWith(v, objectOf(readTechnicalsReport));
    return 0;
}
