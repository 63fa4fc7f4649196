#pragma once

#include "lib/GatewayState.h"

#include <QWidget>

class QFontMetrics;
class QLabel;
class QPushButton;

namespace verdanix::ui {

/// Entitlement codes without their leading "md.", joined by " · "; "no feeds" when empty.
QString topBarFeeds(const QStringList& entitlements);

/// The feeds text as it fits `widthPx` in `metrics`: whole when it fits, otherwise the leading
/// feeds that fit followed by " · …", or "…" alone; never a feed cut in the middle.
QString elideFeeds(const QString& feeds, const QFontMetrics& metrics, int widthPx);

/// "● LIVE" while connected and accepted, "○ CONNECTING" otherwise.
QString topBarStatus(bool connected, bool authed);

/// Brand, tagline, user chip, feeds, online count, connection status and LOGOUT.
class TopBar final : public QWidget
{
    Q_OBJECT
public:
    explicit TopBar(const core::GatewayState& state, QWidget* parent = nullptr);

    QLabel* userChip() const { return m_user; }
    /// The feeds as shown, elided to the room they have; the whole list is in its tooltip.
    QLabel* feeds() const { return m_feeds; }
    friend struct TestAccess;
    QLabel* status() const { return m_status; }

signals:
    /// The user pressed LOGOUT.
    void logoutRequested();

private:
    void refresh();

    const core::GatewayState& m_state;
    QLabel* m_user;
    QLabel* m_feeds;
    QLabel* m_online;
    QLabel* m_status;
    QPushButton* m_logout;
};

} // namespace verdanix::ui
