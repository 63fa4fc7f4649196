// The whole terminal under a tick storm: twenty panels open (GP ×2, COMP and one of every other
// function), the gateway replaying 20,000 quote frames a second over 500 symbols for 60 s.
// Reports the GUI event loop's latency as the drift of a 5 ms timer (p50/p99/max), RSS over
// time, and whether every frame reached the fold. Exits 1 when a bar is missed:
//   p99 drift <= 16 ms, RSS after the first 10 s grows by no more than 2 MB, no frame lost.
//
//   storm_bench [--seconds N] [--rate FRAMES_PER_S] [--symbols N]
//
// The replaying socket stands in for the gateway (authentication, acknowledgements of the
// panels' commands, the quote stream); the data services are refused, so panels that load
// records show their failure line while the charts draw the live ticks.

#include "components/frame/Terminal.h"
#include "lib/ConnectPolicy.h"
#include "lib/GatewaySocket.h"
#include "lib/gateway.h"
#include "theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include <unistd.h>

using namespace verdanix;

namespace {

double rssMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1
        ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
        : 0;
}

QByteArray serialize(const verdanix::v1::ServerMessage& m)
{
    const std::string s = m.SerializeAsString();
    return QByteArray(s.data(), qsizetype(s.size()));
}

/// The gateway's side of the connection: answers the sign-in and every command as the real
/// gateway would, and once started replays quotes at a fixed rate. Frames go out in the batches a
/// socket read would hand over: every frame due since the last turn of the event loop.
class ReplaySocket final : public core::GatewaySocket
{
public:
    ReplaySocket(int symbols, int rate)
        : m_rate(rate)
    {
        for (int i = 0; i < symbols; ++i) {
            m_symbols.push_back(i < 20 ? panelSymbol(i) : "SYM" + std::to_string(i) + "-USD");
            m_prices.push_back(10.0 + i * 1.7);
        }
        m_lastPrice.assign(size_t(symbols), 0);
        m_pump.setTimerType(Qt::PreciseTimer);
        m_pump.setInterval(1);
        QObject::connect(&m_pump, &QTimer::timeout, this, &ReplaySocket::pump);
    }

    static std::string panelSymbol(int i)
    {
        static const char* names[] = { "AAPL", "MSFT", "BTC-USD", "ETH-USD", "NVDA", "AMZN",
            "GOOGL", "META", "TSLA", "SOL-USD", "JPM", "XOM", "SPY", "QQQ", "EURUSD", "GBPUSD",
            "GLD", "CL", "NG", "HG" };
        return names[i];
    }

    void open(const QUrl&) override
    {
        m_open = true;
        QTimer::singleShot(0, this, [this] { emit opened(); });
    }
    void sendBinary(const QByteArray& frame) override
    {
        verdanix::v1::ClientMessage m;
        if (!m.ParseFromArray(frame.constData(), int(frame.size())))
            return;
        verdanix::v1::ServerMessage reply;
        if (m.has_auth()) {
            auto* a = reply.mutable_auth_result();
            a->set_ok(true);
            a->set_user("Alice");
            for (int i = 0; i < 20; ++i)
                a->add_entitlements("md." + panelSymbol(i));
        } else if (m.has_command()) {
            // "SYMBOL FN" or "FN": the reply opens the function on the symbol.
            const QStringList words
                = QString::fromStdString(m.command().line()).split(QLatin1Char(' '));
            auto* ack = reply.mutable_ack();
            ack->set_command(m.command().line());
            ack->set_ok(true);
            ack->set_message("ok");
            ack->set_function(words.last().toStdString());
            if (words.size() > 1)
                ack->set_symbol(words.first().toStdString());
        } else {
            return;
        }
        const QByteArray bytes = serialize(reply);
        QTimer::singleShot(0, this, [this, bytes] { emit binaryReceived(bytes); });
    }
    void close() override { m_open = false; }
    void abort() override { m_open = false; }
    void ping() override { emit pongReceived(); }
    bool isOpen() const override { return m_open; }

    void start()
    {
        m_clock.start();
        m_pump.start();
    }
    void stop() { m_pump.stop(); }

    qint64 sent() const { return m_sent; }
    size_t symbols() const { return m_symbols.size(); }
    const std::string& symbol(size_t i) const { return m_symbols[i]; }
    double lastPrice(size_t i) const { return m_lastPrice[i]; }

private:
    void pump()
    {
        const qint64 due = m_clock.nsecsElapsed() * m_rate / 1'000'000'000;
        std::uniform_int_distribution<size_t> pick(0, m_symbols.size() - 1);
        std::normal_distribution<double> step(0, 0.0005);
        verdanix::v1::ServerMessage m;
        auto* q = m.mutable_quote();
        while (m_sent < due) {
            const size_t s = pick(m_rng);
            m_prices[s] *= 1.0 + step(m_rng);
            q->set_symbol(m_symbols[s]);
            q->set_price(m_prices[s]);
            q->set_bid(m_prices[s] * 0.9999);
            q->set_ask(m_prices[s] * 1.0001);
            q->set_ts(1'765'800'000'000 + m_sent);
            q->set_source("sim");
            m_lastPrice[s] = m_prices[s];
            ++m_sent;
            emit binaryReceived(serialize(m));
        }
    }

