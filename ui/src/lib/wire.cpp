#include "wire.h"

namespace verdanix::core {

namespace {
QByteArray serialize(const verdanix::v1::ClientMessage& message)
{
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
bool parse(const char* data, qsizetype size, verdanix::v1::ServerMessage& into)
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

const QString& StringPool::get(const std::string& text)
{
    auto it = m_texts.find(text);
    if (it != m_texts.end())
        return it->second;
    if (m_texts.size() >= MAX_TEXTS)
        m_texts.clear();
    return m_texts.emplace(text, fromStd(text)).first->second;
}

Quote toQuote(const verdanix::v1::Quote& q, StringPool& pool)
{
    return Quote { pool.get(q.symbol()), q.price(), q.bid(), q.ask(), double(q.ts()),
        pool.get(q.source()) };
}

Quote toQuote(const verdanix::v1::Quote& q)
{
    StringPool pool;
    return toQuote(q, pool);
}

ChatMessage toChatMessage(const verdanix::v1::ChatMessage& m)
{
    return ChatMessage { fromStd(m.channel()), fromStd(m.sender()), fromStd(m.body()),
        double(m.ts()) };
}

NewsItem toNewsItem(const verdanix::v1::NewsItem& n)
{
    QString tone = fromStd(n.tone());
    if (tone.isEmpty())
        tone = QStringLiteral("neu");
    return NewsItem { fromStd(n.id()), fromStd(n.symbol()), fromStd(n.headline()),
        fromStd(n.source()), fromStd(n.url()), double(n.ts()), n.score(), tone };
}

AlertFireItem toAlertFire(const verdanix::v1::AlertFire& a)
{
    return AlertFireItem { double(a.rule_id()), fromStd(a.symbol()), fromStd(a.op()), a.threshold(),
        a.price(), double(a.ts()) };
}

QString alertKey(const verdanix::v1::AlertFire& a)
{
    return QString::number(a.rule_id()) + QLatin1Char('|') + QString::number(a.ts());
}

} // namespace verdanix::core
