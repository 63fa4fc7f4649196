#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <deque>
#include <string>

namespace verdanix::core {

// What a service or another user may put in front of the terminal is cut where it enters, so
// that no burst, however large its items, costs more than the terminal can show.

/// A chat body as shown; the rest is cut and marked "…". A screenful of text at the chat
/// panel's width, far past what anyone types into one line.
inline constexpr int CHAT_BODY_CHARS = 4000;
/// A headline: the news panel wraps it, and no wire headline is a paragraph.
inline constexpr int HEADLINE_CHARS = 500;
/// A symbol, a display name, a username or a channel: one line of a narrow rail or column.
inline constexpr int NAME_CHARS = 64;
/// A link: the longest addresses browsers keep in practice.
inline constexpr int URL_CHARS = 2048;
/// An error or detail text: one or two lines under a form or in the log. A 10 MB detail would
/// stretch the login form off the screen.
inline constexpr int DETAIL_CHARS = 500;

/// The news seed keeps its newest items: more than a session reads, and the panel lists them
/// all.
inline constexpr int NEWS_SEED_ITEMS = 500;
/// Public channels in the rail; a channel pushed past it is not added (nor are its lines held).
inline constexpr int CHANNELS_CAP = 500;
/// Users offered for direct messages in the rail, and direct-message conversations held.
inline constexpr int DM_PEERS_CAP = 500;
/// Usernames known from presence: enough for every presence dot of the rail, and bounded
/// against a gateway that reports a crowd.
inline constexpr int PRESENCE_USERS_CAP = 5000;
/// How many recent news ids and alert keys are remembered to drop repeats. A repeat comes from a
/// replay of the live tail after a reconnect, so a window of recent keys catches every one; the
/// window is well past the items held (the news seed and live tail, the 50 alerts).
inline constexpr int NEWS_IDS_WINDOW = 2000;
inline constexpr int ALERT_KEYS_WINDOW = 2000;

/// `text` cut to at most `maxChars` UTF-16 units, the cut marked with "…" (which counts towards
/// the limit); never splits a surrogate pair.
QString clipText(const QString& text, int maxChars);

/// The UTF-8 `bytes` decoded and clipped as clipText, without decoding more than the limit
/// needs: a megabyte field costs no more than a short one.
QString clipUtf8(const std::string& bytes, int maxChars);
QString clipUtf8(const char* data, qsizetype size, int maxChars);

/// A set of the most recent keys: inserting past `capacity` forgets the oldest. GUI thread only.
class RecentSet
{
public:
    explicit RecentSet(int capacity)
        : m_capacity(capacity)
    { }

    bool contains(const QString& key) const { return m_keys.contains(key); }
    /// Adds the key (a known one is left where it is); returns false when it was known.
    bool insert(const QString& key);
    qsizetype size() const { return m_keys.size(); }

private:
    int m_capacity;
    QSet<QString> m_keys;
    std::deque<QString> m_order;
};

} // namespace verdanix::core
