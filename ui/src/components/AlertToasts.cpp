/*
 * Turns each new entry at the head of the state's alert list into a small clickable toast stacked
 * over the parent widget. A change of the list leads to onAlerts(), which compares the head with
 * the remembered one, builds a toast under a fresh key, trims the stack and starts a timer. A
 * click and the timer both end in remove() with that key. The toast list and the column layout
 * hold the same toasts in the same order, so a change must touch both, then activate the layout
 * and call place().
 */
#include "AlertToasts.h"

#include "lib/Timer.h"
#include "lib/format.h"
#include "theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace verdanix::ui {

QString AlertToast::levelText(const core::AlertFireItem& item)
{
    // Every op other than "above" is shown as ≤.
    const QString glyph = item.op == QLatin1String("above") ? QStringLiteral("≥") : QStringLiteral("≤");
    return core::fmtPx(item.price) + QLatin1Char(' ') + glyph + QLatin1Char(' ') + core::fmtPx(item.threshold);
}

AlertToast::AlertToast(int key, const core::AlertFireItem& item, QWidget* parent)
    : QFrame(parent)
    , m_key(key)
{
    setObjectName(QStringLiteral("AlertToast"));
    setToolTip(QStringLiteral("dismiss"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* bolt = new QLabel(QStringLiteral("⚡"), this);
    bolt->setProperty("role", QStringLiteral("sym"));
    auto* symbol = theme::plainLabel(item.symbol, this);
    symbol->setProperty("role", QStringLiteral("sym"));
    auto* level = theme::plainLabel(levelText(item), this);
    theme::setFont(bolt, 12);
    theme::setFont(symbol, 12, QFont::Bold, 1);
    theme::setFont(level, 12);
    row->addWidget(bolt);
    row->addWidget(symbol);
    row->addWidget(level);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(18);
    shadow->setColor(theme::SHADOW);
    setGraphicsEffect(shadow);
}

void AlertToast::mousePressEvent(QMouseEvent*)
{
    emit dismissed(m_key);
}

AlertToasts::AlertToasts(const core::GatewayState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_column(new QVBoxLayout(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    // The overlay is no window, so only a fixed-size constraint makes the layout resize it to
    // fit its toasts whenever they come and go.
    m_column->setSizeConstraint(QLayout::SetFixedSize);
    // Without this the first change signal would announce a firing that was already there. An
    // empty list leaves m_first unset, so the next firing does get its toast.
    if (!state.alerts().isEmpty())
        m_first = state.alerts().first();
    connect(&state, &core::GatewayState::alertsChanged, this, &AlertToasts::onAlerts);
    if (parent)
        parent->installEventFilter(this);
    place();
    raise();
}

bool AlertToasts::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void AlertToasts::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void AlertToasts::place()
{
    // The x position depends on the overlay's current width: a parent 1000 wide and an overlay 200
    // wide give 788, which leaves 12 pixels at the right.
    if (QWidget* parent = parentWidget())
        move(parent->width() - width() - 12, 44);
    setVisible(!m_toasts.isEmpty());
    raise();
}

void AlertToasts::onAlerts()
{
    // m_first is kept when the list empties, so the same firing coming back to the head is not
    // announced twice.
    if (m_state.alerts().isEmpty())
        return;
    const core::AlertFireItem& first = m_state.alerts().first();
    if (m_first && *m_first == first)
        return;
    m_first = first;
    // Keys are not reused while the overlay lives, so a late timer cannot remove a newer toast.
    const int key = ++m_keys;
    auto* toast = new AlertToast(key, first, this);
    connect(toast, &AlertToast::dismissed, this, &AlertToasts::remove);
    m_toasts.prepend(toast);
    m_column->insertWidget(0, toast);
    // A layout counts only widgets that are shown; one added to a visible overlay would be
    // shown only at the next turn, after the overlay was sized without it.
    toast->show();
    while (m_toasts.size() > MAX_TOASTS) {
        AlertToast* oldest = m_toasts.takeLast();
        m_column->removeWidget(oldest);
        oldest->hide();
        oldest->deleteLater();
    }
    // Parented to the overlay: the timers go with it.
    auto* lifetime = new core::SystemTimer(this);
    // The key is captured, not the toast pointer: the toast may be gone already through a click or
    // the trimming above, and remove() then finds no match.
    connect(lifetime, &core::Timer::timeout, this, [this, lifetime, key] {
        lifetime->deleteLater();
        remove(key);
    });
    lifetime->start(LIFETIME_MS);
    // Activating now gives the overlay its new size before place() reads its width.
    m_column->activate();
    place();
}

void AlertToasts::remove(int key)
{
    for (qsizetype i = 0; i < m_toasts.size(); ++i) {
        if (m_toasts[i]->key() == key) {
            AlertToast* toast = m_toasts.takeAt(i);
            m_column->removeWidget(toast);
            toast->hide();
            // The call may come from inside this toast's own mouse handler, so it must not be
            // deleted at once.
            toast->deleteLater();
            break;
        }
    }
    m_column->activate();
    place();
}

} // namespace verdanix::ui
