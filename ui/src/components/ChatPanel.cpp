/*
 * Draws the chat: a rail of channels and direct-message peers on the left, the active conversation
 * with its input row on the right. The panel keeps no copy of the chat data: each change signal of
 * the GatewayState makes it reread the state and rebuild the rail, the lines or both. Input flows
 * the other way, through the Actions callbacks, so clicking a rail entry highlights nothing by
 * itself; the highlight moves when the state reports a new active channel. The state is held by
 * reference and must outlive the panel.
 */
#include "ChatPanel.h"

#include "lib/chat.h"
#include "theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace verdanix::ui {

// A direct message is titled with the peer's display name, looked up by username. A peer missing
// from `users` is titled with the bare username, so the title is usable before the user list has
// arrived.
QString chatTitle(const QString& activeChannel, const QString& username, const QList<core::UserInfo>& users)
{
    if (const std::optional<QString> peer = core::dmPeer(activeChannel, username)) {
        QString name = *peer;
        for (const core::UserInfo& user : users) {
            if (user.username == *peer) {
                name = user.displayName;
                break;
            }
        }
        return QStringLiteral("DM · ") + name;
    }
    return QStringLiteral("CHAT · #") + activeChannel;
}

// Makes the same dmPeer() test as chatTitle(), so both agree on the kind of conversation, but
// names the peer by username rather than display name.
QString chatPlaceholder(const QString& activeChannel, const QString& username)
{
    if (const std::optional<QString> peer = core::dmPeer(activeChannel, username))
        return QStringLiteral("message %1 privately…").arg(*peer);
    return QStringLiteral("message #%1…").arg(activeChannel);
}

// `tsMs` counts milliseconds since the epoch; the cast drops any fraction, and the result is in
// local time.
QString fmtChatTime(double tsMs)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(tsMs)).toString(QStringLiteral("HH:mm:ss"));
}

namespace {
constexpr int DOT = 6;
constexpr int DOT_GAP = 5;
const QColor NEUTRAL_DOT { 0x33, 0x33, 0x33 };
const QColor HOVER_BG { 0x16, 0x16, 0x16 };
const QColor ACTIVE_BG { 0x1d, 0x1d, 0x1d };

QLabel* railHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("rail-heading"));
    theme::setFont(label, 9, QFont::Normal, 1);
    return label;
}

// Empties a layout whose entries are widgets. Clearing the parent also takes an entry out of the
// rail's children at once, so entries() does not return those still waiting for deletion.
void clearLayout(QVBoxLayout* layout)
{
    // An entry may be rebuilt away from inside its own click: detach now, delete later.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting it leaves the widget it wrapped
        // alone.
        delete item;
    }
}
} // namespace

RailEntry::RailEntry(const QString& name, Dot presence, bool unread, bool active, QWidget* parent)
    : QAbstractButton(parent)
    , m_presence(presence)
    , m_unread(unread)
    , m_active(active)
{
    setText(name);
    setToolTip(name);
    setCursor(Qt::PointingHandCursor);
    theme::setFont(this, 11);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize RailEntry::sizeHint() const
{
    // As wide as the rail; the 6 extra pixels leave 3 above and 3 below the vertically centred
    // name.
    return QSize(118, fontMetrics().height() + 6);
}

void RailEntry::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RailEntry::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Paints from left to right with `x` as the running edge: presence dot, name, unread dot. At a
// width of 118 with both dots, the name starts at 8 + 11 = 19 and may take 118 - 19 - 8 - 11 = 80
// pixels; the unread dot then spans 104 to 110, which leaves the 8 pixel margin on the right.
void RailEntry::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_active)
        p.fillRect(rect(), ACTIVE_BG);
    else if (m_hover)
        p.fillRect(rect(), HOVER_BG);
    p.setRenderHint(QPainter::Antialiasing);
    int x = 8;
    const int cy = height() / 2;
    // Captures `x` by reference and moves it past the dot and its gap, so whatever is drawn next
    // needs no position of its own.
    auto dot = [&](const QColor& color) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(x, cy - DOT / 2.0, DOT, DOT));
        x += DOT + DOT_GAP;
    };
    if (m_presence != Dot::None)
        dot(m_presence == Dot::Online ? theme::GREEN : NEUTRAL_DOT);
    // The room is set aside before eliding, so a long name is shortened rather than pushing the
    // unread dot out of the entry.
    const int unreadRoom = m_unread ? DOT + DOT_GAP : 0;
    const QString name = fontMetrics().elidedText(text(), Qt::ElideRight, width() - x - 8 - unreadRoom);
    p.setPen(m_active ? theme::AMBER : theme::TEXT);
    p.setFont(font());
    const QRect textRect(x, 0, fontMetrics().horizontalAdvance(name), height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
    // QRect::right() is the last pixel inside the rectangle, hence the 1 to get to its outer edge.
    x = textRect.right() + 1 + DOT_GAP;
    if (m_unread)
        dot(theme::AMBER);
}

