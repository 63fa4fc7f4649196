/*
 * Measures how long the GUI thread is kept from its event loop by how late a 5 ms precise timer
 * fires. Each fire goes through onFire() to LatencyLog::noteFire(), which updates the counts and a
 * histogram; fires above the threshold are also written to the file as they happen. start() sets
 * the timer going, and finish() ends the run with percentiles worked out from the histogram.
 */
#include "LatencyProbe.h"

#include "Clock.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace verdanix::core {

namespace {
QByteArray ms(qint64 us) { return QByteArray::number(double(us) / 1000.0, 'f', 1); }
} // namespace

LatencyLog::LatencyLog(qint64 periodUs)
    : m_periodUs(periodUs)
{ }

qint64 LatencyLog::noteFire(qint64 nowUs)
{
    // The first fire has nothing to be late against, so it sets the schedule and counts as 0.
    if (m_dueUs < 0)
        m_dueUs = nowUs;
    const qint64 lateUs = std::max<qint64>(0, nowUs - m_dueUs);
    // A fire at most one period late leaves the schedule as it was; a longer stall starts a new
    // one, so it is counted once. With a 5000 µs period, due at 10000 and fired at 22000: 12000
    // late, 15000 is already past, next due 27000.
    m_dueUs += m_periodUs;
    if (m_dueUs < nowUs)
        m_dueUs = nowUs + m_periodUs;
    ++m_summary.fires;
    ++m_bins[std::min<qint64>(lateUs / BIN_US, BINS)];
    m_summary.maxUs = std::max(m_summary.maxUs, lateUs);
    if (lateUs > FRAME_US)
        ++m_summary.overFrameCount;
    return lateUs;
}

qint64 LatencyLog::percentile(double fraction) const
{
    // Rank of the wanted fire, counted from 1: 0.99 of 250 fires gives 248. The result is the
    // lower edge of that fire's bin, so 1234 µs reads as 1200.
    const qint64 rank = std::max<qint64>(1, qint64(std::ceil(fraction * double(m_summary.fires))));
    qint64 seen = 0;
    for (int bin = 0; bin <= BINS; ++bin) {
        seen += m_bins[bin];
        if (seen >= rank)
            return std::min(qint64(bin) * BIN_US, m_summary.maxUs);
    }
    return m_summary.maxUs;
}

LatencyLog::Summary LatencyLog::summary() const
{
    Summary s = m_summary;
    if (s.fires > 0) {
        s.p50Us = percentile(0.50);
        s.p99Us = percentile(0.99);
    }
    return s;
}

LatencyProbe::LatencyProbe(const QString& path, qint64 thresholdUs, QObject* parent)
    : QObject(parent)
    , m_file(path)
    , m_log(qint64(PERIOD_MS) * 1000)
    , m_thresholdUs(thresholdUs)
{
    m_file.open(QIODevice::WriteOnly | QIODevice::Append);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(PERIOD_MS);
    connect(&m_timer, &QTimer::timeout, this, &LatencyProbe::onFire);
    if (QCoreApplication::instance())
        connect(qApp, &QCoreApplication::aboutToQuit, this, &LatencyProbe::finish);
}

LatencyProbe::~LatencyProbe() { finish(); }

void LatencyProbe::start()
{
    write("start " + QByteArray::number(nowMs()) + '\n');
    m_timer.start();
}

void LatencyProbe::onFire()
{
    const qint64 lateUs = m_log.noteFire(steadyNowUs());
    if (lateUs > m_thresholdUs)
        write("late " + QByteArray::number(nowMs()) + ' ' + ms(lateUs) + '\n');
}

void LatencyProbe::finish()
{
    // Quit and destruction both lead here; the flag keeps the summary to one line.
    if (m_finished)
        return;
    m_finished = true;
    m_timer.stop();
    const LatencyLog::Summary s = m_log.summary();
    write("summary fires " + QByteArray::number(s.fires) + " p50 " + ms(s.p50Us) + " p99 "
        + ms(s.p99Us) + " max " + ms(s.maxUs) + " over16.7 " + QByteArray::number(s.overFrameCount)
        + '\n');
}

void LatencyProbe::write(const QByteArray& line)
{
    if (!m_file.isOpen())
        return;
    m_file.write(line);
    // Flushed at once: a run cut short still leaves every late fire seen so far.
    m_file.flush();
}

LatencyProbe* LatencyProbe::fromEnvironment(QObject* parent)
{
    const QString path = qEnvironmentVariable("VERDANIX_LATENCY_PROBE");
    if (path.isEmpty())
        return nullptr;
    auto* probe = new LatencyProbe(path, THRESHOLD_US, parent);
    if (!probe->isOpen()) {
        qWarning("latency probe: cannot write %s", qPrintable(path));
        // The destructor runs finish(), but write() skips a file that is not open.
        delete probe;
        return nullptr;
    }
    // Start-up and the opening of a workspace can be left out of the measurement.
    const int afterSecs = qEnvironmentVariableIntValue("VERDANIX_LATENCY_PROBE_AFTER_S");
    if (afterSecs > 0)
        QTimer::singleShot(afterSecs * 1000, probe, &LatencyProbe::start);
    else
        probe->start();
    return probe;
}

} // namespace verdanix::core
