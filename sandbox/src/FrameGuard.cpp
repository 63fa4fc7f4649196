#include "FrameGuard.h"

#include <QTcpSocket>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace sandbox {

namespace {
/// How far either side may run ahead of the other, in each buffer between them. Small, so that
/// a client that stops reading backs up into the server's socket soon and the gateway's cut-off
/// sees it there, nearly as it would without the guard.
constexpr qint64 CHUNK_BYTES = 64 * 1024;
/// The REST listeners allow as much for a request line and its headers.
constexpr qsizetype MAX_HEAD_BYTES = 64 * 1024;
constexpr quint16 CLOSE_PROTOCOL_ERROR = 1002;
constexpr quint16 CLOSE_TOO_BIG = 1009;

bool isUpgrade(const QByteArray& statusLine) { return statusLine.startsWith("HTTP/1.1 101"); }
} // namespace

FrameScanner::FrameScanner(bool requireMask, quint64 maxFrameBytes, qsizetype maxHeadBytes)
    : m_requireMask(requireMask)
    , m_maxFrameBytes(maxFrameBytes)
    , m_maxHeadBytes(maxHeadBytes)
{ }

int FrameScanner::lengthEnd() const
{
    if (m_headerBytes < 2)
        return 2;
    const int length7 = m_header[1] & 0x7F;
    return 2 + (length7 == 126 ? 2 : length7 == 127 ? 8 : 0);
}

int FrameScanner::headerSize() const
{
    return lengthEnd() + (m_headerBytes >= 2 && (m_header[1] & 0x80) ? 4 : 0);
}

quint64 FrameScanner::announcedLength() const
{
    const int length7 = m_header[1] & 0x7F;
    if (length7 < 126)
        return quint64(length7);
    const int bytes = length7 == 126 ? 2 : 8;
    quint64 length = 0;
    for (int i = 0; i < bytes; ++i)
        length = (length << 8) | m_header[size_t(2 + i)];
    return length;
}

qsizetype FrameScanner::scan(const char* data, qsizetype size)
{
    qsizetype i = 0;
    while (i < size && m_verdict == Verdict::Ok) {
        const auto byte = uchar(data[i]);
        if (m_inHead) {
            if (m_headBytes >= m_maxHeadBytes) {
                m_verdict = Verdict::HeadTooLong;
                break;
            }
            ++m_headBytes;
            ++i;
            if (!m_firstLineDone) {
                if (byte == '\r' || byte == '\n')
                    m_firstLineDone = true;
                else if (m_firstLine.size() < 64)
                    m_firstLine += char(byte);
            }
            m_lastFour = (m_lastFour << 8) | byte;
            if (m_lastFour == 0x0D0A0D0A)
                m_inHead = false;
            continue;
        }
        if (m_payloadLeft > 0) {
            const quint64 take = std::min<quint64>(m_payloadLeft, quint64(size - i));
            i += qsizetype(take);
            m_payloadLeft -= take;
            continue;
        }
        // The mask bit is the top bit of the second header byte: refuse before passing it on,
        // so the server never sees a header it would decode.
        if (m_headerBytes == 1 && m_requireMask && !(byte & 0x80)) {
            m_verdict = Verdict::Unmasked;
            break;
        }
        m_header[size_t(m_headerBytes++)] = byte;
        // Refused on the byte that completes the length, before a mask key is waited for.
        if (m_headerBytes == lengthEnd() && m_maxFrameBytes > 0
            && announcedLength() > m_maxFrameBytes) {
            --m_headerBytes;
            m_verdict = Verdict::TooLarge;
            break;
        }
        if (m_headerBytes == headerSize()) {
            m_payloadLeft = announcedLength();
            m_headerBytes = 0;
        }
        ++i;
    }
    return i;
}

bool FrameScanner::atFrameBoundary() const
{
    return !m_inHead && m_headerBytes == 0 && m_payloadLeft == 0;
}

quint64 FrameScanner::untilBoundary() const { return m_payloadLeft > 0 ? m_payloadLeft : 1; }

