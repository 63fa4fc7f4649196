/*
 * Carries a typed line from the keyboard to the owner's callback. CommandInput turns Return or
 * Enter into its submitted signal, with Shift as the new-panel flag, and CommandBar reads the line
 * from the input, trims it and passes it on.
 */
#include "CommandBar.h"

#include "theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

namespace verdanix::ui {

CommandInput::CommandInput(QWidget* parent)
    : QLineEdit(parent)
{
    theme::setPlaceholder(this, QStringLiteral("e.g.  BTC USD GP   then ⏎ — ⇧⏎ opens a new panel"));
    theme::setFont(this, 14);
    connect(this, &QLineEdit::textChanged, this, &CommandInput::updateCapitalization);
    // No completion, no spell checking: a plain line edit has neither.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
}

void CommandInput::updateCapitalization()
{
    // The placeholder is drawn with the widget's font, so upper case applies only once there
    // is text to show.
    theme::setUpperCase(this, !text().isEmpty());
}

void CommandInput::keyPressEvent(QKeyEvent* event)
{
    // Key_Enter is the one on the keypad. Neither key reaches QLineEdit, so returnPressed is not
    // emitted for them; listen to submitted instead.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit submitted(event->modifiers().testFlag(Qt::ShiftModifier));
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

CommandBar::CommandBar(Submit onSubmit, QWidget* parent)
    : QWidget(parent)
    , m_onSubmit(std::move(onSubmit))
    , m_input(new CommandInput(this))
{
    setObjectName(QStringLiteral("CommandBar"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    auto* prompt = new QLabel(QStringLiteral(">"), this);
    prompt->setObjectName(QStringLiteral("prompt"));
    theme::setFont(prompt, 14, QFont::Bold);
    auto* hint = new QLabel(QStringLiteral("GO ⏎ · NEW ⇧⏎"), this);
    hint->setObjectName(QStringLiteral("hint"));
    theme::setFont(hint, 11, QFont::Normal, 1);
    layout->addWidget(prompt);
    layout->addWidget(m_input, 1);
    layout->addWidget(hint);
    connect(m_input, &CommandInput::submitted, this, &CommandBar::submit);
    // Giving the bar focus puts the cursor in the input.
    setFocusProxy(m_input);
}

void CommandBar::submit(bool newPanel)
{
    const QString line = m_input->text().trimmed();
    if (line.isEmpty())
        return;
    // `line` is a copy, so it survives the clearing. The clearing also fires textChanged, which
    // takes the upper case off again for the placeholder.
    m_input->clear();
    if (m_onSubmit)
        m_onSubmit(line, newPanel);
}

} // namespace verdanix::ui
