#pragma once

#include "lib/GatewayState.h"

#include <QFrame>
#include <QList>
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

/// The overlay announcing each firing: newest on top, at most four, each gone after its lifetime
/// or at a click. The firing already first in `alerts` when the overlay is created gets no toast.
/// It sizes itself to its toasts, each at its natural size, and keeps to its parent's top-right
/// corner.
class AlertToasts final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int LIFETIME_MS = 8000;
    static constexpr int MAX_TOASTS = 4;

    explicit AlertToasts(const core::GatewayState& state, QWidget* parent = nullptr);

    QList<AlertToast*> toasts() const { return m_toasts; }
    /// Keeps the overlay in the top-right corner of its parent.
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onAlerts();
    void remove(int key);

    const core::GatewayState& m_state;
    std::optional<core::AlertFireItem> m_first;
    QList<AlertToast*> m_toasts;
    QVBoxLayout* m_column;
    int m_keys = 0;
};

} // namespace verdanix::ui