ChatPanel::ChatPanel(const core::GatewayState& state, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("ChatPanel"));

    // Rail
    auto* railScroll = new QScrollArea(this);
    railScroll->setFixedWidth(118);
    railScroll->setWidgetResizable(true);
    railScroll->setFrameShape(QFrame::NoFrame);
    railScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() below gives it to the scroll area.
    m_rail = new QWidget;
    m_rail->setObjectName(QStringLiteral("ChatRail"));
    m_rail->setAttribute(Qt::WA_StyledBackground);
    auto* rail = new QVBoxLayout(m_rail);
    rail->setContentsMargins(0, 4, 1, 4);
    rail->setSpacing(0);
    rail->addWidget(railHeading(QStringLiteral("CHANNELS"), m_rail));
    // The entries get a layout of their own, so clearLayout() can empty it without touching the
    // headings or the channel input around it.
    m_channelList = new QVBoxLayout;
    m_channelList->setSpacing(0);
    rail->addLayout(m_channelList);
    m_newChannel = new QLineEdit(m_rail);
    m_newChannel->setPlaceholderText(QStringLiteral("+ channel"));
    m_newChannel->setInputMethodHints(Qt::ImhNoPredictiveText);
    theme::setFont(m_newChannel, 10);
    rail->addWidget(m_newChannel);
    rail->addWidget(railHeading(QStringLiteral("DIRECT"), m_rail));
    m_dmList = new QVBoxLayout;
    m_dmList->setSpacing(0);
    rail->addLayout(m_dmList);
    rail->addStretch(1);
    railScroll->setWidget(m_rail);
    connect(m_newChannel, &QLineEdit::returnPressed, this, &ChatPanel::addChannel);

    // Conversation
    m_conversation = new QStackedWidget(this);
    m_lines = new QTextEdit(this);
    m_lines->setObjectName(QStringLiteral("ChatLines"));
    m_lines->setReadOnly(true);
    m_lines->setAcceptRichText(false);
    m_lines->setFrameShape(QFrame::NoFrame);
    m_lines->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_lines->document()->setDocumentMargin(0);
    m_lines->setFont(theme::font(13));
    auto* empty = new QLabel(QStringLiteral("no messages yet"), this);
    empty->setObjectName(QStringLiteral("ChatEmpty"));
    empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    theme::setFont(empty, 13);
    // The order of these two calls fixes the page numbers that rebuildLines() and showsEmpty()
    // rely on: 0 for the lines, 1 for the empty notice.
    m_conversation->addWidget(m_lines);
    m_conversation->addWidget(empty);

    auto* inputRow = new QWidget(this);
    inputRow->setObjectName(QStringLiteral("ChatInputRow"));
    inputRow->setAttribute(Qt::WA_StyledBackground);
    auto* input = new QHBoxLayout(inputRow);
    input->setContentsMargins(8, 6, 8, 6);
    input->setSpacing(6);
    m_me = theme::plainLabel(QString(), inputRow);
    m_me->setObjectName(QStringLiteral("me"));
    theme::setFont(m_me, 11);
    m_message = new QLineEdit(inputRow);
    theme::setFont(m_message, 13);
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::PlaceholderText, theme::FAINT);
    m_message->setPalette(palette);
    input->addWidget(m_me);
    input->addWidget(m_message, 1);
    connect(m_message, &QLineEdit::returnPressed, this, &ChatPanel::send);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(m_conversation, 1);
    right->addWidget(inputRow);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(railScroll);
    layout->addLayout(right, 1);

    connect(&state, &core::GatewayState::channelsChanged, this, &ChatPanel::rebuildRail);
    connect(&state, &core::GatewayState::usersChanged, this, &ChatPanel::rebuildRail);
    connect(&state, &core::GatewayState::onlineUsersChanged, this, &ChatPanel::rebuildRail);
    connect(&state, &core::GatewayState::unreadChanged, this, &ChatPanel::rebuildRail);
    // The rail carries the highlight and the input's placeholder, so it has to follow a channel
    // switch along with the lines.
    connect(&state, &core::GatewayState::activeChannelChanged, this, [this] {
        rebuildRail();
        rebuildLines();
    });
    // Messages of other channels leave the lines alone; the rail marks those through
    // unreadChanged.
    connect(&state, &core::GatewayState::messagesChanged, this, [this](const QString& channel) {
        if (channel == m_state.activeChannel())
            rebuildLines();
    });
    // The lines are rebuilt too, since the colour of a sender depends on who the current user is.
    connect(&state, &core::GatewayState::userChanged, this, [this] {
        m_me->setText(m_state.user());
        rebuildLines();
    });
    // The signals report only later changes, so what the state already holds is shown by hand
    // once.
    m_me->setText(state.user());
    rebuildRail();
    rebuildLines();
}

// The pointers are good only until the next rebuildRail(), which replaces every entry.
QList<RailEntry*> ChatPanel::entries() const
{
    return m_rail->findChildren<RailEntry*>();
}

