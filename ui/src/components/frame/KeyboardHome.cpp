#include "KeyboardHome.h"

#include "Workspace.h"
#include "dock/DockWindow.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace verdanix::ui {

namespace {
/// A field that takes typed text itself.
bool takesText(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
        return !edit->isReadOnly();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
        return !edit->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

/// A key that types a character: no Ctrl, Alt or Meta (those are shortcuts), and a printable text.
bool typesCharacter(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods != Qt::NoModifier)
        return false;
    const QString text = key->text();
    return !text.isEmpty()
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); });
}
} // namespace

KeyboardHome::KeyboardHome(QWidget* terminal, QWidget* home)
    : QObject(terminal)
    , m_terminal(terminal)
    , m_home(home)
{
    qApp->installEventFilter(this);
}

KeyboardHome::~KeyboardHome() { qApp->removeEventFilter(this); }

bool KeyboardHome::inTerminal(const QWidget* widget) const
{
    const QWidget* window = widget->window();
    return window == m_terminal->window() || qobject_cast<const dock::DockWindow*>(window);
}

bool KeyboardHome::inPanel(const QWidget* widget) const
{
    if (qobject_cast<const dock::DockWindow*>(widget->window()))
        return true;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == m_home || w == m_terminal)
            return false;
        if (w->objectName() == QLatin1String("MainArea"))
            return false; // the right column: monitor, chat and log are not panels
        if (qobject_cast<const Workspace*>(w))
            return true;
    }
    return false;
}

bool KeyboardHome::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* receiver = static_cast<QWidget*>(watched);
    // Every widget up the chain sees the event too; decide once, for the widget it was sent to.
    if (QApplication::focusWidget() && receiver != QApplication::focusWidget())
        return false;
    if (QApplication::focusWidget() == nullptr && receiver != receiver->window())
        return false;
    if (receiver == m_home || !m_terminal->isVisible() || !inTerminal(receiver)
        || QApplication::activePopupWidget() || QWidget::keyboardGrabber())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        // Enter acts on a focused button as Space does; outside a dialog Qt leaves it unused.
        if (auto* button = qobject_cast<QAbstractButton*>(receiver);
            button && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        if (!inPanel(receiver))
            return false;
        // A widget with a use for Esc right now (a chart dropping its drawing tool) claims it the
        // way widgets claim keys from shortcuts.
        QKeyEvent claim(QEvent::ShortcutOverride, key->key(), key->modifiers());
        claim.ignore();
        QCoreApplication::sendEvent(receiver, &claim);
        if (claim.isAccepted())
            return false;
        m_home->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    if (takesText(receiver) || !typesCharacter(key))
        return false;
    if (key->key() == Qt::Key_Space && qobject_cast<QAbstractButton*>(receiver))
        return false; // Space presses the focused button
    m_home->setFocus(Qt::ShortcutFocusReason);
    QCoreApplication::sendEvent(m_home, key);
    return true;
}

} // namespace verdanix::ui
