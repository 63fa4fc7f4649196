#pragma once

#include "Timer.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <utility>

namespace verdanix::core {

/// Turns alert hits into desktop notifications without a flood: a hit is posted at once while
/// fewer than BURST_SINGLES hits came in the last BURST_WINDOW_MS; beyond that hits are held and,
/// BURST_WINDOW_MS after the first one held, posted as one notification "⚡ N alerts" whose body
/// lists their symbols (each once, in the order they hit); a single hit held goes out as it is. So
/// a burst costs at most BURST_SINGLES pop-ups and then one per window. Times come from the
/// injectable clock; the wait runs on `timer`. GUI thread only.
class AlertBurst final : public QObject
{
    Q_OBJECT
public:
    static constexpr int BURST_SINGLES = 3;
    static constexpr int BURST_WINDOW_MS = 2000;

    using Post = std::function<void(const QString& title, const QString& body)>;

    /// Takes `timer` (a system timer when none is given).
    explicit AlertBurst(Post post, Timer* timer = nullptr, QObject* parent = nullptr);

    /// One alert hit on `symbol`, with the notification it would have on its own.
    void add(const QString& symbol, const QString& title, const QString& body);

private:
    void flush();

    Post m_post;
    Timer* m_timer;
    QList<qint64> m_recentMs; ///< when the hits of the last window came
    QStringList m_heldSymbols;
    std::pair<QString, QString> m_heldFirst; ///< title and body of the first hit held
    int m_held = 0;
};

/// Posts an alert hit through the process's one AlertBurst and notify().
void notifyAlert(const QString& symbol, const QString& title, const QString& body);

} // namespace verdanix::core
