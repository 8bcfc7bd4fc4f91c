#include "server/MediaServer.h"

#include "server/HTTPRequest.h"

#include <QFile>
#include <QPointer>
#include <QUrl>

#include <cmath>
#include <unistd.h>

// The HLS routes: "/hls" starts a session, "/hls/<id>/<name>" serves its playlist and
// segments. A session lives only while its source may be served: each of its requests checks
// the source against the roots as they stand, and recheckStreams ends those it no longer may.
namespace varnel {

namespace {

const QString kTextPlain = QStringLiteral("text/plain");

// A name ffmpeg could have written in the session's folder: no separator, no "..", no control
// character (a NUL would cut the name short when it is opened).
bool isStreamFileName(const QString& name)
{
    return !name.contains(u'/') && !name.contains(QLatin1String("..")) && !served_paths::holdsControlCharacter(name);
}

} // namespace

void MediaServer::startStream(const HTTPRequest& request, HttpConnection* connection)
{
    const auto notAvailable = [this](HttpConnection* to) { sendResponse(to, 404, "Not available", kTextPlain); };
    const auto requested = request.query.find(QStringLiteral("path"));
    if (requested == request.query.end()) {
        notAvailable(connection);
        return;
    }
    const auto t = request.query.find(QStringLiteral("t"));
    const std::optional<double> parsed = t == request.query.end() ? std::nullopt : http_text::parseNumber(t->second);
    const double start = parsed && std::isfinite(*parsed) ? *parsed : 0;
    const QString key = workKey(requested->second, servedRoots());

    struct Checked {
        QString resolved;
        bool hasCopy = false;
        std::shared_ptr<OpenedFile> source; // for a file to convert
    };
    QPointer<HttpConnection> to(connection);
    onFileWork(key, connection,
               [this, to, notAvailable, start, key, path = requested->second, makeRoots = rootsForWork(),
                convertedCopy = m_options.sources.convertedCopy]() -> FileWork::Answer {
        // The request and what it opens are checked against the same roots.
        const served_paths::RealRoots roots = makeRoots();
        std::optional<Checked> checked;
        if (const std::optional<QString> resolved = roots.resolve(path)) {
            if (convertedCopy && convertedCopy(*resolved)) {
                checked = Checked{*resolved, true, nullptr};
            } else if (served_paths::playbackPlan(served_paths::extensionOf(*resolved)).kind == PlaybackPlan::Kind::converts) {
                // ffprobe and ffmpeg read what was opened here, whatever the name points at later.
                const int descriptor = openServable(roots, *resolved);
                if (descriptor >= 0)
                    checked = Checked{*resolved, false, std::make_shared<OpenedFile>(descriptor)};
            }
        }
        return [this, to, notAvailable, start, key, checked] {
            if (!to)
                return;
            if (!checked) {
                notAvailable(to);
                return;
            }
            if (checked->hasCopy) {
                const QString location =
                    QStringLiteral("/file?path=") + QString::fromLatin1(QUrl::toPercentEncoding(checked->resolved));
                sendResponse(to, 302, {}, kTextPlain, {{QStringLiteral("Location"), location}});
                return;
            }
            const std::optional<QString> ffmpeg =
                m_options.sources.locateFfmpeg ? m_options.sources.locateFfmpeg() : std::nullopt;
            const std::optional<QString> ffprobe =
                m_options.sources.locateFfprobe ? m_options.sources.locateFfprobe() : std::nullopt;
            if (!ffmpeg || !ffprobe) {
                sendResponse(to, 503,
                             QStringLiteral("This file needs the ffmpeg engine — install it on the computer (status bar → Tools).")
                                 .toUtf8(),
                             kTextPlain);
                return;
            }
            stopSessions(); // one conversion at a time
            auto* session = new HLSSession(checked->resolved, checked->source, start, m_options.streamFolder,
                                           m_options.streamIdleMs, this);
            m_sessions.insert(session->id(), session);
            m_sessionKeys.insert(session->id(), key);
            connect(session, &HLSSession::idleStopped, this, [this, session] {
                if (m_sessions.value(session->id()) == session) {
                    m_sessions.remove(session->id());
                    m_sessionKeys.remove(session->id());
                }
                session->deleteLater();
            });
            session->start(*ffmpeg, *ffprobe);
            sendResponse(to, 302, {}, kTextPlain,
                         {{QStringLiteral("Location"), QStringLiteral("/hls/") + session->id() + QStringLiteral("/index.m3u8")}});
        };
    }, notAvailable);
}

void MediaServer::serveStreamFile(const QString& path, HttpConnection* connection)
{
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    HLSSession* session = pieces.size() == 3 ? m_sessions.value(pieces[1]) : nullptr;
    if (!session) {
        sendResponse(connection, 404, "Session gone", kTextPlain);
        return;
    }
    const QString name = pieces[2];
    const QByteArray converting = QStringLiteral("Converting…").toUtf8();
    // A name ffmpeg can't have written is refused as a path of the wrong shape, at once and for
    // good: "Converting…" would have the player ask again and again.
    if (!isStreamFileName(name)) {
        sendResponse(connection, 404, "Session gone", kTextPlain);
        return;
    }
    session->resetIdleTimer();
    if (session->hasFailed()) {
        sendResponse(connection, 500, QByteArray(kConversionFailed), kTextPlain);
        return;
    }
    // The source is checked against the roots as they stand: a folder that turned private, or
    // a vault mounted over it, ends the stream here, whatever the last recheck found.
    QPointer<HttpConnection> to(connection);
    QPointer<HLSSession> held(session);
    onFileWork(m_sessionKeys.value(session->id()), connection,
               [this, to, held, converting, id = session->id(), source = session->path(),
                file = session->directory() + u'/' + name, makeRoots = rootsForWork()]() -> FileWork::Answer {
        const bool servable = makeRoots().resolve(source).has_value();
        std::optional<QByteArray> bytes;
        if (servable) {
            QFile opened(file);
            if (opened.open(QIODevice::ReadOnly))
                bytes = opened.readAll();
        }
        return [this, to, held, converting, id, servable, bytes, file] {
            if (!servable) {
                if (held && m_sessions.value(id) == held)
                    endSession(id);
            }
            if (!to)
                return;
            if (!servable || !held || m_sessions.value(id) != held) {
                sendResponse(to, 404, "Session gone", kTextPlain);
                return;
            }
            if (!bytes) {
                sendResponse(to, 503, converting, kTextPlain);
                return;
            }
            sendResponse(to, 200, *bytes, served_paths::mimeType(served_paths::extensionOf(file)));
        };
    }, [this](HttpConnection* c) { sendResponse(c, 404, "Not available", kTextPlain); });
}

void MediaServer::recheckStreams()
{
    for (auto session = m_sessions.cbegin(); session != m_sessions.cend(); ++session) {
        QPointer<HLSSession> held(session.value());
        m_fileWork->run(m_sessionKeys.value(session.key()),
                        [this, held, id = session.key(), source = session.value()->path(),
                         makeRoots = rootsForWork()]() -> FileWork::Answer {
            const bool servable = makeRoots().resolve(source).has_value();
            return [this, held, id, servable] {
                if (!servable && held && m_sessions.value(id) == held)
                    endSession(id);
            };
        }, {});
    }
}

void MediaServer::endSession(const QString& id)
{
    HLSSession* session = m_sessions.take(id);
    m_sessionKeys.remove(id);
    if (!session)
        return;
    session->stop(); // ends ffmpeg and removes the session's files
    session->deleteLater();
}

void MediaServer::stopSessions()
{
    for (HLSSession* session : std::as_const(m_sessions)) {
        session->stop();
        session->deleteLater();
    }
    m_sessions.clear();
    m_sessionKeys.clear();
}

} // namespace varnel
