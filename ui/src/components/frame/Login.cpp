/*
 * Builds the sign-in card and sends its login and registration requests. What the card shows
 * follows from m_mode, m_busy and m_errorText: other methods change these members and render()
 * carries them over to the widgets. submit() marks the card busy, passes the fields to core::login
 * or core::registerUser, and handles the result in one shared callback. Success ends in m_onAuth,
 * while failure puts the message on the card and makes it usable again.
 */
#include "Login.h"

#include "components/panel/ViewStyle.h"
#include "lib/StartupTrace.h"
#include "theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace verdanix::ui {

namespace {

// The sign-in card stands alone in the window, so it has more air and a larger brand than a view.
constexpr QMargins CARD { 26, 28, 26, 28 };
constexpr FontRole BRAND { .px = 18, .weight = QFont::Bold, .letterSpacingPx = 6 };
constexpr FontRole SUBMIT { .px = 12, .weight = QFont::Bold, .letterSpacingPx = 1 };

} // namespace

namespace {
// Adding the field to the layout makes it a child of the row, so hiding the row hides caption and
// field together; render() relies on this for the display name.
QWidget* fieldRow(const QString& label, QLineEdit* field, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(style::FLUSH);
    layout->setSpacing(4);
    auto* caption = new QLabel(label, row);
    // A screen reader names the field by its caption.
    caption->setBuddy(field);
    caption->setProperty("role", QStringLiteral("field-label"));
    applyFont(caption, style::LABEL);
    applyFont(field, style::VALUE);
    layout->addWidget(caption);
    layout->addWidget(field);
    return row;
}
} // namespace

QString Login::hintText()
{
    // QStringLiteral accepts only a string literal, so the build has to define the macro as a
    // quoted string.
    return QStringLiteral("sample accounts: alice (BTC, ETH) · bob (BTC) · password %1")
        .arg(QStringLiteral(VERDANIX_SAMPLE_PASSWORD));
}

Login::Login(std::function<void(const core::AuthState&)> onAuth, QWidget* parent)
    : QWidget(parent)
    , m_onAuth(std::move(onAuth))
{
    setObjectName(QStringLiteral("Login"));
    // A QWidget subclass doesn't paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);

    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("LoginForm"));
    form->setAttribute(Qt::WA_StyledBackground);
    form->setFixedWidth(320);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(CARD);
    column->setSpacing(10);

    auto* brand = new QLabel(QStringLiteral("VERDANIX"), form);
    brand->setObjectName(QStringLiteral("brand"));
    brand->setAlignment(Qt::AlignCenter);
    applyFont(brand, BRAND);
    m_subtitle = new QLabel(form);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    applyFont(m_subtitle, style::HINT);

    m_username = new QLineEdit(form);
    m_display = new QLineEdit(form);
    theme::setPlaceholder(m_display, QStringLiteral("(optional)"));
    m_password = new QLineEdit(form);
    m_password->setEchoMode(QLineEdit::Password);
    // Enter in any of the fields submits the form. The hints ask on-screen keyboards not to
    // predict or capitalise, which would alter names and passwords.
    for (QLineEdit* field : { m_username, m_display, m_password }) {
        field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        connect(field, &QLineEdit::returnPressed, this, &Login::submit);
    }
    QWidget* usernameRow = fieldRow(QStringLiteral("USERNAME"), m_username, form);
    m_displayRow = fieldRow(QStringLiteral("DISPLAY NAME"), m_display, form);
    QWidget* passwordRow = fieldRow(QStringLiteral("PASSWORD"), m_password, form);

    m_error = theme::plainLabel(QString(), form);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    applyFont(m_error, style::HINT);

    m_submit = new QPushButton(form);
    m_submit->setObjectName(QStringLiteral("submit"));
    m_submit->setCursor(Qt::PointingHandCursor);
    applyFont(m_submit, SUBMIT);
    connect(m_submit, &QPushButton::clicked, this, &Login::submit);

    m_switch = new QPushButton(form);
    m_switch->setObjectName(QStringLiteral("modeSwitch"));
    m_switch->setCursor(Qt::PointingHandCursor);
    // Keeps Enter from triggering the mode switch if the screen is placed in a dialog.
    m_switch->setAutoDefault(false);
    applyFont(m_switch, style::HINT);
    connect(m_switch, &QPushButton::clicked, this, &Login::switchMode);

    auto* hint = theme::plainLabel(hintText(), form);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    applyFont(hint, style::SMALL);

    column->addWidget(brand);
    column->addWidget(m_subtitle);
    column->addSpacing(8); // extra space below the sub-title
    column->addWidget(usernameRow);
    column->addWidget(m_displayRow);
    column->addWidget(passwordRow);
    column->addWidget(m_error);
    column->addSpacing(4);
    column->addWidget(m_submit);
    column->addWidget(m_switch);
    column->addWidget(hint);

    auto* outer = new QVBoxLayout(this);
    // Equal stretches above and below keep the card vertically centred at any window height.
    outer->addStretch(1);
    outer->addWidget(form, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    // Must come last, as render() touches widgets created throughout the constructor.
    render();
}

