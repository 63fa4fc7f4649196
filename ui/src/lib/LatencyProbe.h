#pragma once

#include <QFile>
#include <QObject>
#include <QTimer>

#include <array>

namespace verdanix::core {

/// How late the fires of a periodic timer were, the timer rescheduling as Qt's precise timers do:
/// the next fire is due one period after the one just due, or one period after now when that is
/// already past. A stall of D ms on the timer's thread thus makes one fire late by up to D ms.
/// Keeps a histogram (0.1 ms bins up to 1 s) and the exact maximum.
class LatencyLog
{
public:
    explicit LatencyLog(qint64 periodUs);

    /// Notes a fire at @p nowUs (a steady clock); its lateness in µs, 0 for the first fire.
    qint64 noteFire(qint64 nowUs);

    struct Summary
    {
        qint64 fires = 0;
        qint64 p50Us = 0; ///< to the 0.1 ms bin below
        qint64 p99Us = 0;
        qint64 maxUs = 0;
        qint64 overFrameCount = 0; ///< fires late by more than a 60 Hz frame (16.7 ms)
    };
    Summary summary() const;

    static constexpr qint64 FRAME_US = 16'667;

private:
    static constexpr qint64 BIN_US = 100;
    static constexpr int BINS = 10'000;
    qint64 percentile(double fraction) const;

    qint64 m_periodUs;
    qint64 m_dueUs = -1;
    Summary m_summary;
    std::array<qint64, BINS + 1> m_bins {}; ///< the last bin holds everything from 1 s
};

/// A 5 ms precise timer on the thread that creates it (the GUI thread), for measuring how long
/// that thread is kept from its event loop. Appends to @p path "start <epoch ms>" when started,
/// one line per fire late by more than @p thresholdUs, "late <epoch ms> <lateness ms>", and at
/// the end (application quit, or destruction) one
/// "summary fires <n> p50 <ms> p99 <ms> max <ms> over16.7 <n>" line.
/// Read by scripts/latency-run.
class LatencyProbe final : public QObject
{
    Q_OBJECT
public:
    static constexpr int PERIOD_MS = 5;
    static constexpr qint64 THRESHOLD_US = 5'000;

    LatencyProbe(const QString& path, qint64 thresholdUs = THRESHOLD_US, QObject* parent = nullptr);
    ~LatencyProbe() override;

    /// Whether the file could be opened for appending.
    bool isOpen() const { return m_file.isOpen(); }
    /// Starts the timer.
    void start();
    /// One fire of the timer, at the clock's current time.
    void onFire();
    /// Stops the timer and writes the summary; later calls do nothing.
    void finish();
    LatencyLog::Summary summary() const { return m_log.summary(); }

    /// Starts a probe writing to VERDANIX_LATENCY_PROBE's file when that is set, owned by
    /// @p parent, VERDANIX_LATENCY_PROBE_AFTER_S seconds later when that is set; none otherwise.
    static LatencyProbe* fromEnvironment(QObject* parent);

private:
    void write(const QByteArray& line);

    QFile m_file;
    QTimer m_timer;
    LatencyLog m_log;
    qint64 m_thresholdUs;
    bool m_finished = false;
};

} // namespace verdanix::core
