#include "CommandBar.h"

#include "components/frame/CommandCompleter.h"
#include "components/panel/ViewStyle.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

namespace verdanix::ui {

namespace {

// The prompt's glyph stands at the input's size, bold, so it reads as part of the line.
constexpr FontRole PROMPT { .px = style::INPUT.px, .weight = QFont::Bold };

} // namespace

CommandInput::CommandInput(QWidget* parent)
    : QLineEdit(parent)
    , m_completer(new CommandCompleter(this))
{
    theme::setPlaceholder(this, QStringLiteral("e.g.  BTC USD GP   then ⏎ — ⇧⏎ opens a new panel"));
    applyFont(this, style::INPUT);
    setAccessibleName(QStringLiteral("command"));
    connect(this, &QLineEdit::textChanged, this, &CommandInput::updateCapitalization);
    // Nothing completes or corrects while the user types: a plain line edit does neither, and
    // completion comes only when asked for.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
}

void CommandInput::updateCapitalization()
{
    // The placeholder is drawn with the widget's font, so upper case applies only once there
    // is text to show.
    theme::setUpperCase(this, !text().isEmpty());
}

bool CommandInput::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (m_completer->wantsKey(key)) {
            event->accept();
            return true;
        }
    }
    // Tab would move the focus on before keyPressEvent sees it; here it asks for completion.
    // On a blank line there is nothing to complete, and Tab moves on like anywhere else.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool leaves = !m_completer->isOpen() && text().trimmed().isEmpty();
        if (key->key() == Qt::Key_Tab && !leaves && m_completer->handleKey(key)) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CommandInput::keyPressEvent(QKeyEvent* event)
{
    if (m_completer->handleKey(event)) {
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
        emit recallRequested(event->key() == Qt::Key_Up);
        event->accept();
        return;
    }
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
    layout->setContentsMargins(style::WIDE_ROW);
    layout->setSpacing(8);
    auto* prompt = new QLabel(QStringLiteral(">"), this);
    prompt->setObjectName(QStringLiteral("prompt"));
    applyFont(prompt, PROMPT);
    auto* hint = new QLabel(QStringLiteral("GO ⏎ · NEW ⇧⏎"), this);
    hint->setObjectName(QStringLiteral("hint"));
    applyFont(hint, style::SPACED);
    layout->addWidget(prompt);
    layout->addWidget(m_input, 1);
    layout->addWidget(hint);
    connect(m_input, &CommandInput::submitted, this, &CommandBar::submit);
    connect(m_input, &CommandInput::recallRequested, this, &CommandBar::recall);
    completer()->setAnchor(this);
    setFocusProxy(m_input);
}

void CommandBar::openHistory(const QString& path)
{
    m_history = core::CommandHistory(path);
    m_history.load();
    m_recall.reset();
}

void CommandBar::recall(bool older)
{
    const std::optional<QString> line = older ? m_recall.older(m_history.lines(), m_input->text())
                                              : m_recall.newer(m_history.lines());
    if (line)
        m_input->setText(*line);
}

void CommandBar::submitLine(const QString& typed, bool newPanel)
{
    const QString line = typed.trimmed();
    if (line.isEmpty())
        return;
    m_history.add(line);
    m_recall.reset();
    if (m_onSubmit)
        m_onSubmit(line, newPanel);
}

void CommandBar::submit(bool newPanel)
{
    const QString line = m_input->text().trimmed();
    if (line.isEmpty())
        return;
    m_input->clear();
    m_history.add(line);
    m_recall.reset();
    if (m_onSubmit)
        m_onSubmit(line, newPanel);
}

} // namespace verdanix::ui
