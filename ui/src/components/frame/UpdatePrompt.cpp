/*
 * Asks the host's updater for a newer build once the event loop runs, and shows a banner only when
 * there is one. Control runs through setState(): check() leads to Available, install() to
 * Installing, and the updater's final callback to Restarting or Failed. Each change of state
 * restyles the button, shows or hides the progress line and places the banner anew, since its
 * texts may have changed its size. Download events only move the progress line and leave the state
 * alone.
 */
#include "UpdatePrompt.h"

#include "components/panel/ViewStyle.h"
#include "theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QtDebug>

namespace verdanix::ui {

namespace {
constexpr int TEXT_PX = 12;
constexpr int BUTTON_PX = 11;
constexpr int PAD_X = 14;
constexpr int PAD_Y = 10;
constexpr int BUTTON_GAP_PX = 12;
constexpr int LINE_PX = 2;
constexpr int LINE_GAP_PX = 4;
constexpr double DISABLED_OPACITY = 0.6;
// A button takes "&" for a shortcut marker; "&&" shows one ampersand.
const QString INSTALL_TEXT = QStringLiteral("Install && Restart");
const QString BUSY_TEXT = QStringLiteral("Installing…");

QLabel* textLabel(const QString& text, const char* name, QWidget* parent)
{
    QLabel* label = theme::plainLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    theme::setFont(label, TEXT_PX);
    return label;
}
} // namespace

UpdateProgressLine::UpdateProgressLine(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(LINE_PX);
    // The line lies over the banner outside its layout, so mouse events have to pass through it to
    // what is below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void UpdateProgressLine::setFraction(double fraction)
{
    // Clamped so that a download longer than announced cannot paint past the right end: 120 bytes
    // of an expected 100 give 1, not 1.2.
    fraction = qBound(0.0, fraction, 1.0);
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    update();
}

void UpdateProgressLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme::BORDER);
    painter.fillRect(QRectF(0, 0, width() * m_fraction, height()), theme::AMBER);
}

// The initialisers rely on the order of the members in the class: m_text must exist before the
// labels placed in it, and m_button before the effect that it owns.
UpdatePrompt::UpdatePrompt(QWidget* parent)
    : QFrame(parent)
    , m_text(new QWidget(this))
    , m_version(textLabel(QString(), "version", m_text))
    , m_failure(textLabel(QString(), "failure", m_text))
    , m_button(new QPushButton(INSTALL_TEXT, this))
    , m_fade(new QGraphicsOpacityEffect(m_button))
    , m_progress(new UpdateProgressLine(this))
{
    setObjectName(QStringLiteral("UpdatePrompt"));
    setAttribute(Qt::WA_StyledBackground);

    // "Update", the version, "available" and the failure read as one sentence: one space apart.
    auto* words = new QHBoxLayout(m_text);
    words->setContentsMargins(style::FLUSH);
    words->setSpacing(QFontMetrics(theme::font(TEXT_PX)).horizontalAdvance(QLatin1Char(' ')));
    theme::setFont(m_version, TEXT_PX, QFont::DemiBold);
    words->addWidget(textLabel(QStringLiteral("Update"), "lead", m_text));
    words->addWidget(m_version);
    words->addWidget(textLabel(QStringLiteral("available"), "tail", m_text));
    words->addWidget(m_failure);
    m_failure->hide();

    m_button->setObjectName(QStringLiteral("install"));
    theme::setFont(m_button, BUTTON_PX);
    m_button->setCursor(Qt::PointingHandCursor);
    m_fade->setOpacity(DISABLED_OPACITY);
    // The effect stays attached all the time and setState() only switches it on while busy;
    // switched off, the button is drawn at full opacity.
    m_fade->setEnabled(false);
    m_button->setGraphicsEffect(m_fade);
    connect(m_button, &QPushButton::clicked, this, &UpdatePrompt::install);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(PAD_X, PAD_Y, PAD_X, PAD_Y);
    row->setSpacing(BUTTON_GAP_PX);
    row->addWidget(m_text);
    row->addWidget(m_button);

    QColor shadowColor(Qt::black);
    shadowColor.setAlphaF(0.6);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(24);
    shadow->setColor(shadowColor);
    setGraphicsEffect(shadow);

    m_progress->hide();
    hide();
    // A child gets no event when its parent is resized, so the banner watches the parent to keep
    // to its corner.
    if (parent)
        parent->installEventFilter(this);
    // Once, when mounted; the first turn of the event loop lets the window come up first.
    QTimer::singleShot(0, this, &UpdatePrompt::check);
}

QString UpdatePrompt::version() const { return m_update ? m_update->version : QString(); }

