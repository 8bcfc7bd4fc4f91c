/*
 * Keeps a fixed list of music tracks and turns a track into the path of its audio file. The
 * one-argument url() finds the bundle folder once and passes that folder's parent to the
 * two-argument form, which checks for the bundle again and then for the track's own file. Nothing
 * here opens the audio, and a missing bundle or file gives an empty optional.
 */
#include "mediaedit/MusicLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace varnel {

namespace {

MusicTrack generated(const char* id, const char* title, const char* mood)
{
    return {QString::fromUtf8(id),
            QString::fromUtf8(title),
            QStringLiteral("Olvex Varnel (generated)"),
            QString::fromUtf8(mood),
            QStringLiteral("CC0 1.0"),
            QStringLiteral("scripts/make-builtin-music"),
            QString()};
}

// The first place that holds the bundle, looked up once per process for the default places.
std::optional<QString> bundleIn(const QStringList& places)
{
    for (const QString& place : places) {
        const QString bundle = QDir(place).filePath(QString::fromLatin1(MusicLibrary::kBundleName));
        if (QFileInfo(bundle).isDir())
            return bundle;
    }
    return std::nullopt;
}

} // namespace

const QList<MusicTrack>& MusicLibrary::tracks()
{
    static const QList<MusicTrack> catalogue{
        generated("music-romantic-piano", "Poetic Love Letter", "Romantic piano"),
        generated("music-soft-guitar", "Champ de tournesol", "Soft guitar"),
        generated("music-chill-lofi", "Ease into Night", "Chill lo-fi"),
        generated("music-light-funk", "Make Funk", "Light funky groove"),
        generated("music-slow-sensual", "Sensual Melancholia", "Slow R&B beat"),
    };
    return catalogue;
}

QStringList MusicLibrary::bundlePlaces()
{
    const QString executableFolder = QCoreApplication::applicationDirPath();
    // cleanPath folds the ".." in the text alone: /usr/bin gives /usr/share/olvex-varnel.
    return {executableFolder, QDir::cleanPath(executableFolder + QStringLiteral("/../share/olvex-varnel"))};
}

std::optional<QString> MusicLibrary::url(const MusicTrack& track)
{
    // The first answer is kept for the life of the process, even "not found". QCoreApplication
    // must exist before that first call, because the places come from applicationDirPath().
    static const std::optional<QString> bundle = bundleIn(bundlePlaces());
    if (!bundle)
        return std::nullopt;
    // The parent is passed because bundleIn() appends the bundle's name itself.
    return url(track, {QFileInfo(*bundle).path()});
}

std::optional<QString> MusicLibrary::url(const MusicTrack& track, const QStringList& places)
{
    // Only the first bundle found is searched; a track missing from it isn't looked for in later
    // places.
    const std::optional<QString> bundle = bundleIn(places);
    // An id is a bare file name: a slash, as in "../x", would lead out of the Music folder.
    if (!bundle || track.id.isEmpty() || track.id.contains(QLatin1Char('/')))
        return std::nullopt;
    const QString file = QDir(*bundle).filePath(QStringLiteral("Music/%1.m4a").arg(track.id));
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    return file;
}

QStringList MusicLibrary::credits()
{
    QStringList lines;
    for (const MusicTrack& track : tracks()) {
        // generated() leaves credit empty, so the present catalogue yields an empty list.
        if (!track.credit.isEmpty())
            lines.append(track.credit);
    }
    return lines;
}

const QSet<QString>& MusicLibrary::audioExtensions()
{
    // Lower case without a dot; lookups are case-sensitive, so "MP3" doesn't match.
    static const QSet<QString> extensions{QStringLiteral("mp3"), QStringLiteral("m4a"),  QStringLiteral("aac"),
                                          QStringLiteral("wav"), QStringLiteral("aif"),  QStringLiteral("aiff"),
                                          QStringLiteral("caf"), QStringLiteral("flac")};
    return extensions;
}

} // namespace varnel
