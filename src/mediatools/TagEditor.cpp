#include "mediatools/TagEditor.h"

#include "mediatools/MediaInputGuard.h"
#include "mediatools/OutputCheck.h"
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
#include <fcntl.h>
#include <unistd.h>

namespace varnel {
namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool syncFile(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

// The tags the rewritten file must hold, as its format reads them back.
QList<OutputCheck::Tag> askedTags(const TagEditor::TagChanges& changes)
{
    QList<OutputCheck::Tag> tags;
    const std::pair<const char*, const std::optional<QString>*> asked[] = {
        {"title", &changes.title}, {"artist", &changes.artist}, {"album", &changes.album}, {"genre", &changes.genre}};
    for (const auto& [key, value] : asked) {
        if (*value)
            tags.append({QLatin1String(key), **value});
    }
    return tags;
}

// Puts the file ffmpeg rewrote in the source's place, or removes it. The rewritten file must
// be a whole copy of the source (OutputCheck: its streams, and its packets as long as the
// source's) that holds the tags asked for (a format may keep none or only some: the write
// fails and the source stays), keeps the source's permissions, reaches the disk, then takes
// the source's place in one rename: a reader (or a crash) sees the old file or the whole new
// one. Runs on the worker.
std::optional<TagEditor::TagError> replaceWithRewritten(const QString& path, const QString& temporary,
                                                        const QString& ffprobe, const TagEditor::TagChanges& changes,
                                                        const ToolProcess::RunResult& result)
{
    const auto failed = [&temporary](const QString& detail) {
        QFile::remove(temporary);
        return TagEditor::TagError{TagEditor::TagError::Kind::Failed, detail};
    };
    if (!result.succeeded)
        return failed(result.stopped == ToolProcess::Stop::none ? OutputCheck::runFailureTextBlocking(temporary, result.failureText)
                                                                 : result.failureText);
    OutputCheck::Expected expected = OutputCheck::copyOf(path);
    expected.tags = askedTags(changes);
    if (const auto problem = OutputCheck::problemBlocking(ffprobe, temporary, expected))
        return failed(problem->text);
    QFile::setPermissions(temporary, QFile(path).permissions());
    if (!syncFile(temporary, O_RDONLY))
        return failed(errnoText());
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        return failed(errnoText());
    // The rename itself lasts once the folder's entry is on disk; the new content is already
    // complete, so a failure here is not the write's.
    syncFile(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
    return std::nullopt;
}

} // namespace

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
    // The input guard refuses to run without ffprobe, which also reads the rewritten file back.
    const QString ffprobe = ToolInstaller::locate(QStringLiteral("ffprobe")).value_or(QString());
    const QString temporary = temporaryPath(path);
    // The file work runs on the worker, not on `context`: a caller that goes away mid-write
    // must not leave the rewritten copy behind as a hidden temporary file.
    QPointer<QObject> guard(receiver);
    MediaInputGuard::run(*ffmpeg, arguments(path, changes, temporary), {ToolJobBounds::kWholeFileTimeLimit, {}})
        .then(&ToolProcess::pool(ToolPriority::userInitiated),
              [path, temporary, ffprobe, changes](const ToolProcess::RunResult& result) {
                  return replaceWithRewritten(path, temporary, ffprobe, changes, result);
              })
        .then(QCoreApplication::instance(), [done, guard](const std::optional<TagError>& error) {
            if (guard)
                done(error);
        });
}

} // namespace varnel
