// Answers decoded on a worker thread: what arrives, on which thread, and when it never does.
#include "ServiceFixture.h"
#include "testing.h"

#include "lib/analytics.h"
#include "lib/http.h"

#include "lib/records.h"
#include "lib/service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace verdanix;
using core::Bar;

namespace {

// Builds a compact JSON array of bars one minute apart. Prices and volume rise with the index, so
// a lost or swapped bar shows: bar 0 opens at 100 with volume 0, bar 3 at 103 with volume 30. The
// fractions are exact in binary, so they survive the way through text unchanged.
QByteArray barsBody(int count)
{
    QJsonArray bars;
    for (int i = 0; i < count; ++i)
        bars.append(QJsonObject { { "symbol", "BTC-USD" }, { "ts", 1.7e12 + i * 60'000.0 },
            { "open", 100.0 + i }, { "high", 101.5 + i }, { "low", 99.25 + i },
            { "close", 100.5 + i }, { "volume", 10.0 * i }, { "source", "sandbox" } });
    return QJsonDocument(bars).toJson(QJsonDocument::Compact);
}

QList<Bar> readBars(const QJsonValue& v) { return core::json::list(v, core::readBar); }

// Compares the numbers exactly. Both lists come from the same bytes through the same reader, so no
// tolerance is needed.
bool sameBars(const QList<Bar>& a, const QList<Bar>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const Bar& x = a[i];
        const Bar& y = b[i];
        if (x.symbol != y.symbol || x.ts != y.ts || x.open != y.open || x.high != y.high
            || x.low != y.low || x.close != y.close || x.volume != y.volume || x.source != y.source)
            return false;
    }
    return true;
}

} // namespace

TEST(DecodeOffThread, DecodesOnAWorkerAndAnswersOnTheGuiThreadWithTheSameBars)
{
    const QByteArray body = barsBody(5000);
    // The reference is parsed and read on this thread, with the same reader the worker will use.
    const QList<Bar> expected = readBars(*core::parseJsonBody(body));
    QObject context;
    // Written on the worker and read on this thread, hence atomic. The variables below are set by
    // the callback, which is expected on this thread.
    std::atomic<QThread*> readOn { nullptr };
    QThread* doneOn = nullptr;
    bool onlyCopy = false;
    std::optional<core::Result<QList<Bar>>> got;
    core::decodeOffThread<QList<Bar>>(
        &context, body, 200, QStringLiteral("data service"),
        [&readOn](const QJsonValue& v) {
            readOn = QThread::currentThread();
            return readBars(v);
        },
        [&](core::Result<QList<Bar>> r) {
            doneOn = QThread::currentThread();
            // Shared with a copy kept elsewhere, the bars would be copied whole at the first
            // write on this thread.
            onlyCopy = r && r->isDetached();
            // Moved last, because the check above needs the list still in r.
            got = std::move(r);
        });
    // Nothing is handed over within the call itself.
    EXPECT_FALSE(got);
    // The hand-over needs this thread to process events, so the answer can arrive only during the
    // wait.
    ASSERT_TRUE(test::waitFor([&] { return got.has_value(); }));
    EXPECT_NE(readOn.load(), QThread::currentThread());
    EXPECT_EQ(doneOn, QThread::currentThread());
    ASSERT_TRUE(got->has_value());
    EXPECT_TRUE(sameBars(**got, expected));
    EXPECT_TRUE(onlyCopy);
}

