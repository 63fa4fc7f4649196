#pragma once

#include "ServiceLimits.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>

class QTcpSocket;

namespace sandbox {

/// Follows one direction of a WebSocket connection byte by byte: the HTTP head up to its blank
/// line, then frame headers and the payloads they announce. Holds no payload, so any stream is
/// followed in constant memory.
class FrameScanner
{
public:
    enum class Verdict {
        Ok,
        Unmasked, ///< a client frame without a masking key
        TooLarge, ///< a frame announcing more than the cap
        HeadTooLong, ///< no blank line within the cap of the HTTP head
    };

    /// @p requireMask for the client's direction; @p maxFrameBytes 0 for no cap.
    FrameScanner(bool requireMask, quint64 maxFrameBytes, qsizetype maxHeadBytes);

    /// Follows @p size bytes at @p data; returns how many of them are fine to pass on. Stops
    /// short, with verdict() saying why, before the byte that breaks a rule; after that it takes
    /// nothing more.
    qsizetype scan(const char* data, qsizetype size);
    Verdict verdict() const { return m_verdict; }
    /// Past the HTTP head and between two frames: a frame of our own may be put in here.
    bool atFrameBoundary() const;
    /// Bytes that can be passed on without crossing a frame boundary (at least 1).
    quint64 untilBoundary() const;
    /// The first line of the HTTP head, as far as it has come.
    const QByteArray& statusLine() const { return m_firstLine; }

private:
    /// Header bytes up to the end of the payload length, once the second byte is in.
    int lengthEnd() const;
    int headerSize() const;
    quint64 announcedLength() const;

    bool m_requireMask;
    quint64 m_maxFrameBytes;
    qsizetype m_maxHeadBytes;
    Verdict m_verdict = Verdict::Ok;
    bool m_inHead = true;
    bool m_firstLineDone = false;
    qsizetype m_headBytes = 0;
    quint32 m_lastFour = 0;
    QByteArray m_firstLine;
    std::array<uchar, 14> m_header {};
    int m_headerBytes = 0;
    quint64 m_payloadLeft = 0;
};

/// Stands between a client's TCP connection and Qt's WebSocket server, which reads an internal
/// socket pair instead of the client: every byte is passed on only after its frame header has
/// been checked, so the server never decodes a client frame without a masking key. Qt accepts
/// those; the protocol wants the connection closed with "protocol error", which the guard does
/// itself at the next frame boundary of the server's output. Output is passed back only as fast
/// as the client takes it, so a client that stops reading still backs up into the server's
/// socket, where the gateway measures it. Deletes itself once both sides are closed.
class FrameGuard final : public QObject
{
    Q_OBJECT
public:
    /// Takes over @p client. From @p options: maxFrameBytes caps a client frame (larger ones
    /// close with "too big"), authTimeoutMs bounds the HTTP handshake, closeTimeoutMs how long a
    /// closed side may linger.
    FrameGuard(QTcpSocket* client, const GatewayOptions& options, QObject* parent = nullptr);
    ~FrameGuard() override;

    /// The socket to hand to QWebSocketServer::handleConnection; nullptr when no pair could be
    /// made (the client is closed then). Once upgraded it belongs to its QWebSocket.
    QTcpSocket* inner() const { return m_inner; }

private:
    void pumpIn();
    void pumpOut();
    void refuse(quint16 closeCode);
    void finishRefusal();
    void onPipeClosed();
    void onClientClosed();
    void reapIfDone();

    QTcpSocket* m_client;
    QTcpSocket* m_pipe; ///< our end of the pair
    QPointer<QTcpSocket> m_inner; ///< the server's end; not ours once upgraded
    FrameScanner m_in;
    FrameScanner m_out;
    quint16 m_refusal = 0; ///< close code owed to the client, 0 while all is well
    bool m_refusalSent = false;
    QTimer m_linger;
    QTimer m_handshake; ///< Qt bounds a handshake only on connections it accepts itself
};

} // namespace sandbox
