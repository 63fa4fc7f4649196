#pragma once

#include "dock/ChangeBatcher.h"
#include "lib/GatewayState.h"

#include <QAbstractButton>
#include <QHash>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTextCursor;
class QTextEdit;
class QVBoxLayout;

namespace verdanix::ui {

/// Title of the chat panel: "DM · <peer's display name>" (or the peer's username when no user
/// record matches) for a direct-message channel, "CHAT · #<channel>" otherwise.
QString chatTitle(
    const QString& activeChannel, const QString& username, const QList<core::UserInfo>& users);

/// Placeholder of the message field: "message <peer> privately…" or "message #<channel>…".
QString chatPlaceholder(const QString& activeChannel, const QString& username);

/// A line's time in local time, 24-hour "HH:mm:ss".
QString fmtChatTime(double tsMs);

/// One entry of the channel rail: optional presence dot, name (elided), optional unread dot.
/// Clicking never takes the keyboard focus: the focus stays where the user was typing.
class RailEntry final : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Dot { None, Offline, Online };
    RailEntry(
        const QString& name, Dot presence, bool unread, bool active, QWidget* parent = nullptr);

    /// The name as shown (plain text, elided when it does not fit).
    QString name() const { return m_name; }
    bool isActive() const { return m_active; }
    friend struct TestAccess;
    Dot presence() const { return m_presence; }
    void setName(const QString& name);
    void setPresence(Dot presence);
    void setUnread(bool unread);
    void setActive(bool active);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_name;
    Dot m_presence;
    bool m_unread;
    bool m_active;
    bool m_hover = false;
};

/// The chat: a rail of public channels and direct messages, the active channel's lines, and the
/// message field. Reads the gateway state; acts through the three callbacks.
class ChatPanel final : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const QString& body)> onSend;
        std::function<void(const QString& channel)> onChannel;
        std::function<void(const QString& username)> onDm;
    };
    ChatPanel(const core::GatewayState& state, Actions actions, QWidget* parent = nullptr);

    friend struct TestAccess;
    QTextEdit* lines() const { return m_lines; }
    QWidget* rail() const { return m_rail; }
    /// The rail entries in rail order, channels first, then direct messages.
    QList<RailEntry*> entries() const;
    bool showsEmpty() const;

private:
    /// Brings the rail in line with the state. Entries are kept per channel and per user and
    /// updated in place; only a channel or user that appears or goes adds or removes one.
    void refreshRail();
    RailEntry* channelEntry(const QString& channel);
    RailEntry* dmEntry(const QString& username);
    /// Brings the conversation in line with the active channel's lines. Lines that arrive after
    /// the ones shown are appended and lines that fell off the front are removed, so a new line
    /// costs one block, whatever the length of the conversation; anything else is redrawn whole.
    void syncLines();
    void rebuildLines();
    void appendLine(QTextCursor& cursor, const core::ChatMessage& line, bool first);
    void send();
    void addChannel();

    const core::GatewayState& m_state;
    Actions m_actions;
    QWidget* m_rail;
    QVBoxLayout* m_channelList;
    QVBoxLayout* m_dmList;
    QHash<QString, RailEntry*> m_channelEntries; ///< by channel
    QHash<QString, RailEntry*> m_dmEntries; ///< by username
    QLabel* m_nobody;
    QLineEdit* m_newChannel;
    QStackedWidget* m_conversation;
    QTextEdit* m_lines;
    QLabel* m_me;
    QLineEdit* m_message;
    bool m_followNewest = true; ///< the conversation is scrolled to its end
    QList<core::ChatMessage> m_shown; ///< the lines in the document, in order
    QString m_shownChannel;
    QString m_shownMe; ///< the display name the senders were coloured against
    /// A burst of changes (a flood of lines, channels or presence) is brought in once per turn
    /// of the event loop, not once per change.
    dock::ChangeBatcher* m_railBatch;
    dock::ChangeBatcher* m_linesBatch;
};

} // namespace verdanix::ui
