#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace varnel {

class SubtitleCues;

// One timed subtitle read from a SubRip file. Pure values and functions; any thread.
struct SubtitleCue {
    // The most characters (UTF-16 units) a cue's text, or a looked-up text, keeps: far more
    // than a screen of subtitles holds; the rest of a longer text is dropped.
    static constexpr qsizetype kMaxTextLength = 1000;

    double start = 0; // seconds, shown from here
    double end = 0;   // seconds, no longer shown (exclusive)
    QString text;     // lines joined with line feeds, markup removed, at most kMaxTextLength

    // The cues of a whole SubRip text, ordered by start (equal starts keep file order).
    // Blocks that don't make a valid cue are skipped; never fails. Linear in the text's length.
    static SubtitleCues parse(const QString& text);
    // Seconds of an "h:m:s,ms" timestamp (a full stop works as the comma); nullopt unless it
    // has exactly three numeric parts and a finite result.
    static std::optional<double> parseTimestamp(const QString& text);
    // The text of every cue covering `seconds` (start <= t < end), in start order, joined
    // with line feeds and cut to kMaxTextLength; nullopt when none covers it.
    static std::optional<QString> lookup(const SubtitleCues& cues, double seconds);

    friend bool operator==(const SubtitleCue&, const SubtitleCue&) = default;
};

// Cues in start order with, for each position, the latest end among the cues up to it, so a
// lookup finds overlapping cues by a binary search and a short walk back.
class SubtitleCues {
public:
    SubtitleCues() = default;
    // `cues` must be sorted by start.
    explicit SubtitleCues(std::vector<SubtitleCue> cues);

    const std::vector<SubtitleCue>& cues() const { return m_cues; }
    bool isEmpty() const { return m_cues.empty(); }
    size_t size() const { return m_cues.size(); }

private:
    friend struct SubtitleCue;
    std::vector<SubtitleCue> m_cues;
    std::vector<double> m_latestEndSoFar;
};

} // namespace varnel
