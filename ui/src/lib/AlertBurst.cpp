/*
 * Posts the first few alert hits at once and merges the rest. add() picks the route from the
 * recent hit times and the held count, and starts the timer whose timeout runs flush(), which
 * posts the batch and empties it. notifyAlert() feeds one shared instance.
 */
#include "AlertBurst.h"

#include "Clock.h"
#include "notify.h"

#include <QCoreApplication>
#include <QPointer>

namespace verdanix::core {

AlertBurst::AlertBurst(Post post, Timer* timer, QObject* parent)
    : QObject(parent)
    , m_post(std::move(post))
    , m_timer(timer ? timer : new SystemTimer)
{
    m_timer->setParent(this);
    connect(m_timer, &Timer::timeout, this, &AlertBurst::flush);
}

void AlertBurst::add(const QString& symbol, const QString& title, const QString& body)
{
    const qint64 now = nowMs();
    while (!m_recentMs.isEmpty() && m_recentMs.first() <= now - BURST_WINDOW_MS)
        m_recentMs.removeFirst();
    // While a hit is held, later ones join it until flush(). Hits at 0, 100 and 200 ms are posted;
    // one at 300 ms is held.
    const bool quiet = m_held == 0 && m_recentMs.size() < BURST_SINGLES;
    m_recentMs.append(now);
    if (quiet) {
        m_post(title, body);
        return;
    }
    if (++m_held == 1)
        m_heldFirst = { title, body };
    if (!m_heldSymbols.contains(symbol))
        m_heldSymbols.append(symbol);
    // Started by the first hit held only: a steady stream still gets its notification.
    if (!m_timer->isActive())
        m_timer->start(BURST_WINDOW_MS);
}

void AlertBurst::flush()
{
    if (m_held == 0)
        return;
    // A single hit held needs no summary: it goes out as it came.
    const QString title
        = m_held == 1 ? m_heldFirst.first : QStringLiteral("⚡ %1 alerts").arg(m_held);
    const QString body
        = m_held == 1 ? m_heldFirst.second : m_heldSymbols.join(QStringLiteral(", "));
    // Cleared before posting, so a hit added from inside m_post starts a new batch.
    m_held = 0;
    m_heldSymbols.clear();
    m_post(title, body);
}

void notifyAlert(const QString& symbol, const QString& title, const QString& body)
{
    // Becomes null when the application deletes its child, so a later application gets a new one.
    static QPointer<AlertBurst> burst;
    if (!burst) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        burst = new AlertBurst(
            [](const QString& t, const QString& b) { notify(t, b); }, nullptr, app);
    }
    burst->add(symbol, title, body);
}

} // namespace verdanix::core
