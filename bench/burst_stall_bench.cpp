// GUI stall under bursts from a misbehaving gateway: a terminal with its views takes each burst
// a socket read at a time, while a 5 ms timer on the GUI thread records the longest it was kept
// waiting. Prints one row per burst: the longest stall, the time until the burst was taken in,
// and the resident memory after it and once the allocator had a quiet second to return pages.
// Built unchanged against older trees, so one run of each gives the figures before and after.

#include "components/frame/Terminal.h"
#include "lib/ConnectPolicy.h"
#include "lib/GatewaySocket.h"
#include "lib/gateway.h"

#include "verdanix/v1/gateway.pb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

using namespace verdanix;

namespace {
/// Never opens; frames are handed to the client directly. No `override` on purpose: the same
/// file builds against trees whose socket interface is smaller.
class SilentSocket final : public core::GatewaySocket
{
public:
    void open(const QUrl&) override { }
    void sendBinary(const QByteArray&) override { }
    void close() override { }
    void abort() { }
    void ping() { }
    bool isOpen() const override { return false; }
};

QByteArray bytes(const verdanix::v1::ServerMessage& m)
{
    const std::string s = m.SerializeAsString();
    return QByteArray(s.data(), qsizetype(s.size()));
}

QByteArray chat(const std::string& channel, int bodyChars, qint64 ts)
{
    verdanix::v1::ServerMessage m;
    auto* c = m.mutable_chat();
    c->set_channel(channel);
    c->set_sender("bob");
    c->set_body(std::string(size_t(bodyChars), 'x'));
    c->set_ts(ts);
    return bytes(m);
}

double rssMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> f = statm.readAll().split(' ');
    return f.value(1).toDouble() * 4096 / (1024 * 1024);
}

struct Burst
{
    const char* name;
    int frames;
    int perRead; // frames a socket read hands over
    std::function<QByteArray(int)> make;
};

void run(const Burst& b)
{
    core::Gateway gateway(
        core::AuthState { "t", "alice", "Alice", { "md.BTC-USD" }, std::nullopt, 4e12 }, [] {},
        new SilentSocket);
    ui::Terminal terminal(gateway);
    terminal.resize(1280, 800);
    terminal.show();
    QApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last - 5);
        last = now;
    });
    tick.start();
    last = clock.elapsed();

    QEventLoop loop;
    int sent = 0;
    qint64 doneAt = 0;
    std::function<void()> read = [&] {
        for (int i = 0; i < b.perRead && sent < b.frames; ++i, ++sent)
            gateway.handleFrame(b.make(sent));
        if (sent < b.frames) {
            QTimer::singleShot(0, read);
            return;
        }
        doneAt = clock.elapsed();
        // The views' work of the last turn, and a paint, before the burst counts as taken in.
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
    };
    QTimer::singleShot(0, read);
    loop.exec();
    const double rssAfter = rssMb();
    QEventLoop quiet;
    QTimer::singleShot(1500, &quiet, &QEventLoop::quit);
    quiet.exec();
    std::printf("%-40s %10lld %10lld %10.0f %10.0f\n", b.name, (long long)worst, (long long)doneAt,
        rssAfter, rssMb());
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    core::setConnectPolicy(core::ConnectPolicy(QStringList {}));
    const std::vector<Burst> bursts = {
        { "1,000 chat lines of 2 KB", 1000, 20,
            [](int i) { return chat("general", 2000, 1'000'000 + i); } },
        { "1,000 chat lines of 100 bytes", 1000, 20,
            [](int i) { return chat("general", 100, 2'000'000 + i); } },
        { "chat: 40 senders x 5/s x 2,000 chars, 10 s", 2000, 40,
            [](int i) { return chat("general", 2000, 3'000'000 + i); } },
        { "300 headlines of 900 KB", 300, 5,
            [](int i) {
                verdanix::v1::ServerMessage m;
                auto* n = m.mutable_news();
                n->set_id("n" + std::to_string(i));
                n->set_headline(std::string(900 << 10, 'h'));
                n->set_ts(i);
                return bytes(m);
            } },
        { "20,000 alert firings", 20000, 200,
            [](int i) {
                verdanix::v1::ServerMessage m;
                auto* a = m.mutable_alert();
                a->set_rule_id(i);
                a->set_symbol("BTC-USD");
                a->set_op("above");
                a->set_threshold(1);
                a->set_price(2);
                a->set_ts(i);
                return bytes(m);
            } },
        { "2,000 new channels", 2000, 50,
            [](int i) { return chat("c" + std::to_string(i), 10, 4'000'000 + i); } },
        { "presence of 10,000 users", 20, 1,
            [](int i) {
                verdanix::v1::ServerMessage m;
                auto* p = m.mutable_presence();
                p->set_online(10000);
                for (int u = 0; u < 10000; ++u)
                    p->add_users("u" + std::to_string(i) + "-" + std::to_string(u));
                return bytes(m);
            } },
        { "2,000 entitlement pushes", 2000, 50,
            [](int i) {
                verdanix::v1::ServerMessage m;
                m.mutable_entitlements()->add_entitlements("md.S" + std::to_string(i));
                return bytes(m);
            } },
    };
    std::printf(
        "%-40s %10s %10s %10s %10s\n", "burst", "stall ms", "taken ms", "RSS MB", "RSS +1.5s");
    for (const Burst& b : bursts) {
        if (argc > 1 && !QString::fromLatin1(b.name).contains(QString::fromLatin1(argv[1])))
            continue;
        run(b);
    }
    return 0;
}
