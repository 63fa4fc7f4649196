/*
 * Shows a rail of channels and direct-message users beside the active conversation, redrawn from
 * the gateway state. Signals from the state either poke a batcher, which later runs the rail
 * refresh or the line sync, or, for a change of active channel or user, redraw at once. The lines
 * in the document are mirrored by a list, a channel and a user name, which must change together
 * with it, since the sync compares against them to decide between patching and rebuilding. Clicks
 * and entered text leave through the callbacks; the view changes when the state reports back.
 */
#include "ChatPanel.h"

#include "FocusStyle.h"
#include "components/panel/ViewStyle.h"
#include "lib/bidi.h"
#include "lib/chat.h"
#include "theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace verdanix::ui {

namespace {

// The rail's 1 px on the right keeps its border clear of the selected channel's fill.
constexpr QMargins RAIL { 0, 4, 1, 4 };
constexpr QMargins INPUT_ROW { 8, 6, 8, 6 };

} // namespace

// `dmPeer` decides which form the title takes. For a direct message the peer's username is the
// starting value and the first user record with that username replaces it, so a peer without a
// record still gets a title.
QString chatTitle(
    const QString& activeChannel, const QString& username, const QList<core::UserInfo>& users)
{
    if (const std::optional<QString> peer = core::dmPeer(activeChannel, username)) {
        QString name = *peer;
        for (const core::UserInfo& user : users) {
            if (user.username == *peer) {
                name = user.displayName;
                break;
            }
        }
        return QStringLiteral("DM · ") + core::isolated(name);
    }
    return QStringLiteral("CHAT · #") + core::isolated(activeChannel);
}

// Names the peer by username, unlike the title: there is no user list here to look a display name
// up in.
QString chatPlaceholder(const QString& activeChannel, const QString& username)
{
    if (const std::optional<QString> peer = core::dmPeer(activeChannel, username))
        return QStringLiteral("message %1 privately…").arg(core::isolated(*peer));
    return QStringLiteral("message #%1…").arg(core::isolated(activeChannel));
}

QString fmtChatTime(double tsMs)
{
    // The cast drops any fraction of a millisecond, so 1500.9 is read as 1500.
    return QDateTime::fromMSecsSinceEpoch(qint64(tsMs)).toString(QStringLiteral("HH:mm:ss"));
}

namespace {
constexpr int BODY_PX = 13;
/// Chat lines are 1.35 times the body's font size apart.
constexpr qreal LINE_HEIGHT_PX = 1.35 * BODY_PX;
// A dot and its gap take 6 + 5 = 11 px. `paintEvent` both advances by this sum and reserves it for
// the unread dot, so the two uses must stay equal.
constexpr int DOT = 6;
constexpr int DOT_GAP = 5;

QLabel* railHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("rail-heading"));
    applyFont(label, style::CAPTION);
    return label;
}

/// Puts `entries` into `list` in this order, moving only what is out of place.
void arrange(QVBoxLayout* list, const QList<RailEntry*>& entries)
{
    // After step i, positions 0 to i hold the first i + 1 entries. Going from a, b, c to c, a, b
    // moves only c: it is found at 2 and put at 0, after which a and b already stand at 1 and 2. A
    // new entry has index -1 and so is inserted the same way.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (list->indexOf(entries[i]) != i) {
            list->removeWidget(entries[i]);
            list->insertWidget(int(i), entries[i]);
        }
    }
}

/// Removes the entries whose key is not in `keep`. An entry may go from inside its own click:
/// hide it now, delete it later.
void prune(QHash<QString, RailEntry*>& entries, QVBoxLayout* list, const QSet<QString>& keep)
{
    for (auto it = entries.begin(); it != entries.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        list->removeWidget(*it);
        (*it)->hide();
        (*it)->deleteLater();
        // `erase` returns the next entry, which is why only the kept branch advances by hand. With
        // the key gone at once, a channel or user that returns before the deferred deletion gets a
        // fresh entry, not the dying one.
        it = entries.erase(it);
    }
}
} // namespace

RailEntry::RailEntry(const QString& name, Dot presence, bool unread, bool active, QWidget* parent)
    : QAbstractButton(parent)
    , m_presence(presence)
    , m_unread(unread)
    , m_active(active)
{
    // Reached by Tab only: a click leaves the keyboard in the field the user was typing in.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    applyFont(this, style::HINT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Goes through the setter so that the accessible name and tooltip are set too. `m_name` is
    // still empty here, so any name but an empty one passes the setter's check for a change.
    setName(name);
}

