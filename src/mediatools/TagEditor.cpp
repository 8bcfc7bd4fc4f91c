#include "mediatools/TagEditor.h"

#include "mediatools/ToolInstaller.h"
#include "mediatools/ToolProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace varnel {

QString TagEditor::TagError::description() const
{
    if (kind == Kind::ToolMissing)
        return QStringLiteral("Tag editing uses the ffmpeg engine — install it from the status bar (Tools).");
    return QStringLiteral("Couldn't write tags: ") + detail;
}

QString TagEditor::temporaryPath(const QString& source)
{
    const QFileInfo info(source);
    return info.path() + QStringLiteral("/.varnel-tag-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QLatin1Char('.') + info.suffix();
}

QStringList TagEditor::arguments(const QString& source, const TagChanges& changes, const QString& temporary)
{
    QStringList list{QStringLiteral("-y"), QStringLiteral("-nostdin"), QStringLiteral("-i"), source,
                     QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("copy")};
    if (QFileInfo(source).suffix().toLower() == QLatin1String("mp3"))
        list += {QStringLiteral("-id3v2_version"), QStringLiteral("3")};
    const std::pair<const char*, const std::optional<QString>*> tags[] = {
        {"title", &changes.title}, {"artist", &changes.artist}, {"album", &changes.album}, {"genre", &changes.genre}};
    for (const auto& [key, value] : tags) {
        if (*value)
            list += {QStringLiteral("-metadata"), QLatin1String(key) + QLatin1Char('=') + **value};
    }
    // Ogg keeps its comments on the audio stream, and a stream copy carries the old ones over
    // the file-level values: without these the write would succeed and change nothing.
    static const QStringList kOggExtensions{QStringLiteral("ogg"), QStringLiteral("oga"), QStringLiteral("opus"),
                                            QStringLiteral("spx")};
    if (kOggExtensions.contains(QFileInfo(source).suffix().toLower())) {
        for (const auto& [key, value] : tags) {
            if (*value)
                list += {QStringLiteral("-metadata:s:a"), QLatin1String(key) + QLatin1Char('=') + **value};
        }
    }
    list += temporary;
    return list;
}

void TagEditor::write(const QString& path, const TagChanges& changes, Completion done, QObject* context)
{
    QObject* receiver = context ? context : QCoreApplication::instance();
    const auto finish = [receiver, done](std::optional<TagError> error) {
        QMetaObject::invokeMethod(receiver, [done, error] { done(error); }, Qt::QueuedConnection);
    };
    if (changes.isEmpty()) {
        finish(std::nullopt);
        return;
    }
    const auto ffmpeg = ToolInstaller::locate(QStringLiteral("ffmpeg"));
    if (!ffmpeg) {
        finish(TagError{TagError::Kind::ToolMissing, {}});
        return;
    }
    const QString temporary = temporaryPath(path);
    // The file work ends on the application object, not on `context`: a caller that goes away
    // mid-write must not leave the rewritten copy behind as a hidden temporary file.
    QPointer<QObject> guard(receiver);
    ToolProcess::run(*ffmpeg, arguments(path, changes, temporary))
        .then(QCoreApplication::instance(), [path, temporary, done, guard](const ToolProcess::RunResult& result) {
            if (!result.succeeded) {
                QFile::remove(temporary);
                if (guard)
                    done(TagError{TagError::Kind::Failed, result.failureText});
                return;
            }
            // The rewritten file keeps the source's permissions, then takes its place in one
            // rename: a reader sees the old file or the new one.
            QFile::setPermissions(temporary, QFile(path).permissions());
            if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
                const QString reason = QString::fromLocal8Bit(std::strerror(errno));
                QFile::remove(temporary);
                if (guard)
                    done(TagError{TagError::Kind::Failed, reason});
                return;
            }
            if (guard)
                done(std::nullopt);
        });
}

} // namespace varnel
