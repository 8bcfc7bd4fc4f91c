/*
 * Turns the editor's choices into one set of video edit options, and tells whether a join must be
 * re-encoded and why a mode can't run yet. The three methods are const and read only the choices
 * and their arguments, so they need no order of calls.
 */
#include "editor/EditorChoices.h"

namespace varnel {

namespace {

// A file of the user's own gives its path as it stands; a built-in track is looked up in the music
// library, which may have no file for it.
std::optional<QString> musicFile(const std::optional<EditorMusicTrack>& music)
{
    if (!music)
        return std::nullopt;
    if (const auto* own = std::get_if<EditorMusicTrack::Own>(&music->value))
        return own->path;
    return MusicLibrary::url(std::get<MusicTrack>(music->value));
}

} // namespace

VideoEditOptions EditorChoices::videoEditOptions(const std::set<int>& mutedClips, bool join) const
{
    VideoEditOptions options;
    options.codec = codec;
    options.container = container;
    options.quality = quality;
    options.resolution = join ? joinResolution : resolution;
    options.frame = frame;
    options.frameMode = frameMode;
    options.soundtrack.mode = musicMode;
    // A track can still be held while Sound is Original, so the mode decides here and not the
    // presence of a track.
    options.soundtrack.music = musicMode == Soundtrack::Mode::Original ? std::nullopt : musicFile(music);
    options.soundtrack.musicVolume = static_cast<float>(musicLevel);
    options.soundtrack.mutedClips = mutedClips;
    return options;
}

// One departure from this list is enough, such as a single muted clip. It reads joinResolution, so
// a size chosen for Video exports doesn't force a join to re-encode.
bool EditorChoices::joinNeedsReencode(const std::set<int>& mutedClips) const
{
    return frame != EditFrame::Auto || musicMode != Soundtrack::Mode::Original || !mutedClips.empty() ||
           codec != EditCodec::H264 || container != EditContainer::Mp4 ||
           joinResolution != EditResolution::Original || quality != EditQuality::Match;
}

std::optional<QString> EditorChoices::problem(EditorMode mode) const
{
    switch (mode) {
    case EditorMode::Audio:
    case EditorMode::Trim:
    case EditorMode::Split:
        return std::nullopt;
    case EditorMode::Video:
    case EditorMode::Join:
        if (musicMode != Soundtrack::Mode::Original && !music)
            return QStringLiteral("Choose a music track, or set Sound to Original.");
        return std::nullopt;
    case EditorMode::Crop:
        if (shape == CropShape::Original && turn == EditorTurn::None)
            return QStringLiteral("Choose a shape or a turn.");
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace varnel
