#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

// One built-in music track; its audio is "<id>.m4a" in the kit bundle's "Music" folder.
struct MusicTrack {
    QString id;
    QString title;
    QString artist;
    QString mood;
    QString licence;
    QString source;
    QString credit; // empty when there is none

    bool operator==(const MusicTrack&) const = default;
};

// The catalogue of the five built-in tracks and where their files lie. The files are rendered
// at build time (scripts/make-builtin-music) into "OlvexKit_OlvexMediaEdit.bundle" beside the
// executable, and installed under share/olvex-varnel. Any thread.
class MusicLibrary {
public:
    static constexpr const char* kBundleName = "OlvexKit_OlvexMediaEdit.bundle";

    static const QList<MusicTrack>& tracks();
    // The track's file, or nothing when neither place holds the bundle or the bundle has no
    // such file (a broken installation leaves a video without music rather than stopping).
    static std::optional<QString> url(const MusicTrack& track);
    // The same against explicit places to look for the bundle, in order.
    static std::optional<QString> url(const MusicTrack& track, const QStringList& places);
    // Where url() looks: the executable's folder, then ../share/olvex-varnel from it.
    static QStringList bundlePlaces();
    static QStringList credits();
    // "mp3", "m4a", "aac", "wav", "aif", "aiff", "caf", "flac".
    static const QSet<QString>& audioExtensions();
};

} // namespace varnel
