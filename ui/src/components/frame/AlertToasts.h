#pragma once

#include "dock/ChangeBatcher.h"
#include "lib/GatewayState.h"

#include <QFrame>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace verdanix::ui {

/// One toast: "⚡", the symbol, "<price> ≥|≤ <threshold>". A click dismisses it.
class AlertToast final : public QFrame
{
    Q_OBJECT
public:
    AlertToast(int key, const core::AlertFireItem& item, QWidget* parent = nullptr);
    int key() const { return m_key; }
    /// The price part, "62,784 ≥ 62,000".
    static QString levelText(const core::AlertFireItem& item);

signals:
    void dismissed(int key);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_key;
};

/// The shadow a toast casts: black at 55 %, 4 px down, blurred by a Gaussian of 9 px (an 18 px
/// blur), as an image `SHADOW_EXTENT_PX` larger than `box` on every side; `box` sits at
/// (SHADOW_EXTENT_PX, SHADOW_EXTENT_PX - SHADOW_OFFSET_PX) in it.
QImage toastShadow(QSize box);
inline constexpr int SHADOW_OFFSET_PX = 4;
inline constexpr int SHADOW_EXTENT_PX = 18 + SHADOW_OFFSET_PX;

/// The overlay announcing each firing: newest on top, at most four, each gone after its lifetime
/// or at a click. The firing already first in `alerts` when the overlay is created gets no toast.
/// It sizes itself to its toasts, each as wide as the widest, and keeps to its parent's top-right
/// corner. The toasts' shadows are drawn beneath all of them by a layer of their own, which
/// reaches past the overlay and takes no clicks.
class AlertToasts final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int LIFETIME_MS = 8000;
    static constexpr int MAX_TOASTS = 4;

    explicit AlertToasts(const core::GatewayState& state, QWidget* parent = nullptr);
    ~AlertToasts() override;

    QList<AlertToast*> toasts() const { return m_toasts; }
    friend struct TestAccess;
    /// Keeps the overlay in the top-right corner of its parent.
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void takeNewAlerts();
    void showToast(const core::AlertFireItem& item);
    void remove(int key);

    const core::GatewayState& m_state;
    std::optional<core::AlertFireItem> m_first;
    QList<AlertToast*> m_toasts;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_shadows; // the parent may delete it first
    int m_keys = 0;
    /// Firings of one turn are shown together: a burst places the overlay once, and only the
    /// toasts that stay are made.
    dock::ChangeBatcher* m_batch;
};

} // namespace verdanix::ui
