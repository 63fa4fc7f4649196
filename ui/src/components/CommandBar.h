#pragma once

#include <QLineEdit>
#include <QWidget>

#include <functional>

namespace verdanix::ui {

/// The command input: typed text is displayed in upper case (the placeholder is not) while the
/// value stays as typed.
class CommandInput final : public QLineEdit
{
    Q_OBJECT
public:
    explicit CommandInput(QWidget* parent = nullptr);

signals:
    /// Enter (newPanel false) or Shift+Enter (newPanel true).
    void submitted(bool newPanel);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateCapitalization();
};

/// The command bar along the bottom of the terminal: prompt, input, key hint. Submitting trims
/// the line; an empty line is not sent and the input keeps what it had; otherwise `onSubmit`
/// gets the trimmed line and the new-panel flag and the input is cleared.
class CommandBar final : public QWidget
{
    Q_OBJECT
public:
    using Submit = std::function<void(const QString& line, bool newPanel)>;
    explicit CommandBar(Submit onSubmit, QWidget* parent = nullptr);

    CommandInput* input() const { return m_input; }

private:
    void submit(bool newPanel);

    Submit m_onSubmit;
    CommandInput* m_input;
};

} // namespace verdanix::ui
