#pragma once

#include "records.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <unordered_map>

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

/// Texts that frames repeat over and over (symbols, sources), converted once: a tick of a known
/// symbol then builds no new string. Holds at most `MAX_TEXTS`; past that it starts afresh, so a
/// stream of ever new names cannot grow it without end.
class StringPool
{
public:
    static constexpr size_t MAX_TEXTS = 4096;
    const QString& get(const std::string& text);
    size_t size() const { return m_texts.size(); }

private:
    std::unordered_map<std::string, QString> m_texts;
};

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
