#pragma once

#include <QString>

#include <tl/expected.hpp>

namespace verdanix::core {

/// A failed operation: `message` is the one short text the user sees.
struct Error
{
    QString message;
    bool operator==(const Error&) const = default;
};

template <typename T> using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> fail(QString message)
{
    return tl::unexpected<Error>(Error { std::move(message) });
}

} // namespace verdanix::core
