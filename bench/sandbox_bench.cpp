// Throughput of the local services on loopback, and the cost of generating history.
//
// The sandbox runs on its own thread with its own event loop; the benchmark thread talks to it
// over a kept-alive TCP connection with blocking reads, so each iteration is one full HTTP
// round trip. BM_Http_Channels (a trivial answer) is the baseline the other HTTP figures are
// read against: the machines are shared, compare ratios within one run.

#include "Instruments.h"
#include "Market.h"
#include "Sandbox.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Times HTTP round trips to a sandbox running in this process and, without HTTP, the market's bar
// generation and ticking. The first HTTP benchmark to run starts the server thread, logs in and
// stores a few positions; later ones reuse all of that but open their own connection. Server and
// markets are given a clock fixed at this instant, so results do not depend on when the benchmark
// runs.
constexpr std::int64_t NOW_MS = 1797345017000; // a Tuesday afternoon, UTC

// The sandbox is created, started and deleted on its own thread, because Qt sockets and timers
// belong to the thread whose event loop serves them.
struct Server
{
    QThread thread;
    QObject* context = nullptr;
    sandbox::Sandbox* box = nullptr;
    quint16 data = 0;
    quint16 analytics = 0;

    Server()
    {
        thread.start();
        // Has no parent, since an object with one cannot be moved to another thread. Calls invoked
        // on it run on the server thread.
        context = new QObject;
        context->moveToThread(&thread);
        // Blocks until the lambda has finished, so both ports are set when the constructor
        // returns. Calling this from the server thread itself would deadlock.
        QMetaObject::invokeMethod(
            context,
            [this] {
                sandbox::SandboxOptions o;
                // Port 0 lets the system choose a free port, which is why the real numbers are
                // read back after start.
                o.dataPort = 0;
                o.analyticsPort = 0;
                o.dbPath = QStringLiteral(":memory:");
                box = new sandbox::Sandbox(o, [] { return NOW_MS; });
                QString error;
                if (!box->start(&error))
                    qFatal("sandbox: %s", qPrintable(error));
                data = box->dataPort();
                analytics = box->analyticsPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~Server()
    {
        // Must come before quit: once the event loop has stopped, nothing would run the lambda and
        // this call would wait forever.
        QMetaObject::invokeMethod(
            context,
            [this] {
                delete box;
                delete context;
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

// Started on first use, so a run filtered to the market benchmarks never starts a server.
Server& server()
{
    static Server s;
    return s;
}

/// One kept-alive HTTP/1.1 connection with blocking I/O.
class Client
{
public:
    explicit Client(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        if (!m_socket.waitForConnected(5000))
            qFatal("cannot connect");
    }
    /// Sends one request and returns the status; the body lands in lastBody.
    int call(const QByteArray& method, const QByteArray& path, const QByteArray& token = {},
        const QByteArray& body = {})
    {
        QByteArray req = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!token.isEmpty())
            req += "Authorization: Bearer " + token + "\r\n";
        if (!body.isEmpty())
            req += "Content-Type: application/json\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n";
        req += "\r\n" + body;
        m_socket.write(req);
        m_socket.flush();
        QByteArray in;
        qsizetype split = -1, length = -1;
        // Collects reads until the headers and the whole body are in. With the blank line at
        // offset 120 and a length of 50, it stops once 174 bytes have arrived. The answer must
        // carry a Content-Length.
        while (true) {
            if (!m_socket.waitForReadyRead(30000))
                qFatal("no answer for %s", path.constData());
            in += m_socket.readAll();
            if (split < 0) {
                split = in.indexOf("\r\n\r\n");
                if (split < 0)
                    continue;
                // Header names are case-insensitive, so the search runs on a lowercase copy.
                const QByteArray head = in.left(split).toLower();
                const qsizetype at = head.indexOf("content-length:");
                const qsizetype end = head.indexOf('\r', at);
                // 15 is the length of "content-length:". When it is the last header no carriage
                // return follows, and -1 takes the rest.
                length = head.mid(at + 15, end < 0 ? -1 : end - at - 15).trimmed().toLongLong();
            }
            if (in.size() - split - 4 >= length)
                break;
        }
        lastBody = in.mid(split + 4, length);
        // The status code follows the nine characters of "HTTP/1.1 ".
        return in.mid(9, 3).toInt();
    }
    QByteArray lastBody;

private:
    QTcpSocket m_socket;
};

QByteArray token()
{
    // Runs once per process, outside any timed loop. The positions give the portfolio and risk
    // reports something to compute.
    static QByteArray t = [] {
        Client c(server().data);
        c.call("POST", "/v1/auth/login", {}, R"({"username":"admin","password":"verdanix"})");
        const QByteArray tok
            = QJsonDocument::fromJson(c.lastBody).object().value("token").toString().toLatin1();
        for (const char* p :
            { R"(/v1/positions/AAPL)", R"(/v1/positions/BTC-USD)", R"(/v1/positions/MSFT)" })
            c.call("PUT", p, tok, R"({"qty":10,"avg_cost":100})");
        return tok;
    }();
    return t;
}

void httpLoop(benchmark::State& state, quint16 port, const QByteArray& path)
{
    const QByteArray tok = token();
    Client client(port);
    // Checks the path and also warms it up: work the server does only on a first request, such as
    // generating history, stays out of the timing.
    if (client.call("GET", path, tok) != 200) {
        state.SkipWithError("request failed");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        client.call("GET", path, tok);
        // Counts bodies only, so the byte rate leaves out the headers.
        bytes += std::size_t(client.lastBody.size());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(std::int64_t(bytes));
}

void BM_Http_Channels(benchmark::State& state) { httpLoop(state, server().data, "/v1/channels"); }
// Real time is needed because the work happens on the server thread, while this thread's CPU time
// mostly misses it.
BENCHMARK(BM_Http_Channels)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Http_Bars(benchmark::State& state)
{
    const QByteArray path = "/v1/bars/AAPL?granularity=" + QByteArray::number(state.range(0));
    httpLoop(state, server().data, path);
}
// 86400: five years of daily bars (the 1Y chart trims from these); 60: two days of minute bars.
BENCHMARK(BM_Http_Bars)
    ->Arg(60)
    ->Arg(900)
    ->Arg(3600)
    ->Arg(21600)
    ->Arg(86400)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The flag picks the port, as the two services listen separately.
void BM_Http_Report(benchmark::State& state, const char* path, bool analytics)
{
    httpLoop(state, analytics ? server().analytics : server().data, path);
}
BENCHMARK_CAPTURE(BM_Http_Report, stats, "/v1/stats/AAPL", true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Http_Report, technicals_1h, "/v1/technicals/AAPL?granularity=3600", true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Http_Report, portfolio, "/v1/portfolio", true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Http_Report, risk, "/v1/risk", true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Http_Report, omon, "/v1/omon/AAPL", true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Http_Report, eqs, "/v1/eqs", true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Http_Report, corr, "/v1/corr", true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Http_Report, yieldcurve, "/v1/yieldcurve", false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Http_Report, commodities, "/v1/commodities", false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// Generating history from nothing: the first request for a symbol and bar size pays this once.
void BM_GenerateBars(benchmark::State& state)
{
    const sandbox::Instruments instruments(NOW_MS);
    const sandbox::Instrument& inst = *instruments.find("AAPL");
    std::size_t bars = 0;
    for (auto _ : state) {
        // A new market for each iteration, so no bars generated earlier can be reused.
        sandbox::Market market(instruments, 42, [] { return NOW_MS; });
        bars += market.bars(inst, state.range(0)).size();
    }
    // Makes the item rate bars per second, comparable across bar sizes that yield different
    // counts.
    state.SetItemsProcessed(std::int64_t(bars));
}
BENCHMARK(BM_GenerateBars)
    ->Arg(60)
    ->Arg(900)
    ->Arg(3600)
    ->Arg(21600)
    ->Arg(86400)
    ->Unit(benchmark::kMillisecond);

/// One live tick of every instrument (what the gateway will stream each interval).
void BM_TickAll(benchmark::State& state)
{
    const sandbox::Instruments instruments(NOW_MS);
    sandbox::Market market(instruments, 42, [] { return NOW_MS; });
    std::int64_t now = NOW_MS;
    for (auto _ : state) {
        // Moves time on by 250 ms per tick. Only the argument advances; the market's own clock
        // stays at NOW_MS.
        now += 250;
        benchmark::DoNotOptimize(market.tick(now));
    }
    // One iteration ticks the whole list, so the rate is in instruments per second.
    state.SetItemsProcessed(state.iterations() * instruments.all().size());
}
BENCHMARK(BM_TickAll)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so anything left is a mistyped option and ends
    // the run before a server starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
