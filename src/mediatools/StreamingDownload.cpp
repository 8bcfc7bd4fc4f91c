#include "mediatools/StreamingDownload.h"

#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

#include <algorithm>

namespace varnel {
namespace {

// One download: its own network manager (no shared cache, cookies or credentials), its file
// and its callbacks. Deletes itself after delivering the result.
class Transfer : public QObject {
public:
    Transfer(StreamingDownload::Progress progress, StreamingDownload::Completion done, QObject* parent)
        : QObject(parent)
        , m_progress(std::move(progress))
        , m_done(std::move(done))
        , m_network(new QNetworkAccessManager(this))
    {
    }

    void start(const QUrl& url)
    {
        QString error;
        const QString folder = AppPaths::privateTemp(&error);
        if (folder.isEmpty()) {
            finish({std::nullopt, error});
            return;
        }
        m_file.setFileName(folder + QLatin1Char('/') + QLatin1String(StreamingDownload::kFilePrefix)
                           + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            finish({std::nullopt, m_file.errorString()});
            return;
        }
        QNetworkRequest request(url);
        m_reply = m_network->get(request);
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { writeAvailable(); });
        connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            // Qt reports the received size as the total at the end when the server announced
            // no length; only an announced length gives fractions.
            if (total > 0 && m_progress && m_reply->header(QNetworkRequest::ContentLengthHeader).isValid())
                m_progress(std::min(1.0, static_cast<double>(received) / static_cast<double>(total)));
        });
        connect(m_reply, &QNetworkReply::finished, this, [this] { finished(); });
    }

private:
    int httpStatus() const { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
    bool isHttp() const { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(); }

    void writeAvailable()
    {
        // A body of an error status is never kept; the status decides at the end.
        const QByteArray chunk = m_reply->readAll();
        if (m_writeFailed || (isHttp() && httpStatus() != 200))
            return;
        if (m_file.write(chunk) != chunk.size()) {
            m_writeFailed = true;
            m_writeError = m_file.errorString();
            m_reply->abort();
        }
    }

    void finished()
    {
        writeAvailable();
        if (m_writeFailed) {
            fail(m_writeError);
        } else if (isHttp() && httpStatus() != 200) {
            fail(QStringLiteral("HTTP ") + QString::number(httpStatus()));
        } else if (m_reply->error() != QNetworkReply::NoError) {
            fail(m_reply->errorString());
        } else if (!m_file.flush()) {
            fail(m_file.errorString());
        } else {
            m_file.close();
            if (m_progress)
                m_progress(1.0);
            finish({m_file.fileName(), {}});
        }
    }

    void fail(const QString& text)
    {
        m_file.close();
        m_file.remove();
        finish({std::nullopt, text.isEmpty() ? QStringLiteral("the download produced no file") : text});
    }

    void finish(const StreamingDownload::Result& result)
    {
        auto done = std::move(m_done);
        if (m_reply)
            m_reply->disconnect(this);
        deleteLater();
        // Delivered from the event loop so that a failure at the start is not reported
        // before run() has returned.
        QMetaObject::invokeMethod(
            parent() ? parent() : QCoreApplication::instance(), [done, result] { if (done) done(result); },
            Qt::QueuedConnection);
    }

    StreamingDownload::Progress m_progress;
    StreamingDownload::Completion m_done;
    QNetworkAccessManager* m_network;
    QNetworkReply* m_reply = nullptr;
    QFile m_file;
    bool m_writeFailed = false;
    QString m_writeError;
};

} // namespace

void StreamingDownload::run(const QUrl& url, Progress progress, Completion done, QObject* context)
{
    auto* transfer = new Transfer(std::move(progress), std::move(done), context);
    transfer->start(url);
}

} // namespace varnel
