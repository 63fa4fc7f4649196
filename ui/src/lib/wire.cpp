/*
 * Translates between protobuf messages and the client's own types. The encoders fill a
 * ClientMessage and serialize it to bytes; on the way in, a frame is parsed first and its parts
 * are then converted, with text clipped to fixed limits. FrameDecoder parses into messages it
 * keeps, and takes a shorter path for a frame that holds a single quote. StringPool lets quotes
 * share strings, so a repeated name is not converted again.
 */
#include "wire.h"

#include "limits.h"

#include <QRandomGenerator>

#include <algorithm>

namespace verdanix::core {

namespace {
QByteArray serialize(const verdanix::v1::ClientMessage& message)
{
    // Left unfilled because serialization writes the whole array, which has exactly the message's
    // size.
    QByteArray out(qsizetype(message.ByteSizeLong()), Qt::Uninitialized);
    message.SerializeToArray(out.data(), int(out.size()));
    return out;
}

std::string toStd(const QString& s) { return s.toStdString(); }
} // namespace

QByteArray encodeAuth(const QString& token, double sinceMs)
{
    verdanix::v1::ClientMessage message;
    auto* auth = message.mutable_auth();
    auth->set_token(toStd(token));
    // The cast drops any fraction of a millisecond.
    auth->set_since(static_cast<int64_t>(sinceMs));
    return serialize(message);
}

QByteArray encodeCommand(const QString& line)
{
    verdanix::v1::ClientMessage message;
    message.mutable_command()->set_line(toStd(line));
    return serialize(message);
}

QByteArray encodeChat(const QString& channel, const QString& body)
{
    verdanix::v1::ClientMessage message;
    auto* chat = message.mutable_chat();
    chat->set_channel(toStd(channel));
    chat->set_body(toStd(body));
    return serialize(message);
}

namespace {
// ParseFromArray takes an int, so a larger size is refused before the cast could change it. It
// clears `into` first, so a reused message carries nothing over from the last frame; after a
// failure its content must not be used.
bool parse(const char* data, qsizetype size, google::protobuf::MessageLite& into)
{
    return size <= INT_MAX && into.ParseFromArray(data, int(size));
}
} // namespace

std::optional<verdanix::v1::ServerMessage> decodeServerMessage(const char* data, qsizetype size)
{
    verdanix::v1::ServerMessage message;
    if (!parse(data, size, message))
        return std::nullopt;
    return message;
}

std::optional<verdanix::v1::ServerMessage> decodeServerMessage(const QByteArray& frame)
{
    return decodeServerMessage(frame.constData(), frame.size());
}

bool decodeServerMessage(const QByteArray& frame, verdanix::v1::ServerMessage& into)
{
    return parse(frame.constData(), frame.size(), into);
}

// Entries are keyed by the full text but hold the clipped one, so two long names with the same
// beginning stay separate entries. A later call may drop the entry, so callers should copy the
// string and not keep the reference.
const QString& StringPool::get(const std::string& text)
{
    auto it = m_texts.find(text);
    if (it != m_texts.end())
        return it->second;
    if (m_texts.size() >= MAX_TEXTS) {
        // The first held text from the new one's bucket on: one the hash picks, never all.
        size_t bucket = m_texts.bucket(text);
        // Skips empty buckets and wraps around at the end; a full pool has a filled bucket to stop
        // at.
        while (m_texts.bucket_size(bucket) == 0)
            bucket = (bucket + 1) % m_texts.bucket_count();
        // Copied because erasing destroys the entry that owns the key.
        const std::string victim = m_texts.begin(bucket)->first;
        m_texts.erase(victim);
    }
    return m_texts.emplace(text, clipUtf8(text, NAME_CHARS)).first->second;
}

namespace {
/// Where the quote starts when the frame is one field, the envelope's quote, spanning all of it:
/// tag 0x0a (field 1, length-delimited), a length of at most five varint bytes, then exactly that
/// many bytes. Any other shape (more fields, a repeated quote to merge, another payload) is none.
std::optional<qsizetype> loneQuoteAt(const char* data, qsizetype size)
{
    constexpr uchar QUOTE_TAG = (verdanix::v1::ServerMessage::kQuoteFieldNumber << 3) | 2;
    if (size < 2 || uchar(data[0]) != QUOTE_TAG)
        return std::nullopt;
    quint64 length = 0;
    for (qsizetype i = 1; i < size && i <= 5; ++i) {
        const uchar byte = uchar(data[i]);
        // Each byte adds seven bits, lowest first: 0xac 0x02 gives 44 + (2 << 7) = 300.
        length |= quint64(byte & 0x7f) << (7 * (i - 1));
        if (!(byte & 0x80)) {
            const qsizetype start = i + 1;
            // For a frame of 10 bytes with a one-byte length, start is 2 and the length must be 8.
            return length == quint64(size - start) ? std::optional(start) : std::nullopt;
        }
    }
    return std::nullopt;
}
} // namespace

// The result says which member was filled: m_quote for Quote, m_message for Message. The other
// still holds what an earlier frame left there. The short path parses the quote's bytes directly,
// without building the envelope around them.
FrameDecoder::Decoded FrameDecoder::decode(const QByteArray& frame)
{
    if (const std::optional<qsizetype> at = loneQuoteAt(frame.constData(), frame.size())) {
        if (!parse(frame.constData() + *at, frame.size() - *at, m_quote))
            return Decoded::Invalid;
        return Decoded::Quote;
    }
    return parse(frame.constData(), frame.size(), m_message) ? Decoded::Message : Decoded::Invalid;
}

// Drawn once per process, so hashes made with it agree for the whole run but differ between runs.
size_t wireHashSeed()
{
    static const size_t seed = size_t(QRandomGenerator::system()->generate64());
    return seed;
}

// Compares without building a QString in the common ASCII case.
bool sameText(const QString& text, std::string_view bytes)
{
    if (size_t(text.size()) == bytes.size()) {
        const QChar* units = text.constData();
        size_t i = 0;
        // Stops at the first byte that is not ASCII or does not match.
        while (i < bytes.size() && uchar(bytes[i]) < 0x80 && units[i].unicode() == uchar(bytes[i]))
            ++i;
        if (i == bytes.size())
            return true;
        if (uchar(bytes[i]) < 0x80)
            return false; // an ASCII byte differs
    } else if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; })) {
        return false; // pure ASCII of another length
    }
    // Sizes settle nothing once other characters appear: "é" is one QChar but two UTF-8 bytes, so
    // the bytes are converted and compared in full.
    return text == QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

