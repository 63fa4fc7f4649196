/*
 * Switches a panel between a loading line, an error line and its content. Every change of state
 * goes through apply, which sets what is visible and signals a change. Around a request, begin
 * marks it as running and issues a token, then succeed or fail ends it. With Reread::KeepContent,
 * content that has been shown once stays visible during later reads and below an error.
 */
#include "components/panel/PanelFrame.h"

#include "components/panel/ViewStyle.h"
#include "theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace verdanix::ui {

PanelFrame::PanelFrame(QString loadingText, Reread reread, QWidget* parent)
    : QWidget(parent)
    , m_loadingText(std::move(loadingText))
    , m_reread(reread)
    , m_status(theme::plainLabel(QString()))
    , m_body(new QWidget)
    , m_bodyLayout(new QVBoxLayout(m_body))
{
    setObjectName(QStringLiteral("PanelFrame"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::FLUSH);
    column->setSpacing(0);
    m_status->setWordWrap(true);
    // Alone in the frame the line takes its whole height: its text stays at the top.
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_status->setObjectName(QStringLiteral("status"));
    column->addWidget(m_status);
    column->addWidget(m_body, 1);
    m_bodyLayout->setContentsMargins(style::BODY);
    m_bodyLayout->setSpacing(0);
    m_body->hide();
    apply(State::Loading);
}

void PanelFrame::setContent(QWidget* content)
{
    if (m_content) {
        m_bodyLayout->removeWidget(m_content);
        // Deferred deletion lets the old content finish a handler that led to this call.
        m_content->deleteLater();
    }
    // Clears the stretch left by the previous content, or stretches would pile up with each call.
    // Deleting a layout item does not delete its widget.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0))
        delete item;
    m_content = content;
    m_bodyLayout->addWidget(content);
    // Content that does not grow keeps to the top of the panel.
    if (!(content->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag))
        m_bodyLayout->addStretch(1);
    // The state stays the same, so nothing is signalled, but content that arrives after
    // showContent becomes visible here.
    apply(m_state);
}

void PanelFrame::setContentMargins(int left, int top, int right, int bottom)
{
    m_bodyLayout->setContentsMargins(left, top, right, bottom);
}

void PanelFrame::showLoading() { apply(State::Loading); }

void PanelFrame::showError(const QString& message)
{
    // The text is set here because apply changes only the role for an error.
    m_status->setText(QStringLiteral("✗ ") + (message.isEmpty() ? m_fallbackError : message));
    apply(State::Error);
}

void PanelFrame::showContent()
{
    m_rendered = true;
    apply(State::Content);
}

// Asks relative to the frame, so the answer can be true while the frame itself is hidden.
bool PanelFrame::contentShown() const { return m_body->isVisibleTo(const_cast<PanelFrame*>(this)); }

core::Latest::Token PanelFrame::begin()
{
    m_inFlight = true;
    // When content is kept and was shown before, the current state stays on screen, even an error,
    // until the answer comes.
    if (m_reread == Reread::HideContent || !m_rendered)
        apply(State::Loading);
    // fail and succeed take no token, so the caller has to check it before calling them.
    return m_latest.issue();
}

void PanelFrame::fail(const QString& message)
{
    m_inFlight = false;
    showError(message);
}

void PanelFrame::succeed()
{
    m_inFlight = false;
    showContent();
}

void PanelFrame::apply(State state)
{
    // Compared before the state is overwritten; a second error in a row updates the text without a
    // signal.
    const bool changed = state != m_state;
    m_state = state;
    switch (state) {
    case State::Loading:
        m_status->setText(m_loadingText);
        theme::setRole(m_status, "fn-loading");
        break;
    case State::Error:
        theme::setRole(m_status, "fn-error");
        break;
    case State::Content:
        break;
    }
    m_status->setVisible(state != State::Content);
    const bool keep = m_reread == Reread::KeepContent && m_rendered;
    m_body->setVisible(m_content && (state == State::Content || keep));
    // Sent last, so listeners find the widgets already switched.
    if (changed)
        emit stateChanged(state);
}

} // namespace verdanix::ui