bool ChatPanel::showsEmpty() const
{
    return m_conversation->currentIndex() == 1;
}

// Entries are made anew with their presence, unread and active flags, so this runs for a change in
// any of them. It also sets the message placeholder, which depends on the same active channel.
void ChatPanel::rebuildRail()
{
    clearLayout(m_channelList);
    clearLayout(m_dmList);
    const QString active = m_state.activeChannel();
    for (const QString& channel : m_state.channels()) {
        auto* entry = new RailEntry(QStringLiteral("#") + channel, RailEntry::Dot::None, m_state.unread(channel),
            channel == active, m_rail);
        // The name is captured by value because the click comes long after the loop variable is
        // gone.
        connect(entry, &QAbstractButton::clicked, this, [this, channel] {
            if (m_actions.onChannel)
                m_actions.onChannel(channel);
        });
        m_channelList->addWidget(entry);
    }
    const QString me = m_state.username();
    // Empty while a channel is active; an empty optional equals no username, so no direct entry is
    // highlighted then.
    const std::optional<QString> activePeer = core::dmPeer(active, me);
    // Counts the peers listed rather than all users: a list holding just the current user still
    // shows the notice below.
    int others = 0;
    for (const core::UserInfo& user : m_state.users()) {
        if (user.username == me)
            continue;
        ++others;
        const bool online = m_state.onlineUsers().contains(user.username);
        auto* entry = new RailEntry(user.displayName, online ? RailEntry::Dot::Online : RailEntry::Dot::Offline,
            m_state.unread(core::dmChannel(me, user.username)), activePeer == user.username, m_rail);
        const QString username = user.username;
        connect(entry, &QAbstractButton::clicked, this, [this, username] {
            if (m_actions.onDm)
                m_actions.onDm(username);
        });
        m_dmList->addWidget(entry);
    }
    if (others == 0) {
        auto* nobody = new QLabel(QStringLiteral("nobody else yet"), m_rail);
        nobody->setObjectName(QStringLiteral("nobody"));
        theme::setFont(nobody, 10);
        m_dmList->addWidget(nobody);
    }
    m_message->setPlaceholderText(chatPlaceholder(active, me));
}

// Refills the document from the active channel's messages and picks the page to show. The document
// is cleared even when there are none, so no line of the previous channel lingers behind the
// notice.
void ChatPanel::rebuildLines()
{
    const QList<core::ChatMessage> lines = m_state.messagesOf(m_state.activeChannel());
    m_conversation->setCurrentIndex(lines.isEmpty() ? 1 : 0);
    QTextDocument* doc = m_lines->document();
    doc->clear();
    QTextCursor cursor(doc);
    QTextBlockFormat block;
    block.setLineHeight(135, QTextBlockFormat::ProportionalHeight);
    block.setBottomMargin(3);
    QTextCharFormat time;
    time.setForeground(theme::FAINT);
    time.setFont(theme::font(11));
    QTextCharFormat body;
    body.setForeground(theme::TEXT);
    body.setFont(theme::font(13));
    QTextCharFormat sender = body;
    const QString me = m_state.user();
    // A cleared document still holds one empty block. The first message reuses it and the others
    // insert their own, so three messages make three blocks; inserting for the first as well would
    // leave a blank line on top.
    bool first = true;
    for (const core::ChatMessage& line : lines) {
        if (!first)
            cursor.insertBlock(block);
        else
            cursor.setBlockFormat(block);
        first = false;
        // insertText never interprets markup: service and user text stays plain.
        cursor.insertText(fmtChatTime(line.ts) + QLatin1Char(' '), time);
        // Own messages are recognised by user(), the name shown beside the input, not by the
        // username() that the rail compares with.
        sender.setForeground(line.sender == me ? theme::AMBER : theme::BLUE);
        cursor.insertText(line.sender + QLatin1Char(' '), sender);
        cursor.insertText(line.body, body);
    }
    // Every rebuild ends scrolled to the newest line.
    m_lines->moveCursor(QTextCursor::End);
    m_lines->ensureCursorVisible();
}

// Sends the trimmed text; blank input is ignored and left in place. The message is not added to
// the lines here: it appears once the state reports it through messagesChanged.
void ChatPanel::send()
{
    const QString body = m_message->text().trimmed();
    if (body.isEmpty())
        return;
    m_message->clear();
    if (m_actions.onSend)
        m_actions.onSend(body);
}

// Opens a channel by name through the same callback as a click on a channel entry. The name is
// trimmed and lowercased before the check, so " News " is tested as "news"; a rejected name stays
// in the field to be corrected.
void ChatPanel::addChannel()
{
    const QString name = m_newChannel->text().trimmed().toLower();
    if (!core::CHANNEL_SLUG.match(name).hasMatch())
        return;
    m_newChannel->clear();
    if (m_actions.onChannel)
        m_actions.onChannel(name);
}

} // namespace verdanix::ui
