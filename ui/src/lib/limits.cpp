#include "limits.h"

namespace verdanix::core {

namespace {
const QChar ELLIPSIS(0x2026);
} // namespace

QString clipText(const QString& text, int maxChars)
{
    if (text.size() <= maxChars || maxChars <= 0)
        return maxChars <= 0 ? QString() : text;
    qsizetype keep = maxChars - 1;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + ELLIPSIS;
}

QString clipUtf8(const char* data, qsizetype size, int maxChars)
{
    // A UTF-16 unit takes at least one UTF-8 byte: a prefix of maxChars + 1 units needs at most
    // four bytes a unit; one more unit than the limit tells a cut text from one that fits.
    const qsizetype enough = qsizetype(maxChars + 1) * 4;
    if (size <= enough)
        return clipText(QString::fromUtf8(data, size), maxChars);
    QString prefix = QString::fromUtf8(data, enough);
    // The prefix may end in a sequence cut short (decoded as U+FFFD); it lies past the limit.
    return clipText(prefix, maxChars);
}

QString clipUtf8(const std::string& bytes, int maxChars)
{
    return clipUtf8(bytes.data(), qsizetype(bytes.size()), maxChars);
}

bool RecentSet::insert(const QString& key)
{
    if (m_keys.contains(key))
        return false;
    m_keys.insert(key);
    m_order.push_back(key);
    while (qsizetype(m_order.size()) > m_capacity) {
        m_keys.remove(m_order.front());
        m_order.pop_front();
    }
    return true;
}

} // namespace verdanix::core