// Like the other setters, does nothing when the value is unchanged. `refreshRail` calls them on
// entries it keeps, so a refresh repaints only the entries that differ.
void RailEntry::setName(const QString& name)
{
    if (name == m_name)
        return;
    // Kept apart from the button text, where "&" would make a shortcut.
    m_name = name;
    setAccessibleName(name);
    theme::setPlainToolTip(this, name);
    update();
}

void RailEntry::setPresence(Dot presence)
{
    if (presence != m_presence) {
        m_presence = presence;
        update();
    }
}

void RailEntry::setUnread(bool unread)
{
    if (unread != m_unread) {
        m_unread = unread;
        update();
    }
}

void RailEntry::setActive(bool active)
{
    if (active != m_active) {
        m_active = active;
        update();
    }
}

// The width equals the fixed width of the rail, and the size policy lets the layout make an entry
// narrower. The height leaves 6 px beyond the font's own, 3 above and 3 below the centred text.
QSize RailEntry::sizeHint() const { return QSize(118, fontMetrics().height() + 6); }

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

// Paints from left to right with `x` as the running position: each dot moves it on, and the name
// starts wherever it then stands, at 8 without a presence dot or at 8 + 11 = 19 with one. The fill
// of the active entry takes precedence over the hover fill.
void RailEntry::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_active)
        p.fillRect(rect(), theme::SELECTED);
    else if (m_hover)
        p.fillRect(rect(), theme::ROW);
    p.setRenderHint(QPainter::Antialiasing);
    int x = 8;
    const int cy = height() / 2;
    auto dot = [&](const QColor& color) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(x, cy - DOT / 2.0, DOT, DOT));
        x += DOT + DOT_GAP;
    };
    if (m_presence != Dot::None)
        dot(m_presence == Dot::Online ? theme::GREEN : theme::NEUTRAL);
    // The unread dot follows the name, so its room is taken off before eliding; a long name would
    // otherwise push it out of the entry. At a width of 117 with both dots, the name gets 117 - 19
    // - 8 - 11 = 79 px.
    const int unreadRoom = m_unread ? DOT + DOT_GAP : 0;
    const QString name
        = fontMetrics().elidedText(m_name, Qt::ElideRight, width() - x - 8 - unreadRoom);
    p.setPen(m_active ? theme::AMBER : theme::TEXT);
    p.setFont(font());
    const QRect textRect(x, 0, fontMetrics().horizontalAdvance(name), height());
    p.drawText(
        textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, core::isolated(name));
    // `QRect::right()` is one less than the true edge, hence the + 1. A name 40 px wide starting
    // at 19 has right() 58, which puts the dot at 58 + 1 + 5 = 64.
    x = textRect.right() + 1 + DOT_GAP;
    if (m_unread)
        dot(theme::AMBER);
    // Drawn last, so that neither the fill nor the text covers the mark.
    FocusStyle::drawFocusMark(p, this);
}

