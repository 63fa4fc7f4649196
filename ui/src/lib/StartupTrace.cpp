/*
 * Prints a line to stderr when a start-up stage is first reached, with the wall time since launch
 * and the CPU time used. The environment is read once, on the first call to trace(), and later
 * marks count from the same origin. A stage is marked directly through startupMark(), or by an
 * EventMark that waits on an object's events and then calls it.
 */
#include "StartupTrace.h"

#include <QByteArray>
#include <QObject>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace verdanix::core {

namespace {
struct Trace
{
    bool on = false;
    qint64 originNs = 0;
    std::vector<const char*> reached;
};

qint64 nowNs()
{
    // The wall clock, because the origin may be an epoch reading taken by another process.
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

Trace& trace()
{
    static Trace t = [] {
        Trace made;
        const QByteArray value = qgetenv("VERDANIX_STARTUP_TRACE");
        made.on = !value.isEmpty();
        bool numeric = false;
        const qint64 launched = value.toLongLong(&numeric);
        // "yes" or "0" turns tracing on but gives no launch time, so counting starts here.
        made.originNs = numeric && launched > 0 ? launched : nowNs();
        return made;
    }();
    return t;
}

class EventMark final : public QObject
{
public:
    EventMark(QObject* target, QEvent::Type type, const char* stage, std::function<bool()> ready)
        : QObject(target)
        , m_type(type)
        , m_stage(stage)
        , m_ready(std::move(ready))
    {
        target->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A matching event that comes before ready() holds is passed over, and the filter stays
        // for the next.
        if (event->type() == m_type && (!m_ready || m_ready())) {
            startupMark(m_stage);
            watched->removeEventFilter(this);
            // Deferred, because this object's own eventFilter() is still running.
            deleteLater();
        }
        return false;
    }

private:
    QEvent::Type m_type;
    const char* m_stage;
    std::function<bool()> m_ready;
};
} // namespace

bool startupTraceOn() { return trace().on; }

void startupMark(const char* stage)
{
    Trace& t = trace();
    if (!t.on)
        return;
    // Compared by text, as equal names may have different addresses. Only the pointer is kept, so
    // a stage name must outlive all later marks.
    for (const char* seen : t.reached) {
        if (std::strcmp(seen, stage) == 0)
            return;
    }
    t.reached.push_back(stage);
    timespec cpu {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::fprintf(stderr, "startup %s %.1f %.1f\n", stage, double(nowNs() - t.originNs) / 1e6,
        double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6);
    std::fflush(stderr);
}

void startupMarkOnEvent(
    QObject* target, QEvent::Type type, const char* stage, std::function<bool()> ready)
{
    if (target && startupTraceOn())
        new EventMark(target, type, stage, std::move(ready));
}

} // namespace verdanix::core
