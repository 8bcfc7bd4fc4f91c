/*
 * Turns playback and library facts into the texts the status bar displays. The functions keep no
 * state, and the order of their tests decides which text wins when several facts hold. The library
 * summary takes its counts ready made outside Secure Mode but counts the secure tracks itself
 * through audioCount().
 */
#include "shell/StatusBarText.h"

#include "library/AudioDecodeTier.h"
#include "platform/NumberText.h"

namespace varnel::StatusBarText {

qsizetype audioCount(const QList<Track>& tracks)
{
    qsizetype count = 0;
    for (const Track& track : tracks) {
        if (decode_tier::isAudioFile(track.id))
            ++count;
    }
    return count;
}

QString librarySummary(const LibraryFacts& facts)
{
    if (!facts.secureActive) {
        // Scanning is tested before the counts, so a scan hides them even when tracks are already
        // known.
        if (facts.libraryScanning)
            return QStringLiteral("Scanning…");
        if (facts.songs == 0 && facts.videos == 0)
            return QStringLiteral("Library empty — add folders");
        if (facts.videos < 1)
            return QStringLiteral("%1 songs").arg(facts.songs);
        return QStringLiteral("%1 songs · %2 videos").arg(facts.songs).arg(facts.videos);
    }
    const qsizetype audio = audioCount(facts.secureTracks);
    const qsizetype total = facts.secureTracks.size();
    if (facts.secureScanning)
        return QStringLiteral("Scanning secure folders…");
    if (audio == 0 && total == 0)
        return QStringLiteral("Secure world empty");
    // Whatever isn't audio counts as video: five tracks with three audio give "3 songs · 2 videos
    // (secure)".
    const qsizetype videos = total - audio;
    if (videos < 1)
        return QStringLiteral("%1 songs (secure)").arg(audio);
    return QStringLiteral("%1 songs · %2 videos (secure)").arg(audio).arg(videos);
}

QString transportText(bool radioSource, const QString& title, const std::optional<QString>& subtitle,
                      double positionSeconds, double durationSeconds)
{
    // An absent subtitle and an empty one are treated alike, so neither leaves a dash with nothing
    // after it.
    const QString sub = subtitle.value_or(QString());
    QString text = title;
    if (!sub.isEmpty())
        text += QStringLiteral(" — ") + sub;
    if (radioSource)
        return text;
    return text + QStringLiteral("   ") + formatDuration(positionSeconds) + QStringLiteral(" / ") + formatDuration(durationSeconds);
}

QString preparingText(const QString& title)
{
    return QStringLiteral("Preparing “") + title + QStringLiteral("”…");
}

QString resumeText(const QString& title, double positionSeconds)
{
    return title + QStringLiteral(" — resume ") + formatDuration(positionSeconds);
}

QString secureBadgeTooltip(bool secureActive, const std::optional<QString>& lastError)
{
    // The mode's own text wins over an error, so lastError is seen only while the mode is off.
    if (secureActive)
        return QStringLiteral("Secure Mode is ON — nothing you play is being remembered. Click to exit (session traces are wiped). (Ctrl+Shift+L)");
    if (lastError)
        return *lastError;
    return QStringLiteral("Secure Mode — password gated; history, resume and play counts pause while it's on. (Ctrl+Shift+L)");
}

} // namespace varnel::StatusBarText