ChatPanel::ChatPanel(const core::GatewayState& state, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("ChatPanel"));

    // Rail
    auto* railScroll = new QScrollArea(this);
    // A click on the rail walks up to the first widget that takes a click's focus: none may,
    // or the keys meant for the field the user was typing in would land here.
    railScroll->setFocusPolicy(Qt::NoFocus);
    railScroll->setFixedWidth(118);
    railScroll->setWidgetResizable(true);
    railScroll->setFrameShape(QFrame::NoFrame);
    railScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because `setWidget` below hands it to the scroll area, which then
    // owns it. That call comes after the layout has been filled.
    m_rail = new QWidget;
    m_rail->setObjectName(QStringLiteral("ChatRail"));
    m_rail->setAttribute(Qt::WA_StyledBackground);
    auto* rail = new QVBoxLayout(m_rail);
    rail->setContentsMargins(RAIL);
    rail->setSpacing(0);
    rail->addWidget(railHeading(QStringLiteral("CHANNELS"), m_rail));
    // The entries have a layout of their own, apart from the headings and the field, so that
    // `arrange` can use an entry's place in the list as its layout index, counted from 0.
    m_channelList = new QVBoxLayout;
    m_channelList->setSpacing(0);
    rail->addLayout(m_channelList);
    m_newChannel = new QLineEdit(m_rail);
    theme::setPlaceholder(m_newChannel, QStringLiteral("+ channel"));
    m_newChannel->setAccessibleName(QStringLiteral("new channel"));
    m_newChannel->setInputMethodHints(Qt::ImhNoPredictiveText);
    applyFont(m_newChannel, style::SMALL);
    rail->addWidget(m_newChannel);
    rail->addWidget(railHeading(QStringLiteral("DIRECT"), m_rail));
    m_dmList = new QVBoxLayout;
    m_dmList->setSpacing(0);
    rail->addLayout(m_dmList);
    m_nobody = new QLabel(QStringLiteral("nobody else yet"), m_rail);
    m_nobody->setObjectName(QStringLiteral("nobody"));
    applyFont(m_nobody, style::SMALL);
    rail->addWidget(m_nobody);
    // Takes up the spare height, which keeps the entries packed at the top.
    rail->addStretch(1);
    railScroll->setWidget(m_rail);
    connect(m_newChannel, &QLineEdit::returnPressed, this, &ChatPanel::addChannel);

    // Conversation
    m_conversation = new QStackedWidget(this);
    m_lines = new QTextEdit(this);
    m_lines->setObjectName(QStringLiteral("ChatLines"));
    m_lines->setAccessibleName(QStringLiteral("chat history"));
    m_lines->setReadOnly(true);
    m_lines->setAcceptRichText(false);
    m_lines->setFrameShape(QFrame::NoFrame);
    m_lines->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_lines->document()->setDocumentMargin(0);
    m_lines->setFont(theme::font(BODY_PX));
    // The conversation stays at its newest line while the panel is resized, unless the user has
    // scrolled up to read: a resize only changes the range, so follow it while at the bottom.
    QScrollBar* bar = m_lines->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this,
        [this, bar](int value) { m_followNewest = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (m_followNewest)
            bar->setValue(max);
    });
    auto* empty = new QLabel(QStringLiteral("no messages yet"), this);
    empty->setObjectName(QStringLiteral("ChatEmpty"));
    empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    applyFont(empty, style::VALUE);
    // The order matters: page 0 is the lines and page 1 the empty notice, and `rebuildLines` and
    // `showsEmpty` use these numbers.
    m_conversation->addWidget(m_lines);
    m_conversation->addWidget(empty);

    auto* inputRow = new QWidget(this);
    inputRow->setObjectName(QStringLiteral("ChatInputRow"));
    inputRow->setAttribute(Qt::WA_StyledBackground);
    auto* input = new QHBoxLayout(inputRow);
    input->setContentsMargins(INPUT_ROW);
    input->setSpacing(6);
    m_me = theme::plainLabel(QString(), inputRow);
    m_me->setObjectName(QStringLiteral("me"));
    applyFont(m_me, style::HINT);
    m_message = new QLineEdit(inputRow);
    m_message->setAccessibleName(QStringLiteral("chat message"));
    applyFont(m_message, style::VALUE);
    input->addWidget(m_me);
    input->addWidget(m_message, 1);
    connect(m_message, &QLineEdit::returnPressed, this, &ChatPanel::send);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(style::FLUSH);
    right->setSpacing(0);
    right->addWidget(m_conversation, 1);
    right->addWidget(inputRow);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(style::FLUSH);
    layout->setSpacing(0);
    layout->addWidget(railScroll);
    layout->addLayout(right, 1);

    m_railBatch = new dock::ChangeBatcher(this);
    m_railBatch->setObjectName(QStringLiteral("chat-rail"));
    connect(m_railBatch, &dock::ChangeBatcher::fired, this, &ChatPanel::refreshRail);
    m_linesBatch = new dock::ChangeBatcher(this);
    m_linesBatch->setObjectName(QStringLiteral("chat-lines"));
    connect(m_linesBatch, &dock::ChangeBatcher::fired, this, &ChatPanel::syncLines);
    for (auto signal : { &core::GatewayState::channelsChanged, &core::GatewayState::usersChanged,
             &core::GatewayState::onlineUsersChanged })
        connect(&state, signal, m_railBatch, &dock::ChangeBatcher::poke);
    connect(&state, &core::GatewayState::unreadChanged, m_railBatch, &dock::ChangeBatcher::poke);
    connect(&state, &core::GatewayState::activeChannelChanged, this, [this] {
        // What the user chose shows at once.
        m_railBatch->cancel();
        m_linesBatch->cancel();
        // Both refreshes run here from the current state, so the batches dropped above would only
        // have repeated them.
        refreshRail();
        rebuildLines();
    });
    // Lines of a channel that is not shown need no work here: they are read from the state when
    // that channel becomes active.
    connect(&state, &core::GatewayState::messagesChanged, this, [this](const QString& channel) {
        if (channel == m_state.activeChannel())
            m_linesBatch->poke();
    });
    // The sender colours depend on the user's name, so the lines already in the document have to
    // be made again.
    connect(&state, &core::GatewayState::userChanged, this, [this] {
        m_me->setText(m_state.user());
        rebuildLines();
    });
    m_me->setText(state.user());
    // The signals report changes only, so what the state already holds is brought in by hand.
    refreshRail();
    rebuildLines();
}

