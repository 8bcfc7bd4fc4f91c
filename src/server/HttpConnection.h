#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

class QSocketNotifier;

namespace varnel {

// One accepted TCP connection of the media server, non-blocking on the main thread: it reads
// one request head, hands it over once (requestReceived), sends one answer and closes.
//
// Reading stops at the first empty line (CR LF CR LF or LF LF), at 64 KiB, when the peer ends
// its sending, or after the read timeout, whichever comes first; what was gathered is handed
// over as it is (possibly nothing). Answers go out with writev (head and body in one call)
// and file bodies with sendfile(2) in pieces of at most 1 MiB, one piece per turn of the event
// loop so other connections get their share. A send that makes no progress for the idle
// timeout ends the connection. Bytes after the request head are read and dropped. After the
// last byte the sending side is shut down and the socket drained briefly, so a peer that sent
// more than was read still gets the whole answer; a peer that already ended its sending is
// closed at once.
//
// Owns its descriptor (and the file descriptor of sendFileAndClose); emits closed() once and
// deletes itself afterwards.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxRequestBytes = 65536;
    static constexpr qint64 kFilePieceBytes = 1 << 20;

    struct Timeouts {
        // The whole request head must arrive within this, counted from the accept: on a LAN
        // a head takes milliseconds, and a slow one holds a place other phones need.
        int readMs = 5000;
        int sendIdleMs = 60000;
        int drainMs = 2000;
    };

    HttpConnection(int descriptor, const QHostAddress& peer, Timeouts timeouts, QObject* parent = nullptr);
    ~HttpConnection() override;

    const QHostAddress& peer() const { return m_peer; }

    // Closes at once, unanswered (closed() follows before this returns).
    void abort();
    // The request was a HEAD: every answer sends its head alone, whatever body it names.
    void setHeadOnly() { m_headOnly = true; }

    // Sends `head` then `body`, then closes. Only the first answer counts.
    void sendAndClose(const QByteArray& head, const QByteArray& body = {});
    // Sends `head`, then `length` bytes of `fileDescriptor` from `offset`, then closes. Takes
    // the file descriptor over. A file that shrinks meanwhile ends the body early.
    void sendFileAndClose(const QByteArray& head, int fileDescriptor, qint64 offset, qint64 length);

signals:
    void requestReceived(const QByteArray& bytes);
    void closed();

private:
    enum class State { reading, answering, sending, draining, closed };

    void onReadable();
    void onWritable();
    void onTimeout();
    void deliverRequest();
    void stopReading();
    void waitUntilWritable();
    void pump();
    void finishSending();
    void closeNow();

    int m_descriptor;
    QHostAddress m_peer;
    Timeouts m_timeouts;
    State m_state = State::reading;
    QSocketNotifier* m_readNotifier;
    QSocketNotifier* m_writeNotifier = nullptr; // made when a send first has to wait
    bool m_peerEnded = false;                   // the peer's end of sending was read
    bool m_headOnly = false;
    QTimer m_timer;
    QByteArray m_request;

    QByteArray m_head;
    QByteArray m_body;
    qint64 m_sent = 0; // bytes of head + body already sent
    int m_file = -1;
    qint64 m_fileOffset = 0;
    qint64 m_fileRemaining = 0;
};

} // namespace varnel
