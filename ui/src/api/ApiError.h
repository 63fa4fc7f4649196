#pragma once

#include <QString>

#include <tl/expected.hpp>

namespace verdanix::api {

/// JSON-RPC 2.0 error codes of the automation API: the standard ones, then ours in the range the
/// protocol leaves to servers.
namespace code {
inline constexpr int PARSE_ERROR = -32700;
inline constexpr int INVALID_REQUEST = -32600;
inline constexpr int METHOD_NOT_FOUND = -32601;
inline constexpr int INVALID_PARAMS = -32602;
inline constexpr int INTERNAL_ERROR = -32603;
inline constexpr int UNKNOWN_PANEL = -32001;
inline constexpr int NOT_CONNECTED = -32002;
inline constexpr int RATE_LIMITED = -32003;
inline constexpr int LINE_TOO_LONG = -32004;
inline constexpr int TOO_MANY_CLIENTS = -32005;
inline constexpr int NO_TABLE = -32006;
inline constexpr int NO_CHART = -32007;
inline constexpr int FAILED = -32008;
} // namespace code

/// A refused request: its JSON-RPC code and the one text a script shows its user.
struct ApiError
{
    int code = code::FAILED;
    QString message;
    bool operator==(const ApiError&) const = default;
};

template <typename T> using ApiResult = tl::expected<T, ApiError>;

inline tl::unexpected<ApiError> refuse(int errorCode, QString message)
{
    return tl::unexpected<ApiError>(ApiError { errorCode, std::move(message) });
}

} // namespace verdanix::api
