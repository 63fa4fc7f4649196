#pragma once

#include <QtGlobal>

namespace verdanix::core {

/// "Only the newest answer counts", for a view whose requests can be superseded (a new symbol, a
/// new term, a new read): issue() a token per request, carry it into the request's callback, and
/// apply the answer only when isNewest(token). An older answer that arrives late is dropped.
/// Single-threaded, like the views that use it.
class Latest
{
public:
    /// Names one request of the Latest that issued it.
    class Token
    {
    public:
        bool operator==(const Token&) const = default;

    private:
        friend class Latest;
        explicit Token(quint64 number)
            : m_number(number)
        { }
        quint64 m_number;
    };

    /// The token of a new request; every token issued before is stale from now on.
    Token issue()
    {
        m_dropped = false;
        return Token(++m_newest);
    }
    /// The request of `token` is the newest one, and has not been dropped.
    bool isNewest(Token token) const { return !m_dropped && token.m_number == m_newest; }
    /// Makes every token issued so far stale: the answers still on their way belong to something
    /// that is gone.
    void drop() { m_dropped = true; }
    /// How many requests were issued.
    quint64 issued() const { return m_newest; }

private:
    quint64 m_newest = 0;
    bool m_dropped = false;
};

} // namespace verdanix::core
