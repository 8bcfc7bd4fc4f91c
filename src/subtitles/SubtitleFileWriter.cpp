/*
 * Saves subtitle bytes beside their video, or in a fallback folder when that fails. save() builds
 * the name once with fileName and tries writeInto on each folder in turn; the outcome holds either
 * the written path or the last error. save() takes the language as given, so fileLanguage has to
 * be applied beforehand.
 */
#include "subtitles/SubtitleFileWriter.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace varnel {

namespace {

// Writes `name` into `folder` only when the resulting path stays directly in that folder.
bool writeInto(const QString& folder, const QString& name, const QByteArray& bytes, QString* path, QString* error)
{
    const QString target = QDir::cleanPath(QDir(folder).absoluteFilePath(name));
    // cleanPath has already resolved "..": in /v the name "x/../../a.srt" becomes /a.srt, whose
    // folder is "/" and not "/v", so it is refused. A name that leads into a subfolder fails the
    // same way.
    if (QFileInfo(target).absolutePath() != QDir::cleanPath(QDir(folder).absolutePath())) {
        *error = QStringLiteral("The subtitle's file name is not valid.");
        return false;
    }
    if (!AtomicFile::write(target, bytes, error))
        return false;
    *path = target;
    return true;
}

} // namespace

QString SubtitleFileWriter::fileLanguage(const QString& serviceLanguage, const QString& menuLanguage)
{
    // Accepts "en", "pt-BR" or "zh_Hant"; "english" or an empty tag gives the menu language, which
    // is not checked itself.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z]{2,3}([-_][A-Za-z0-9]{2,8})?$"));
    return pattern.match(serviceLanguage).hasMatch() ? serviceLanguage : menuLanguage;
}

QString SubtitleFileWriter::fileName(const QString& videoPath, const QString& language)
{
    const QString name = QFileInfo(videoPath).fileName();
    // Only the last extension goes: "a.b.mkv" → "a.b"; a name without one stays whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    // "a.b.mkv" with "en" gives "a.b.en.srt".
    return stem + QLatin1Char('.') + language + QStringLiteral(".srt");
}

SubtitleFileWriter::Outcome SubtitleFileWriter::save(const QByteArray& bytes, const QString& videoPath,
                                                     const QString& language, const QString& fallbackFolder)
{
    const QString name = fileName(videoPath, language);
    Outcome outcome;
    QString path;
    if (writeInto(QFileInfo(videoPath).absolutePath(), name, bytes, &path, &outcome.error)) {
        outcome.path = path;
        return outcome;
    }
    // The first write's error is dropped once the fallback starts.
    outcome.error.clear();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(fallbackFolder)) {
        outcome.error = QStringLiteral("The folder \u201C%1\u201D could not be created.").arg(fallbackFolder);
        return outcome;
    }
    // The flag is set only once the bytes are written there; if this try fails too, its error is
    // the one reported.
    if (writeInto(fallbackFolder, name, bytes, &path, &outcome.error)) {
        outcome.path = path;
        outcome.inFallbackFolder = true;
    }
    return outcome;
}

} // namespace varnel
