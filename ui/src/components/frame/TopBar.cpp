/*
 * Shows the gateway's session in one row and turns a press of LOGOUT into a signal. The change
 * signals of GatewayState all lead to refresh(), which rereads the state and rewrites the labels,
 * so no signal has to carry a value. The feeds travel from topBarFeeds() as one joined string into
 * FeedsLabel, which keeps it whole and shows what elideFeeds() lets through at the present width.
 * A resize or a font change can therefore fit them again without asking the state.
 */
#include "TopBar.h"

#include "components/panel/ViewStyle.h"
#include "lib/feeds.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

namespace verdanix::ui {

namespace {

// 1 px of the bottom is the bar's border.
constexpr QMargins BAR { 12, 6, 12, 7 };
constexpr FontRole BRAND { .px = 13, .weight = QFont::Bold, .letterSpacingPx = 3 };

} // namespace

namespace {
// Has to equal the separator topBarFeeds() joins with: elideFeeds() splits on it, and a list
// joined by another text would count as one feed and collapse to "…".
const QString FEED_SEP = QStringLiteral(" · ");
const QString ELLIPSIS = QStringLiteral("…");

/// The feeds: asks for the width of the whole list but makes do with the width of "…", and
/// shows as many whole feeds as its width holds. The top bar's other items keep their room.
class FeedsLabel final : public QLabel
{
public:
    explicit FeedsLabel(QWidget* parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    void setFeeds(const QString& feeds)
    {
        // refresh() comes here on every state signal, so a mere change of the online count ends at
        // this test without a new layout.
        if (feeds == m_feeds)
            return;
        m_feeds = feeds;
        theme::setPlainToolTip(this, QStringLiteral("entitled feeds\n") + feeds);
        updateGeometry();
        fit();
    }

    QSize sizeHint() const override
    {
        // Measured from the whole list, not from the shown text: a hint taken from the elided text
        // would shrink with it, and the label would not ask for its room back.
        return QSize(fontMetrics().horizontalAdvance(m_feeds) + 1, QLabel::sizeHint().height());
    }

    QSize minimumSizeHint() const override
    {
        return QSize(
            fontMetrics().horizontalAdvance(ELLIPSIS) + 1, QLabel::minimumSizeHint().height());
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Setting the text during a resize may request another layout, but neither hint's width
        // depends on the shown text, so the widths settle.
        fit();
    }

    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange) {
            updateGeometry();
            fit();
        }
    }

private:
    void fit() { setText(elideFeeds(m_feeds, fontMetrics(), width())); }

    QString m_feeds;
};
} // namespace

QString topBarFeeds(const QStringList& entitlements)
{
    if (entitlements.isEmpty())
        return QStringLiteral("no feeds");
    QStringList feeds;
    for (const QString& code : entitlements)
        feeds << core::feedName(code);
    return feeds.join(QStringLiteral(" · "));
}

// Adds feeds from the left while the separator and "…" still fit behind them. At 10 px a
// character, "AA · BB · CC" needs 120 px; in 110 px "AA · BB · …" just fits and is returned, while
// in 50 px even "AA · …" (60 px) is too wide and "…" alone remains.
QString elideFeeds(const QString& feeds, const QFontMetrics& metrics, int widthPx)
{
    if (metrics.horizontalAdvance(feeds) <= widthPx)
        return feeds;
    const QStringList tokens = feeds.split(FEED_SEP);
    QString shown;
    for (const QString& token : tokens) {
        const QString longer = shown.isEmpty() ? token : shown + FEED_SEP + token;
        if (metrics.horizontalAdvance(longer + FEED_SEP + ELLIPSIS) > widthPx)
            break;
        shown = longer;
    }
    return shown.isEmpty() ? ELLIPSIS : shown + FEED_SEP + ELLIPSIS;
}

QString topBarStatus(bool connected, bool authed)
{
    return connected && authed ? QStringLiteral("● LIVE") : QStringLiteral("○ CONNECTING");
}

TopBar::TopBar(const core::GatewayState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("TopBar"));
    // A plain QWidget subclass needs this attribute to paint the background its style sheet gives
    // it.
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(BAR);
    row->setSpacing(12);

    auto* brand = new QLabel(QStringLiteral("VERDANIX"), this);
    brand->setObjectName(QStringLiteral("brand"));
    applyFont(brand, BRAND);
    auto* tagline = new QLabel(QStringLiteral("crypto · equities · fx"), this);
    tagline->setObjectName(QStringLiteral("tagline"));
    applyFont(tagline, style::HINT);
    m_user = theme::plainLabel(QString(), this);
    m_user->setObjectName(QStringLiteral("userChip"));
    m_user->setToolTip(QStringLiteral("logged in as"));
    applyFont(m_user, style::HINT);
    m_feeds = new FeedsLabel(this);
    m_feeds->setObjectName(QStringLiteral("feeds"));
    applyFont(m_feeds, style::HINT);
    m_online = new QLabel(this);
    m_online->setObjectName(QStringLiteral("online"));
    applyFont(m_online, style::HINT);
    m_status = new QLabel(this);
    applyFont(m_status, style::SPACED);
    m_logout = new QPushButton(QStringLiteral("LOGOUT"), this);
    m_logout->setObjectName(QStringLiteral("logout"));
    m_logout->setCursor(Qt::PointingHandCursor);
    // Reached by Tab, never focused by a click: a key meant for a field must not end the session.
    m_logout->setFocusPolicy(Qt::TabFocus);
    applyFont(m_logout, style::LABEL);
    connect(m_logout, &QPushButton::clicked, this, &TopBar::logoutRequested);

    row->addWidget(brand);
    row->addWidget(tagline);
    row->addStretch(1);
    row->addWidget(m_user);
    // The feeds are the only item that gives way when the bar is short of room.
    row->addWidget(m_feeds);
    row->addWidget(m_online);
    row->addWidget(m_status);
    row->addWidget(m_logout);

    // The list deduces one pointer type, so a signal added here must have the same signature as
    // the others.
    for (auto signal : { &core::GatewayState::userChanged, &core::GatewayState::entitlementsChanged,
             &core::GatewayState::onlineChanged, &core::GatewayState::connectedChanged,
             &core::GatewayState::authedChanged })
        connect(&state, signal, this, &TopBar::refresh);
    refresh();
}

void TopBar::refresh()
{
    m_user->setText(m_state.user());
    // The cast holds because the constructor puts a FeedsLabel, and nothing else, in m_feeds.
    static_cast<FeedsLabel*>(m_feeds)->setFeeds(topBarFeeds(m_state.entitlements()));
    m_online->setText(QStringLiteral("%1 online").arg(m_state.online()));
    const bool live = m_state.connected() && m_state.authed();
    m_status->setText(topBarStatus(m_state.connected(), m_state.authed()));
    theme::setRole(m_status, live ? "status-up" : "status");
}

} // namespace verdanix::ui
