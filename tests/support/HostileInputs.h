#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <atomic>
#include <thread>

namespace varnel::test {

// A FIFO that notes whether anything opened it to read: a thread waits to open it for
// writing and closes it again at once, so such a reader finds it empty instead of hanging.
class FifoOpenWatch {
public:
    // Makes the FIFO at `path`.
    explicit FifoOpenWatch(QString path);
    ~FifoOpenWatch();
    FifoOpenWatch(const FifoOpenWatch&) = delete;
    FifoOpenWatch& operator=(const FifoOpenWatch&) = delete;

    bool isValid() const { return m_made; }
    const QString& path() const { return m_path; }
    bool wasOpened() const { return m_opened.load(); }

private:
    const QString m_path;
    bool m_made = false;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_opened{false};
    std::thread m_watcher;
};

// A listener on 127.0.0.1 (a free port) that counts the connections made to it. Served by
// the event loop; connections() also takes the ones still waiting.
class LoopbackListener : public QObject {
public:
    LoopbackListener();
    // "http://127.0.0.1:<port>" + target.
    QString url(const QString& target) const;
    int connections();

private:
    QTcpServer m_server;
    int m_connections = 0;
};

// The crafted inputs, each written into `folder` as "<kind>.<extension>", in this order: the
// special files of makeNonRegularFiles ("fifo", "urandom", "zero"), then the lists:
// "hls-media" (an HLS media list naming `outside` and a segment under `address`),
// "hls-master" (an HLS master list naming a variant list under `address`), "dash" (a DASH
// manifest whose media is under `address`), "ffconcat" (naming `outside`) and "hls-fifo" (an
// HLS media list naming `fifo`). Their paths; empty when one can't be made.
QStringList writeHostileInputs(const QString& folder, const QString& extension, const QString& outside,
                               const QString& address, const QString& fifo);

} // namespace varnel::test