QString UpdatePrompt::failureText() const
{
    // Tested against m_text, so the answer does not depend on whether the banner itself is on
    // screen. mid(2) drops the dash and the space: "— update failed" gives "update failed".
    return m_failure->isVisibleTo(m_text) ? m_failure->text().mid(2) : QString();
}

void UpdatePrompt::check()
{
    core::UpdaterService* updater = core::platform().updater;
    if (!updater)
        return;
    updater->check(this, [this](core::Result<std::optional<core::UpdateInfo>> result) {
        if (!result) {
            qWarning().noquote() << "update check failed:" << result.error().message;
            return;
        }
        if (!*result)
            return;
        // The first star opens the result, the second the optional in it; both were tested above.
        // The update is kept because install() hands it back to the updater later.
        m_update = **result;
        m_version->setText(m_update->version);
        setState(State::Available);
    });
}

void UpdatePrompt::install()
{
    core::UpdaterService* updater = core::platform().updater;
    // Available and Failed pass this test, so the same button also serves as the retry after a
    // failed install.
    if (!m_update || !updater || m_state == State::Installing || m_state == State::Restarting)
        return;
    // The traces of an earlier attempt go before setState(), which measures the banner: a failure
    // text still visible would make it too wide.
    m_failure->clear();
    m_failure->hide();
    m_expectedBytes.reset();
    m_receivedBytes = 0;
    m_progress->setFraction(0);
    setState(State::Installing);
    updater->downloadAndInstall(
        this, *m_update, [this](const core::DownloadEvent& event) { onProgress(event); },
        [this](core::Result<void> result) {
            if (result) {
                setState(State::Restarting);
                if (core::ProcessService* process = core::platform().process)
                    process->restart();
                return;
            }
            // The host's failures are its own plain texts: the banner says "update failed" and
            // the console keeps the reason.
            qWarning().noquote() << "update failed:" << result.error().message;
            // Set and shown before setState(), so that place() sizes the banner with the failure
            // text in it.
            m_failure->setText(QStringLiteral("— update failed"));
            m_failure->show();
            setState(State::Failed);
        });
}

// Chunk lengths are summed and divided by the announced length: with 200 bytes expected, chunks of
// 50 and 100 move the line to 0.25 and then 0.75. Without a positive length the line stays at 0
// until Finished fills it.
void UpdatePrompt::onProgress(const core::DownloadEvent& event)
{
    switch (event.kind) {
    case core::DownloadEvent::Started:
        m_expectedBytes = event.contentLength;
        m_receivedBytes = 0;
        break;
    case core::DownloadEvent::Progress:
        m_receivedBytes += event.chunkLength;
        break;
    case core::DownloadEvent::Finished:
        m_progress->setFraction(1);
        return;
    }
    if (m_expectedBytes && *m_expectedBytes > 0)
        m_progress->setFraction(double(m_receivedBytes) / double(*m_expectedBytes));
}

void UpdatePrompt::setState(State state)
{
    m_state = state;
    const bool busy = state == State::Installing || state == State::Restarting;
    m_button->setText(busy ? BUSY_TEXT : INSTALL_TEXT);
    m_button->setEnabled(!busy);
    m_button->setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_fade->setEnabled(busy);
    m_progress->setVisible(busy);
    setVisible(state != State::Idle);
    place();
    emit stateChanged();
}

void UpdatePrompt::place()
{
    // The layout has to take in changed texts and the hidden or shown failure label before
    // adjustSize() reads its size. In a parent of 800 by 600 a banner of 300 by 40 then lands at
    // 484, 544.
    layout()->activate();
    adjustSize();
    if (QWidget* parent = parentWidget())
        move(parent->width() - width() - EDGE_PX, parent->height() - height() - EDGE_PX);
    placeProgressLine();
    raise();
}

void UpdatePrompt::placeProgressLine()
{
    // In the lower padding, under the text, so the banner keeps its size while it shows.
    const QRect text = m_text->geometry();
    // QRect::bottom() is the last row inside the text, hence the 1. The line covers the fifth and
    // sixth of the ten padding pixels below it.
    m_progress->setGeometry(text.left(), text.bottom() + 1 + LINE_GAP_PX, text.width(), LINE_PX);
}

void UpdatePrompt::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    placeProgressLine();
}

bool UpdatePrompt::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            place();
        else if (event->type() == QEvent::ChildAdded && isVisible())
            raise(); // views opened later are stacked above their older siblings
    }
    // The parent's events are only observed; passing them to the base class lets the parent handle
    // them as usual.
    return QFrame::eventFilter(watched, event);
}

} // namespace verdanix::ui
