#pragma once

#include "lib/CommandHistory.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>

namespace verdanix::ui {

class CommandCompleter;

/// The command input: typed text is displayed in upper case (the placeholder is not) while the
/// value stays as typed. Completion gets the keys it asks for first: Tab on a line with text
/// completes it; Tab on a blank line, and Shift+Tab always, move the focus on.
class CommandInput final : public QLineEdit
{
    Q_OBJECT
public:
    explicit CommandInput(QWidget* parent = nullptr);

    CommandCompleter* completer() const { return m_completer; }

signals:
    /// Enter (newPanel false) or Shift+Enter (newPanel true).
    void submitted(bool newPanel);
    /// Up (`older`) or Down, with no completion open.
    void recallRequested(bool older);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateCapitalization();

    CommandCompleter* m_completer;
};

/// The command bar along the bottom of the terminal: prompt, input, key hint. Submitting trims
/// the line; an empty line is not sent and the input keeps what it had; otherwise `onSubmit`
/// gets the trimmed line and the new-panel flag, the line joins the history and the input is
/// cleared. Up and Down walk the history; Tab asks for completion.
class CommandBar final : public QWidget
{
    Q_OBJECT
public:
    using Submit = std::function<void(const QString& line, bool newPanel)>;
    explicit CommandBar(Submit onSubmit, QWidget* parent = nullptr);

    CommandInput* input() const { return m_input; }
    CommandCompleter* completer() const { return m_input->completer(); }

    /// Submits `line` as if it had been typed and sent with Enter (`newPanel` false) or
    /// Shift+Enter; what the input holds stays.
    void submitLine(const QString& line, bool newPanel);

    /// Takes the history kept in `path` (in memory only when empty) and loads it.
    void openHistory(const QString& path);
    const core::CommandHistory& history() const { return m_history; }

private:
    void submit(bool newPanel);
    void recall(bool older);

    Submit m_onSubmit;
    CommandInput* m_input;
    core::CommandHistory m_history;
    core::HistoryRecall m_recall;
};

} // namespace verdanix::ui