FrameGuard::FrameGuard(QTcpSocket* client, const GatewayOptions& options, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_pipe(new QTcpSocket(this))
    , m_in(true, options.maxFrameBytes, MAX_HEAD_BYTES)
    , m_out(false, 0, MAX_HEAD_BYTES)
{
    m_client->setParent(this);
    // Bounded reads turn a flood from either side into TCP back-pressure on it.
    m_client->setReadBufferSize(CHUNK_BYTES);
    m_pipe->setReadBufferSize(CHUNK_BYTES);
    m_linger.setSingleShot(true);
    m_linger.setInterval(options.closeTimeoutMs);
    m_handshake.setSingleShot(true);
    m_handshake.setInterval(options.authTimeoutMs);
    const auto drop = [this] {
        m_client->abort();
        m_pipe->abort();
        reapIfDone();
    };
    connect(&m_linger, &QTimer::timeout, this, drop);
    connect(&m_handshake, &QTimer::timeout, this, drop);
    m_handshake.start();

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        m_client->abort();
        reapIfDone();
        return;
    }
    const int buffer = int(CHUNK_BYTES);
    for (const int fd : fds) {
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    auto* inner = new QTcpSocket;
    if (!m_pipe->setSocketDescriptor(fds[1])) {
        ::close(fds[1]);
        ::close(fds[0]);
        delete inner;
        m_client->abort();
        reapIfDone();
        return;
    }
    if (!inner->setSocketDescriptor(fds[0])) {
        ::close(fds[0]);
        delete inner;
        m_pipe->abort();
        m_client->abort();
        reapIfDone();
        return;
    }
    m_inner = inner;

    connect(m_client, &QTcpSocket::readyRead, this, &FrameGuard::pumpIn);
    connect(m_pipe, &QTcpSocket::bytesWritten, this, &FrameGuard::pumpIn);
    connect(m_pipe, &QTcpSocket::readyRead, this, &FrameGuard::pumpOut);
    connect(m_client, &QTcpSocket::bytesWritten, this, &FrameGuard::pumpOut);
    connect(m_client, &QTcpSocket::disconnected, this, &FrameGuard::onClientClosed);
    connect(m_pipe, &QTcpSocket::disconnected, this, &FrameGuard::onPipeClosed);
    // Bytes may have arrived before the guard was listening.
    if (m_client->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &FrameGuard::pumpIn, Qt::QueuedConnection);
}

FrameGuard::~FrameGuard()
{
    m_client->disconnect(this);
    m_pipe->disconnect(this);
    // Once upgraded the server's end belongs to its QWebSocket; before that it is ours.
    if (m_inner && !isUpgrade(m_out.statusLine()))
        m_inner->deleteLater();
}

void FrameGuard::pumpIn()
{
    while (m_refusal == 0 && m_client->bytesAvailable() > 0
        && m_pipe->state() == QAbstractSocket::ConnectedState
        && m_pipe->bytesToWrite() < CHUNK_BYTES) {
        const QByteArray chunk = m_client->read(CHUNK_BYTES);
        const qsizetype good = m_in.scan(chunk.constData(), chunk.size());
        m_pipe->write(chunk.constData(), good);
        if (good < chunk.size()) {
            refuse(m_in.verdict() == FrameScanner::Verdict::TooLarge ? CLOSE_TOO_BIG
                                                                     : CLOSE_PROTOCOL_ERROR);
            return;
        }
    }
}

void FrameGuard::pumpOut()
{
    const bool pipeOpen = m_pipe->state() == QAbstractSocket::ConnectedState;
    // Once the server is gone its last words go out whatever the client's backlog: the pipe's
    // read buffer bounds them.
    while (!m_refusalSent && m_pipe->bytesAvailable() > 0
        && (!pipeOpen || m_client->bytesToWrite() < CHUNK_BYTES)) {
        qint64 want = CHUNK_BYTES;
        if (m_refusal != 0) {
            // Our close frame must not land inside one of the server's frames.
            if (m_out.atFrameBoundary())
                break;
            want = qint64(std::min<quint64>(m_out.untilBoundary(), quint64(CHUNK_BYTES)));
        }
        const QByteArray chunk = m_pipe->read(want);
        m_out.scan(chunk.constData(), chunk.size());
        m_client->write(chunk);
        if (m_out.atFrameBoundary())
            m_handshake.stop();
    }
    if (m_refusal != 0 && !m_refusalSent
        && (m_out.atFrameBoundary() || m_out.statusLine().isEmpty() || !pipeOpen))
        finishRefusal();
}

void FrameGuard::refuse(quint16 closeCode)
{
    m_refusal = closeCode;
    // Nothing more from this client reaches the server.
    m_client->setReadBufferSize(1);
    m_client->readAll();
    pumpOut();
}

void FrameGuard::finishRefusal()
{
    m_refusalSent = true;
    if (isUpgrade(m_out.statusLine()) && m_out.atFrameBoundary()) {
        const char frame[] = { char(0x88), 0x02, char(m_refusal >> 8), char(m_refusal & 0xFF) };
        m_client->write(frame, sizeof frame);
    }
    m_client->disconnectFromHost();
    // The server learns at once; whatever it still writes is dropped.
    m_pipe->abort();
    if (m_client->state() != QAbstractSocket::UnconnectedState)
        m_linger.start();
    reapIfDone();
}

void FrameGuard::onPipeClosed()
{
    pumpOut();
    if (!m_refusalSent) {
        m_client->disconnectFromHost();
        if (m_client->state() != QAbstractSocket::UnconnectedState)
            m_linger.start();
    }
    reapIfDone();
}

void FrameGuard::onClientClosed()
{
    // The server reads what was passed on, then the end of the stream.
    m_pipe->disconnectFromHost();
    if (m_pipe->state() != QAbstractSocket::UnconnectedState)
        m_linger.start();
    reapIfDone();
}

void FrameGuard::reapIfDone()
{
    if (m_client->state() == QAbstractSocket::UnconnectedState
        && m_pipe->state() == QAbstractSocket::UnconnectedState)
        deleteLater();
}

} // namespace sandbox
