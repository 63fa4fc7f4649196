#pragma once

#include <QWidget>

namespace verdanix::ui {

/// The root view: the login screen without a session, the terminal with one.
class App final : public QWidget
{
    Q_OBJECT
public:
    explicit App(QWidget* parent = nullptr);

    /// True while the login screen is shown (no valid stored session).
    bool showsLogin() const { return m_showsLogin; }

private:
    bool m_showsLogin = true;
};

} // namespace verdanix::ui