TEST(DecodeOffThread, AnUnreadableAnswerFailsWithTheTextOfTheSynchronousCall)
{
    struct Case
    {
        const char* name;
        QByteArray body;
        QString error;
    };
    // The two bodies fail at different stages. The first is cut off and does not parse, so the
    // reader has nothing to read; the second is valid JSON, but 1e300 does not fit a qint64 and
    // the reader rejects it. Both must end in the same callback with an error.
    const Case cases[] = {
        { "no JSON", "[{\"ts\": 1,", core::unreadableAnswer(QStringLiteral("data service"), 200) },
        { "a bad record", "[{\"n\": 1e300}]", QStringLiteral("bad record: \"n\" is out of range") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QObject context;
        std::optional<core::Result<qint64>> got;
        core::decodeOffThread<qint64>(
            &context, c.body, 200, QStringLiteral("data service"),
            [](const QJsonValue& v) {
                return core::json::integer(v.toArray().first().toObject(), QLatin1String("n"));
            },
            [&](core::Result<qint64> r) { got = std::move(r); });
        ASSERT_TRUE(test::waitFor([&] { return got.has_value(); }));
        ASSERT_FALSE(got->has_value());
        EXPECT_EQ(got->error().message, c.error);
    }
}

TEST(DecodeOffThread, AnAnswerWhoseReceiverIsGoneIsNeverHandedOver)
{
    auto context = std::make_unique<QObject>();
    // The first semaphore reports that the reader is running, the second holds it there. Without
    // them the decoding could be over before the receiver is destroyed, and the case in question
    // would not occur.
    QSemaphore started, release;
    bool called = false;
    core::decodeOffThread<QList<Bar>>(
        context.get(), barsBody(10), 200, QStringLiteral("data service"),
        [&](const QJsonValue& v) {
            started.release();
            release.acquire();
            return readBars(v);
        },
        [&](core::Result<QList<Bar>>) { called = true; });
    started.acquire();
    // The receiver goes while the reader is held in the middle of its work; only then may the
    // reader finish.
    context.reset();
    release.release();
    // The worker must be done before the events are processed, or an answer posted later would
    // escape the check. The reader also uses the local semaphores by reference, so it may not
    // outlive this function.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(called);
}

namespace {
class OffThreadCalls : public test::ServiceFixture
{
};
} // namespace

// A chart asks for its studies again as its bars close; the answer covers the whole history.
// While every worker is busy, an answer that has arrived waits for one: the GUI thread never
// parses it.
TEST_F(OffThreadCalls, TheStudiesAnswerIsParsedByAWorkerNotTheGuiThread)
{
    signIn();
    QJsonArray sma;
    // The values run from 100 to 2099, the figure checked at the end.
    for (int i = 0; i < 2000; ++i)
        sma.append(QJsonObject { { "ts", 1.7e12 + i * 60'000.0 }, { "value", 100.0 + i } });
    server.answer(test::CannedResponse { 200,
        QJsonDocument(
            QJsonObject { { "symbol", "BTC-USD" }, { "granularity", 60 }, { "sma", sma },
                { "ema", QJsonArray() }, { "rsi", QJsonArray() }, { "macd", QJsonArray() } })
            .toJson(QJsonDocument::Compact) });

    QThreadPool* pool = QThreadPool::globalInstance();
    // The limit belongs to the pool of the whole process, so the old value is kept for putting
    // back.
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore held, release;
    // Occupies the only worker until released, so a decode given to the pool has to queue behind
    // it.
    pool->start([&] {
        held.release();
        release.acquire();
    });
    // Waits until the job really holds the worker, on which the check below depends.
    held.acquire();

    int repliesFinished = 0;
    // Counts finished replies, since the callback cannot tell that the answer has arrived while
    // the worker is held.
    QObject::connect(&core::networkManager(), &QNetworkAccessManager::finished, &context,
        [&] { ++repliesFinished; });
    std::optional<core::Result<core::TechnicalsReport>> report;
    core::fetchTechnicals(&context, "BTC-USD", 60, [&](auto r) { report = std::move(r); });
    // The whole answer is in and its reply handled; with the one worker held, it is not read.
    ASSERT_TRUE(test::waitFor([&] { return repliesFinished == 1; }));
    // Delivers what is queued for this thread. Had the answer been decoded here, the report would
    // be set by now.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(report.has_value());

    release.release();
    // With the worker free again, the queued decode runs and the report arrives the usual way.
    const auto got = await(report);
    pool->setMaxThreadCount(threads);
    ASSERT_TRUE(got.has_value()) << got.error().message.toStdString();
    ASSERT_EQ(got->sma.size(), 2000);
    EXPECT_EQ(got->sma.last().value, 2099.0);
}