// Reads the layouts, not the hashes, because a `QHash` has no useful order while the layouts hold
// the rail order.
QList<RailEntry*> ChatPanel::entries() const
{
    QList<RailEntry*> out;
    for (QVBoxLayout* list : { m_channelList, m_dmList }) {
        for (int i = 0; i < list->count(); ++i) {
            if (auto* entry = qobject_cast<RailEntry*>(list->itemAt(i)->widget()))
                out << entry;
        }
    }
    return out;
}

bool ChatPanel::showsEmpty() const { return m_conversation->currentIndex() == 1; }

RailEntry* ChatPanel::channelEntry(const QString& channel)
{
    // `[]` adds a null pointer for a new key, and the new entry is stored through the reference.
    // Nothing may insert into the hash in between, as that could move the slot.
    RailEntry*& entry = m_channelEntries[channel];
    if (!entry) {
        entry = new RailEntry(
            QStringLiteral("#") + channel, RailEntry::Dot::None, false, false, m_rail);
        // Connected once, at creation, so later refreshes add no second connection. The channel is
        // captured by value because the entry outlives the argument.
        connect(entry, &QAbstractButton::clicked, this, [this, channel] {
            if (m_actions.onChannel)
                m_actions.onChannel(channel);
        });
    }
    return entry;
}

RailEntry* ChatPanel::dmEntry(const QString& username)
{
    RailEntry*& entry = m_dmEntries[username];
    if (!entry) {
        entry = new RailEntry(username, RailEntry::Dot::Offline, false, false, m_rail);
        connect(entry, &QAbstractButton::clicked, this, [this, username] {
            if (m_actions.onDm)
                m_actions.onDm(username);
        });
    }
    return entry;
}

// For each section: collect the wanted entries in state order, prune, then arrange. Pruning first
// saves moves: when a leaves a, b, c, the others already stand at 0 and 1. A repeated channel or
// username is skipped, since both would share one entry, which cannot stand in two places.
void ChatPanel::refreshRail()
{
    const QString active = m_state.activeChannel();
    QList<RailEntry*> channels;
    QSet<QString> channelKeys;
    for (const QString& channel : m_state.channels()) {
        if (channelKeys.contains(channel))
            continue;
        channelKeys.insert(channel);
        RailEntry* entry = channelEntry(channel);
        entry->setUnread(m_state.unread(channel));
        entry->setActive(channel == active);
        channels << entry;
    }
    prune(m_channelEntries, m_channelList, channelKeys);
    arrange(m_channelList, channels);

    const QString me = m_state.username();
    const std::optional<QString> activePeer = core::dmPeer(active, me);
    QList<RailEntry*> dms;
    QSet<QString> dmKeys;
    const QSet<QString> online(m_state.onlineUsers().cbegin(), m_state.onlineUsers().cend());
    for (const core::UserInfo& user : m_state.users()) {
        if (user.username == me || dmKeys.contains(user.username))
            continue;
        dmKeys.insert(user.username);
        RailEntry* entry = dmEntry(user.username);
        entry->setName(user.displayName);
        entry->setPresence(
            online.contains(user.username) ? RailEntry::Dot::Online : RailEntry::Dot::Offline);
        entry->setUnread(m_state.unread(core::dmChannel(me, user.username)));
        // In a public channel `activePeer` is empty and equals no username, so no direct message
        // is marked.
        entry->setActive(activePeer == user.username);
        dms << entry;
    }
    prune(m_dmEntries, m_dmList, dmKeys);
    arrange(m_dmList, dms);
    m_nobody->setVisible(dms.isEmpty());
    // Set here because a change of active channel always runs this refresh.
    theme::setPlaceholder(m_message, chatPlaceholder(active, me));
}

namespace {
QTextBlockFormat lineBlock()
{
    QTextBlockFormat block;
    // A proportional height would scale the font's line spacing, which is taller than its size.
    block.setLineHeight(LINE_HEIGHT_PX, QTextBlockFormat::FixedHeight);
    block.setBottomMargin(3);
    return block;
}
} // namespace