    qint64 m_rate;
    std::vector<std::string> m_symbols;
    std::vector<double> m_prices;
    std::vector<double> m_lastPrice;
    std::mt19937 m_rng { 5 };
    QTimer m_pump;
    QElapsedTimer m_clock;
    qint64 m_sent = 0;
    bool m_open = false;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setStyleSheet(ui::theme::styleSheet());
    QCommandLineParser parser;
    parser.addOption({ "seconds", "Length of the storm.", "s", "60" });
    parser.addOption({ "rate", "Quote frames per second.", "n", "20000" });
    parser.addOption({ "symbols", "Symbols the quotes spread over.", "n", "500" });
    parser.addHelpOption();
    parser.process(app);
    const int seconds = std::max(11, parser.value("seconds").toInt());
    const int rate = std::max(1, parser.value("rate").toInt());
    const int symbols = std::max(20, parser.value("symbols").toInt());

    // The data services are refused at once: nothing here waits on a network.
    core::setConnectPolicy(core::ConnectPolicy(QStringList {}));
    auto* socket = new ReplaySocket(symbols, rate);
    core::Gateway gateway(
        core::AuthState { "t", "alice", "Alice", {}, std::nullopt, 4e12 }, [] {}, socket);
    ui::Terminal terminal(gateway);
    terminal.resize(1600, 1000);
    terminal.show();
    qint64 folded = 0;
    QObject::connect(
        &gateway.state(), &core::GatewayState::quoteChanged, &terminal, [&folded] { ++folded; });

    const auto settle = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    settle(300);
    // Twenty panels: GP twice, COMP and one of every other function, each in a new panel.
    const QStringList commands { "AAPL GP", "BTC-USD GP", "MSFT COMP", "AAPL DES", "AAPL STAT",
        "AAPL FA", "AAPL EVTS", "AAPL OMON", "CMDTY", "EQS", "CORR", "RISK", "PORT", "YC", "ECO",
        "N", "SECF", "W", "ALRT", "ADMN" };
    for (const QString& line : commands) {
        gateway.command(line, true);
        settle(30);
    }
    settle(500);
    std::fprintf(stdout, "storm: %d frames/s over %d symbols for %d s, %lld panels asked for\n",
        rate, symbols, seconds, qlonglong(commands.size()));

    // The probe: a 5 ms timer whose lateness is the event loop's latency.
    std::vector<double> drift;
    drift.reserve(size_t(seconds) * 200);
    QElapsedTimer since;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    qint64 last = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = since.nsecsElapsed();
        drift.push_back(std::max(0.0, double(now - last) / 1e6 - 5.0));
        last = now;
    });
    std::vector<double> rss;
    QTimer sampler;
    sampler.setInterval(1000);
    QObject::connect(&sampler, &QTimer::timeout, [&] { rss.push_back(rssMb()); });

    since.start();
    socket->start();
    probe.start();
    sampler.start();
    QTimer::singleShot(seconds * 1000, &app, [&] {
        socket->stop();
        probe.stop();
        sampler.stop();
        app.quit();
    });
    app.exec();
    // Whatever was sent is folded by the time the socket's signal returns; let queued work end.
    settle(200);

    // Every sent frame moved its symbol's price, so each one is a change, and each symbol ends
    // on the last price sent for it.
    qint64 wrong = 0;
    for (size_t i = 0; i < socket->symbols(); ++i) {
        const core::Quote* q = gateway.state().quote(QString::fromStdString(socket->symbol(i)));
        if (socket->lastPrice(i) != 0 && (!q || q->price != socket->lastPrice(i)))
            ++wrong;
    }
    const double p50 = percentile(drift, 0.50);
    const double p99 = percentile(drift, 0.99);
    const double worst = drift.empty() ? 0 : *std::max_element(drift.begin(), drift.end());
    const double rssAt10 = rss.size() > 10 ? rss[9] : 0;
    const double rssMax = rss.size() > 10 ? *std::max_element(rss.begin() + 10, rss.end()) : 0;
    std::fprintf(stdout, "frames: sent %lld, folded %lld, symbols off their last price %lld\n",
        qlonglong(socket->sent()), qlonglong(folded), qlonglong(wrong));
    std::fprintf(stdout, "5 ms timer drift: p50 %.2f ms, p99 %.2f ms, max %.2f ms over %zu fires\n",
        p50, p99, worst, drift.size());
    std::fprintf(stdout, "RSS MB by second:");
    for (size_t i = 0; i < rss.size(); ++i)
        std::fprintf(stdout, "%s%.1f", i ? " " : " ", rss[i]);
    std::fprintf(stdout, "\nRSS at 10 s %.1f MB, highest after %.1f MB (growth %.1f MB)\n", rssAt10,
        rssMax, rssMax - rssAt10);
    const bool ok
        = p99 <= 16.0 && rssMax - rssAt10 <= 2.0 && folded == socket->sent() && wrong == 0;
    std::fprintf(stdout, "%s\n", ok ? "PASS" : "FAIL");
    terminal.tearDown();
    return ok ? 0 : 1;
}
