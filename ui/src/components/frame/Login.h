#pragma once

#include "lib/auth.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace verdanix::ui {

/// The sign-in and registration screen. `onAuth` runs once with the new (already stored)
/// session after a successful login or registration.
class Login final : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { SignIn, Register };

    /// The hint naming the sample accounts of the data service the build talks to.
    static QString hintText();

    explicit Login(std::function<void(const core::AuthState&)> onAuth, QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    bool busy() const { return m_busy; }
    friend struct TestAccess;
    QPushButton* modeSwitch() const { return m_switch; }
    QLabel* subtitle() const { return m_subtitle; }

    void submit();
    void switchMode();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void setBusy(bool busy);

    std::function<void(const core::AuthState&)> m_onAuth;
    Mode m_mode = Mode::SignIn;
    bool m_busy = false;
    QString m_errorText;
    QLabel* m_subtitle;
    QWidget* m_displayRow;
    QLineEdit* m_username;
    QLineEdit* m_display;
    QLineEdit* m_password;
    QLabel* m_error;
    QPushButton* m_submit;
    QPushButton* m_switch;
};

} // namespace verdanix::ui
