#include "server/HttpConnection.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace varnel {

HttpConnection::HttpConnection(int descriptor, const QHostAddress& peer, Timeouts timeouts, QObject* parent)
    : QObject(parent)
    , m_descriptor(descriptor)
    , m_peer(peer)
    , m_timeouts(timeouts)
    , m_readNotifier(new QSocketNotifier(descriptor, QSocketNotifier::Read, this))
{
    connect(m_readNotifier, &QSocketNotifier::activated, this, &HttpConnection::onReadable);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpConnection::onTimeout);
    m_timer.start(m_timeouts.readMs);
}

HttpConnection::~HttpConnection()
{
    if (m_state != State::closed) {
        delete m_readNotifier;
        delete m_writeNotifier;
        ::close(m_descriptor);
        if (m_file >= 0)
            ::close(m_file);
    }
}

void HttpConnection::onReadable()
{
    char buffer[16384];
    if (m_state != State::reading) {
        // Bytes past the request are read and dropped: unread ones make close() send a reset
        // that can destroy the answer in flight.
        const ssize_t count = ::recv(m_descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count > 0 || (count < 0 && (errno == EAGAIN || errno == EINTR)))
            return;
        if (m_state == State::draining) {
            closeNow();
            return;
        }
        // The peer ended its sending (or the socket failed) while the answer is still being
        // made or sent: nothing more to read, and the send shows whether the peer still listens.
        stopReading();
        return;
    }
    const qsizetype room = std::min<qsizetype>(sizeof buffer, kMaxRequestBytes - m_request.size());
    const ssize_t count = ::recv(m_descriptor, buffer, size_t(room), MSG_DONTWAIT);
    if (count < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (count <= 0) {
        // The peer ended its sending, or the socket failed.
        stopReading();
        deliverRequest();
        return;
    }
    const qsizetype searchFrom = std::max<qsizetype>(0, m_request.size() - 3);
    m_request.append(buffer, count);
    const bool headEnded = m_request.indexOf("\r\n\r\n", searchFrom) >= 0 || m_request.indexOf("\n\n", searchFrom) >= 0;
    if (headEnded || m_request.size() >= kMaxRequestBytes)
        deliverRequest();
}

void HttpConnection::deliverRequest()
{
    m_state = State::answering;
    m_timer.stop();
    emit requestReceived(m_request);
}

void HttpConnection::sendAndClose(const QByteArray& head, const QByteArray& body)
{
    if (m_state != State::answering && m_state != State::reading)
        return;
    m_state = State::sending;
    m_head = head;
    m_body = m_headOnly ? QByteArray() : body;
    m_timer.start(m_timeouts.sendIdleMs);
    pump();
}

void HttpConnection::sendFileAndClose(const QByteArray& head, int fileDescriptor, qint64 offset, qint64 length)
{
    if (m_state != State::answering && m_state != State::reading) {
        ::close(fileDescriptor);
        return;
    }
    if (m_headOnly) {
        ::close(fileDescriptor);
        sendAndClose(head);
        return;
    }
    m_file = fileDescriptor;
    m_fileOffset = offset;
    m_fileRemaining = length;
    sendAndClose(head);
}

void HttpConnection::stopReading()
{
    m_readNotifier->setEnabled(false);
    m_peerEnded = true;
}

void HttpConnection::waitUntilWritable()
{
    // Made on the first full send buffer only: a small answer leaves in one call, and every
    // notifier change costs the event loop a wake-up.
    if (!m_writeNotifier) {
        m_writeNotifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Write, this);
        connect(m_writeNotifier, &QSocketNotifier::activated, this, &HttpConnection::onWritable);
    }
    m_writeNotifier->setEnabled(true);
}

void HttpConnection::onWritable()
{
    m_writeNotifier->setEnabled(false);
    pump();
}

void HttpConnection::pump()
{
    const qint64 inMemory = m_head.size() + m_body.size();
    while (m_sent < inMemory) {
        iovec pieces[2];
        int count = 0;
        if (m_sent < m_head.size())
            pieces[count++] = {m_head.data() + m_sent, size_t(m_head.size() - m_sent)};
        const qint64 bodySent = std::max<qint64>(0, m_sent - m_head.size());
        if (bodySent < m_body.size())
            pieces[count++] = {m_body.data() + bodySent, size_t(m_body.size() - bodySent)};
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = size_t(count);
        // sendmsg is writev with flags: MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE.
        const ssize_t sent = ::sendmsg(m_descriptor, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno == EAGAIN) {
            waitUntilWritable();
            return;
        }
        if (sent <= 0) {
            closeNow();
            return;
        }
        m_sent += sent;
        m_timer.start(m_timeouts.sendIdleMs);
    }
    if (m_file >= 0 && m_fileRemaining > 0) {
        off_t offset = off_t(m_fileOffset);
        const ssize_t sent = ::sendfile(m_descriptor, m_file, &offset, size_t(std::min(m_fileRemaining, kFilePieceBytes)));
        if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
            waitUntilWritable();
            return;
        }
        if (sent < 0) {
            closeNow();
            return;
        }
        if (sent > 0) {
            m_fileOffset = offset;
            m_fileRemaining -= sent;
            m_timer.start(m_timeouts.sendIdleMs);
            if (m_fileRemaining > 0) {
                // One piece per turn; the notifier brings the next one.
                waitUntilWritable();
                return;
            }
        }
        // sent == 0: the file ended early; the peer sees a short body.
    }
    finishSending();
}

void HttpConnection::finishSending()
{
    if (m_file >= 0) {
        ::close(m_file);
        m_file = -1;
    }
    m_head.clear();
    m_body.clear();
    if (m_peerEnded) {
        closeNow(); // everything the peer sent was read: no reset can follow
        return;
    }
    ::shutdown(m_descriptor, SHUT_WR);
    m_state = State::draining;
    m_timer.start(m_timeouts.drainMs);
}

void HttpConnection::onTimeout()
{
    if (m_state == State::reading)
        deliverRequest();
    else
        closeNow();
}

void HttpConnection::abort()
{
    closeNow();
}

void HttpConnection::closeNow()
{
    if (m_state == State::closed)
        return;
    m_state = State::closed;
    m_timer.stop();
    delete m_readNotifier;
    delete m_writeNotifier;
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    ::close(m_descriptor);
    if (m_file >= 0)
        ::close(m_file);
    m_file = -1;
    emit closed();
    deleteLater();
}

} // namespace varnel