// `first` means the document is empty. An empty document still has one block, so the first line
// formats that one; inserting another would leave a blank line on top. `m_shownMe` must be set
// before the call, as it decides the sender's colour.
void ChatPanel::appendLine(QTextCursor& cursor, const core::ChatMessage& line, bool first)
{
    static const QTextBlockFormat block = lineBlock();
    if (first)
        cursor.setBlockFormat(block);
    else
        cursor.insertBlock(block);
    QTextCharFormat time;
    time.setForeground(theme::FAINT);
    time.setFont(theme::font(style::HINT.px));
    QTextCharFormat body;
    body.setForeground(theme::TEXT);
    body.setFont(theme::font(BODY_PX));
    QTextCharFormat sender = body;
    sender.setForeground(line.sender == m_shownMe ? theme::AMBER : theme::BLUE);
    // insertText never interprets markup: service and user text stays plain.
    cursor.insertText(fmtChatTime(line.ts) + QLatin1Char(' '), time);
    // Each isolated: a direction override in a name or a body reorders nothing after it.
    cursor.insertText(core::isolated(line.sender) + QLatin1Char(' '), sender);
    cursor.insertText(core::isolated(line.body), body);
}

void ChatPanel::syncLines()
{
    const QString channel = m_state.activeChannel();
    const QList<core::ChatMessage> lines = m_state.messagesOf(channel);
    // A rebuild is needed for another channel, for another user name, which recolours the senders,
    // and whenever either list is empty, because only `rebuildLines` switches between the lines
    // and the empty notice.
    if (channel != m_shownChannel || m_state.user() != m_shownMe || lines.isEmpty()
        || m_shown.isEmpty()) {
        rebuildLines();
        return;
    }
    // The lines shown, less some at the front, must be the start of the new list.
    const qsizetype dropped = m_shown.indexOf(lines.first());
    // With a, b, c, d shown and c, d, e wanted, `dropped` is 2 and `kept` is 4 - 2 = 2: two lines
    // go from the front, c and d stay, and appending starts at index 2 with e.
    const qsizetype kept = dropped < 0 ? 0 : m_shown.size() - dropped;
    // The size is checked before `std::equal`, which reads `kept` lines from the new list and
    // would run past its end if it were shorter.
    if (dropped < 0 || kept > lines.size()
        || !std::equal(m_shown.cbegin() + dropped, m_shown.cend(), lines.cbegin())) {
        rebuildLines();
        return;
    }
    // No edit block around the two changes: the document would report one change from the
    // first line to the last, and lay every line out again.
    QTextDocument* doc = m_lines->document();
    QTextCursor cursor(doc);
    if (dropped > 0) {
        cursor.movePosition(QTextCursor::Start);
        if (kept == 0) {
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        } else {
            // Block numbers stand for line numbers, so this relies on each line taking one block.
            // The selection runs to the start of block `dropped` and so includes the break before
            // it: with 2 dropped, blocks 0 and 1 go and the next becomes the first.
            cursor.setPosition(
                doc->findBlockByNumber(int(dropped)).position(), QTextCursor::KeepAnchor);
        }
        cursor.removeSelectedText();
    }
    cursor.movePosition(QTextCursor::End);
    for (qsizetype i = kept; i < lines.size(); ++i)
        appendLine(cursor, lines[i], kept == 0 && i == 0);
    m_shown = lines;
    // A new line brings the newest into view, as a redraw did.
    m_lines->moveCursor(QTextCursor::End);
    m_lines->ensureCursorVisible();
    // Set by hand because `valueChanged` comes only if the scroll bar moves. If the range grows
    // later, when the layout catches up, the range handler then still scrolls to the end.
    m_followNewest = true;
}

void ChatPanel::rebuildLines()
{
    const QList<core::ChatMessage> lines = m_state.messagesOf(m_state.activeChannel());
    m_conversation->setCurrentIndex(lines.isEmpty() ? 1 : 0);
    m_shown = lines;
    m_shownChannel = m_state.activeChannel();
    // Recorded before the loop, because `appendLine` compares each sender with it.
    m_shownMe = m_state.user();
    QTextDocument* doc = m_lines->document();
    doc->clear();
    QTextCursor cursor(doc);
    // One edit block makes the whole fill a single change, so the document is not laid out after
    // each line.
    cursor.beginEditBlock();
    bool first = true;
    for (const core::ChatMessage& line : lines) {
        appendLine(cursor, line, first);
        first = false;
    }
    cursor.endEditBlock();
    m_lines->moveCursor(QTextCursor::End);
    m_lines->ensureCursorVisible();
    m_followNewest = true;
}

// Text of spaces only is not sent and stays in the field. The field is cleared before the callback
// runs, so whatever the callback puts there is kept. The line itself is not added here; it appears
// once the state reports it.
void ChatPanel::send()
{
    const QString body = m_message->text().trimmed();
    if (body.isEmpty())
        return;
    m_message->clear();
    if (m_actions.onSend)
        m_actions.onSend(body);
}

// Trims and lowers the name before testing it, so " News " is tested as "news". A name that fails
// the test stays in the field to be corrected. No entry is made here: the rail gains one when the
// state lists the channel.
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
