#pragma once

#include "library/Track.h"

#include <QList>
#include <QString>

#include <optional>

namespace varnel {

// The status bar's texts, as pure functions of the facts the view gathers. Any thread.
namespace StatusBarText {

struct LibraryFacts {
    bool secureActive = false;
    // Outside Secure Mode: the library.
    bool libraryScanning = false;
    qsizetype songs = 0;  // the library's audio tracks
    qsizetype videos = 0; // every other library track
    // In Secure Mode: the private world.
    bool secureScanning = false;
    QList<Track> secureTracks;
};

// "Scanning…", "Library empty — add folders", "12 songs", "12 songs · 3 videos"; in Secure
// Mode "Scanning secure folders…", "Secure world empty", "2 songs (secure)",
// "2 songs · 1 videos (secure)". Counts are plain decimals with no singular form.
QString librarySummary(const LibraryFacts& facts);

// How many of `tracks` have an extension of either audio decode tier.
qsizetype audioCount(const QList<Track>& tracks);

// The now-playing chip: for the radio the title, " — " and the subtitle when there is one;
// for any other source the title (with " — " and a non-empty subtitle), three spaces, then
// "position / duration" as duration texts.
QString transportText(bool radioSource, const QString& title, const std::optional<QString>& subtitle,
                      double positionSeconds, double durationSeconds);

// "Preparing “<title>”…"
QString preparingText(const QString& title);
// "<title> — resume <position>"
QString resumeText(const QString& title, double positionSeconds);

// The Secure Mode badge's tooltip: the exit description while on; off, the last error when
// there is one, else the entry description.
QString secureBadgeTooltip(bool secureActive, const std::optional<QString>& lastError);

inline constexpr const char* kServingText = "Serving to your phone";
inline constexpr const char* kToolsReadyText = "All formats ready";
inline constexpr const char* kToolsMissingText = "OGG/APE need ffmpeg — Tools";
inline constexpr const char* kNothingPlayingText = "Nothing playing";
inline constexpr const char* kSeparateWindowText = "Playing in a separate window";
inline constexpr const char* kBrandText = "Olvex";
inline constexpr const char* kBrandHelp = "Olvex Varnel Media Player — made by Olvex Works";

} // namespace StatusBarText
} // namespace varnel
