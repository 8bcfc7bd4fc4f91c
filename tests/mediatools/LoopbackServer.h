#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <optional>

namespace varnel::test {

// A tiny HTTP/1.1 server on 127.0.0.1 (a free port) for download tests. Each route answers
// one fixed response; unknown paths get 404. Runs on the main thread's event loop.
class LoopbackServer : public QObject {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        bool announceLength = true;
        std::optional<qint64> announcedLength; // overrides the real length when set
        int chunkDelayMs = 0;                  // > 0: the body goes out in four pieces this far apart
    };

    LoopbackServer();
    void route(const QString& path, Response response) { m_routes.insert(path, std::move(response)); }
    QUrl url(const QString& path) const;
    int requestCount() const { return m_requests; }

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QString, Response> m_routes;
    int m_requests = 0;
};

} // namespace varnel::test