Quote toQuote(const verdanix::v1::Quote& q, StringPool& pool)
{
    return Quote { pool.get(q.symbol()), q.price(), q.bid(), q.ask(), double(q.ts()),
        pool.get(q.source()) };
}

// The pool lives for this call alone; the quote's strings share their data by reference count and
// outlive it.
Quote toQuote(const verdanix::v1::Quote& q)
{
    StringPool pool;
    return toQuote(q, pool);
}

ChatMessage toChatMessage(const verdanix::v1::ChatMessage& m)
{
    return ChatMessage { clipUtf8(m.channel(), NAME_CHARS), clipUtf8(m.sender(), NAME_CHARS),
        clipUtf8(m.body(), CHAT_BODY_CHARS), double(m.ts()) };
}

NewsItem toNewsItem(const verdanix::v1::NewsItem& n)
{
    QString tone = clipUtf8(n.tone(), NAME_CHARS);
    // A missing tone gets a fixed default, so the item's tone is not empty.
    if (tone.isEmpty())
        tone = QStringLiteral("neu");
    return NewsItem { clipUtf8(n.id(), NAME_CHARS), clipUtf8(n.symbol(), NAME_CHARS),
        clipUtf8(n.headline(), HEADLINE_CHARS), clipUtf8(n.source(), NAME_CHARS),
        clipUtf8(n.url(), URL_CHARS), double(n.ts()), n.score(), tone };
}

AlertFireItem toAlertFire(const verdanix::v1::AlertFire& a)
{
    return AlertFireItem { double(a.rule_id()), clipUtf8(a.symbol(), NAME_CHARS),
        clipUtf8(a.op(), NAME_CHARS), a.threshold(), a.price(), double(a.ts()) };
}

// The separator keeps pairs apart: rule 1 at 23 gives "1|23", rule 12 at 3 gives "12|3".
QString alertKey(const verdanix::v1::AlertFire& a)
{
    return QString::number(a.rule_id()) + QLatin1Char('|') + QString::number(a.ts());
}

} // namespace verdanix::core
