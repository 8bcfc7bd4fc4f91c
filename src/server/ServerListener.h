#pragma once

#include <QTcpServer>

namespace varnel {

// A listening socket that hands each accepted descriptor on as it is, so the media server's
// own non-blocking HttpConnection takes it over instead of a QTcpSocket. Main thread.
class ServerListener : public QTcpServer {
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;

signals:
    // The receiver owns the descriptor and must close it.
    void descriptorAccepted(int descriptor);

protected:
    void incomingConnection(qintptr descriptor) override { emit descriptorAccepted(int(descriptor)); }
};

} // namespace varnel