void Login::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_username->setFocus();
}

// Safe to repeat at any time: it writes captions, visibility and the enabled state but leaves the
// typed text alone, so a failed attempt or a change of mode keeps what was entered.
void Login::render()
{
    const bool signIn = m_mode == Mode::SignIn;
    m_subtitle->setText(signIn ? QStringLiteral("terminal access")
                               : QStringLiteral("new account · basic feed tier"));
    m_displayRow->setVisible(!signIn);
    m_error->setText(m_errorText.isEmpty() ? QString() : QStringLiteral("✗ ") + m_errorText);
    m_error->setVisible(!m_errorText.isEmpty());
    // Busy takes precedence over the mode, so a running request shows "…" for both login and
    // registration.
    m_submit->setText(m_busy ? QStringLiteral("…")
            : signIn         ? QStringLiteral("LOGIN ⏎")
                             : QStringLiteral("CREATE ACCOUNT ⏎"));
    m_submit->setEnabled(!m_busy);
    m_switch->setText(
        signIn ? QStringLiteral("create an account") : QStringLiteral("have an account? login"));
}

void Login::setBusy(bool busy)
{
    m_busy = busy;
    render();
}

void Login::switchMode()
{
    // An error belongs to the attempt made in the previous mode, so it is dropped before the other
    // form appears.
    m_errorText.clear();
    m_mode = m_mode == Mode::SignIn ? Mode::Register : Mode::SignIn;
    render();
}

void Login::submit()
{
    // Disabling the button is not enough: Enter in a field arrives here as well and would start a
    // second request.
    if (m_busy)
        return;
    core::startupMark("login");
    // Cleared before setBusy(), whose render() then removes the old message as soon as the new
    // attempt starts.
    m_errorText.clear();
    setBusy(true);
    auto done = [this](core::Result<core::AuthState> result) {
        if (result) {
            core::startupMark("signed-in");
            // The card is brought back to idle before the callback runs, because the callback may
            // destroy it and no member can be used afterwards.
            m_busy = false;
            render();
            if (m_onAuth)
                m_onAuth(*result); // may replace this screen; touch nothing after
            return;
        }
        // Set before setBusy(false), so that a single render() shows the message and enables the
        // button again.
        m_errorText = result.error().message;
        setBusy(false);
    };
    // Spaces around the name are dropped, but the password is sent exactly as typed, since spaces
    // can be part of it.
    const QString username = m_username->text().trimmed();
    if (m_mode == Mode::SignIn)
        core::login(this, username, m_password->text(), done);
    else
        core::registerUser(this, username, m_password->text(), m_display->text().trimmed(), done);
}

} // namespace verdanix::ui
