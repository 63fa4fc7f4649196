#pragma once

#include <QString>

#include <stdexcept>

namespace verdanix::dock {

/// Raised by the layout operations on input they refuse (malformed stored layout, duplicate panel
/// id, unknown reference). Thrown synchronously to the caller only, never across the event loop.
class LayoutError : public std::runtime_error
{
public:
    explicit LayoutError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    { }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace verdanix::dock
