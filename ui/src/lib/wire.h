#pragma once

#include "records.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "verdanix/v1/gateway.pb.h"

namespace verdanix::core {

// Frames of the gateway socket: one serialized envelope per binary message, exactly one payload
// member set. The terminal writes ClientMessage and reads ServerMessage.

/// The first frame of every connection. `sinceMs` 0 (a fresh connection) stays off the wire.
QByteArray encodeAuth(const QString& token, double sinceMs);
QByteArray encodeCommand(const QString& line);
/// A chat line; the sender is never written, the gateway stamps it.
QByteArray encodeChat(const QString& channel, const QString& body);

/// Decodes one received frame; none when the bytes are not a valid ServerMessage. A frame with
/// no payload, or with one this build does not know, decodes with PAYLOAD_NOT_SET.
std::optional<verdanix::v1::ServerMessage> decodeServerMessage(const QByteArray& frame);
std::optional<verdanix::v1::ServerMessage> decodeServerMessage(const char* data, qsizetype size);
/// The same decoding into a message that is reused from frame to frame (parsing into it keeps
/// its allocations); returns false, leaving `into` unspecified, when the bytes do not decode.
bool decodeServerMessage(const QByteArray& frame, verdanix::v1::ServerMessage& into);

/// Decodes received frames into messages it keeps from frame to frame. A frame that is a quote and
/// nothing else (nearly every frame of a stream) is parsed into a standalone Quote: a reused
/// message keeps its strings' buffers, whereas the envelope frees its payload member and makes it
/// anew on every frame. Either way the generated parser reads the bytes, and the result is the one
/// the envelope would hold.
class FrameDecoder
{
public:
    enum class Decoded { Invalid, Quote, Message };
    /// Invalid when the bytes are not a valid ServerMessage; Quote when the frame is a lone quote,
    /// then in quote(); Message otherwise, then in message(). Both stay valid until the next call.
    Decoded decode(const QByteArray& frame);
    const verdanix::v1::Quote& quote() const { return m_quote; }
    const verdanix::v1::ServerMessage& message() const { return m_message; }

private:
    verdanix::v1::ServerMessage m_message;
    verdanix::v1::Quote m_quote;
};

/// Texts that frames repeat over and over (symbols, sources), converted once: a tick of a known
/// symbol then builds no new string. Holds at most `MAX_TEXTS`; past that each new text takes the
/// place of one held text, so a stream of ever new names cannot grow it without end while the
/// names in use stay converted.
class StringPool
{
public:
    static constexpr size_t MAX_TEXTS = size_t(1) << 16;
    const QString& get(const std::string& text);
    size_t size() const { return m_texts.size(); }

private:
    std::unordered_map<std::string, QString> m_texts;
};

/// A seeded hash of a short byte string, inline and without a loop for up to 16 bytes: what the
/// index below spends on every tick. The seed is drawn once per process.
size_t wireHashSeed();
inline size_t wireHash(std::string_view key, size_t seed)
{
    constexpr quint64 K1 = 0x9e3779b97f4a7c15ull;
    constexpr quint64 K2 = 0xbf58476d1ce4e5b9ull;
    const auto load64 = [](const char* p) {
        quint64 v;
        std::memcpy(&v, p, 8);
        return v;
    };
    const auto load32 = [](const char* p) {
        quint32 v;
        std::memcpy(&v, p, 4);
        return quint64(v);
    };
    const char* p = key.data();
    size_t n = key.size();
    quint64 h = quint64(seed) ^ (quint64(n) * K1);
    quint64 a = 0;
    quint64 b = 0;
    while (n > 16) {
        h = (h ^ load64(p)) * K2;
        h = (h ^ load64(p + 8) ^ (h >> 29)) * K1;
        p += 16;
        n -= 16;
    }
    // The last 1 to 16 bytes as two overlapping words.
    if (n >= 8) {
        a = load64(p);
        b = load64(p + n - 8);
    } else if (n >= 4) {
        a = load32(p);
        b = load32(p + n - 4);
    } else if (n > 0) {
        a = (quint64(uchar(p[0])) << 16) | (quint64(uchar(p[n / 2])) << 8) | uchar(p[n - 1]);
    }
    h = (h ^ a) * K2;
    h = (h ^ b ^ (h >> 31)) * K1;
    return size_t(h ^ (h >> 32));
}

/// Texts as they arrive on the wire (symbols), each mapped to what the reader keeps for it, found
/// from the frame's bytes without building a string: one seeded hash and, on a hit, one compare of
/// a few bytes. Holds at most `MAX_ENTRIES`; past that each new key takes the place of one held
/// key, so a stream of ever new names cannot grow it without end while the others stay found
/// (what it points to is owned elsewhere and stays).
template <typename T> class WireIndex
{
public:
    static constexpr size_t MAX_ENTRIES = size_t(1) << 16;

    T* find(std::string_view key) const
    {
        if (m_entries.empty())
            return nullptr;
        return m_entries[probe(key, hashOf(key))].value;
    }

    /// Maps `key` to `value` (non-null), replacing what it was mapped to.
    void insert(std::string_view key, T* value)
    {
        const size_t hash = hashOf(key);
        if (!m_entries.empty()) {
            if (Entry& held = m_entries[probe(key, hash)]; held.value) {
                held.value = value;
                return;
            }
        }
        if (m_count >= MAX_ENTRIES)
            evictNear(hash);
        // At most half full: a probe ends within a step or two.
        if ((m_count + 1) * 2 > m_entries.size())
            grow();
        m_entries[probe(key, hash)] = Entry { hash, std::string(key), value };
        ++m_count;
    }

    void clear()
    {
        m_entries = {};
        m_count = 0;
    }

    size_t size() const { return m_count; }

private:
    struct Entry
    {
        size_t hash = 0;
        std::string key;
        T* value = nullptr; // null: a free place
    };

    size_t hashOf(std::string_view key) const { return wireHash(key, m_seed); }

    /// The place holding `key`, or the free place where it goes (the table is never full).
    size_t probe(std::string_view key, size_t hash) const
    {
        const size_t mask = m_entries.size() - 1;
        size_t i = hash & mask;
        while (m_entries[i].value && (m_entries[i].hash != hash || m_entries[i].key != key))
            i = (i + 1) & mask;
        return i;
    }

    /// Frees the first held place from the home of `hash` on: an entry the hash picks, so no
    /// order of arrival is favoured. Later entries of its run move back into the gap, as a probe
    /// stops at the first free place.
    void evictNear(size_t hash)
    {
        const size_t mask = m_entries.size() - 1;
        size_t gap = hash & mask;
        while (!m_entries[gap].value)
            gap = (gap + 1) & mask;
        m_entries[gap] = {};
        --m_count;
        for (size_t i = (gap + 1) & mask; m_entries[i].value; i = (i + 1) & mask) {
            // An entry stays when its home lies cyclically within (gap, i].
            const size_t home = m_entries[i].hash & mask;
            if (((i - home) & mask) < ((i - gap) & mask))
                continue;
            m_entries[gap] = std::exchange(m_entries[i], Entry {});
            gap = i;
        }
    }

    void grow()
    {
        const size_t size = std::max<size_t>(16, m_entries.size() * 2);
        std::vector<Entry> old = std::exchange(m_entries, std::vector<Entry>(size));
        const size_t mask = size - 1;
        for (Entry& e : old) {
            if (!e.value)
                continue;
            size_t i = e.hash & mask;
            while (m_entries[i].value)
                i = (i + 1) & mask;
            m_entries[i] = std::move(e);
        }
    }

    size_t m_seed = wireHashSeed();
    std::vector<Entry> m_entries; // a power of two in size once used
    size_t m_count = 0;
};

/// Whether `text` reads the same as the UTF-8 `bytes`; cheap for the ASCII texts frames repeat.
bool sameText(const QString& text, std::string_view bytes);

// Conversions into the records the views read: int64 instants and ids become doubles (exact below
// 2^53), an empty news tone reads as "neu".
Quote toQuote(const verdanix::v1::Quote& q);
/// The same, with the symbol and source taken from `pool`.
Quote toQuote(const verdanix::v1::Quote& q, StringPool& pool);
ChatMessage toChatMessage(const verdanix::v1::ChatMessage& m);
NewsItem toNewsItem(const verdanix::v1::NewsItem& n);
AlertFireItem toAlertFire(const verdanix::v1::AlertFire& a);

/// The de-duplication key of an alert firing: the decimal rule id, "|", the decimal firing time.
QString alertKey(const verdanix::v1::AlertFire& a);

inline QString fromStd(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace verdanix::core
