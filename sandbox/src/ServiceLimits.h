#pragma once

#include <QtGlobal>

namespace sandbox {

/// Settings of the live gateway, and the limits that keep one connection or one user from
/// taking it down for everybody.
struct GatewayOptions
{
    int tickMs = 250; ///< market tick period
    int newsEveryMs = 45000; ///< a new headline this often (0: none)
    /// A sample user says a line this often, in "general" and "crypto" by turns (0: never).
    int chatterEveryMs = 0;
    qint64 replayWindowMs = 120000; ///< how long deliveries are kept for replay
    qsizetype replayCap = 200000; ///< most deliveries kept for replay
    qint64 replayMaxBytes = 32 * 1024 * 1024; ///< most bytes of deliveries kept for replay
    /// A connection with more output than this unsent is cut off. A replay in progress does not
    /// count, only the live frames queued behind it: the replay is written only as fast as the
    /// connection takes it.
    qint64 maxPendingBytes = 4 * 1024 * 1024;
    /// Replay is written on while less than this is unsent; well below maxPendingBytes.
    qint64 replayChunkBytes = 256 * 1024;
    quint64 maxFrameBytes = 64 * 1024; ///< larger incoming frames close the connection
    int authTimeoutMs = 10000; ///< a connection without a valid Auth by then is closed
    int closeTimeoutMs = 5000; ///< a peer that does not finish the closing handshake is dropped
    int maxBadFrames = 10; ///< this many text or undecodable frames close the connection
    double chatLinesPerSecond = 5; ///< sustained chat lines per user (all connections together)
    double chatBurst = 10; ///< chat lines a user may send at once before the rate applies
    int newChannelsPerMinute = 3; ///< public channels one user may open per minute
    int maxChannelsPerUser = 20; ///< public channels one user may open in all
};

/// Limits of the REST listeners.
struct HttpOptions
{
    qint64 maxBodyBytes = 1 << 20; ///< larger bodies are refused on their Content-Length
    qint64 maxHeadBytes = 64 * 1024; ///< request line and headers together
    int requestTimeoutMs = 10000; ///< a request must arrive whole this soon after its first byte
    int idleTimeoutMs = 30000; ///< a connection without traffic this long is closed
    int answerTimeoutMs = 60000; ///< an answer not begun this long after its request: dropped
};

} // namespace sandbox
