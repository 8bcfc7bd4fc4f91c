/*
 * Lets tests work video controls without a player behind them. The getters read public fields,
 * while setters and commands end in record, which logs the call and emits changed. A test that
 * assigns a field directly must call publish afterwards, because the assignment itself emits
 * nothing. Commands such as next, playQueueItem or popOut leave only their log line: the queue and
 * presentation stay as they were until the test changes them.
 */
#pragma once

#include "video/VideoControlsSession.h"

#include <QStringList>

#include <algorithm>

namespace varnel::test {

// The controls' session as plain fields: tests set what it reports, and every call is written
// to `calls` ("next", "seek -10", "playQueueItem 2", …) after its value is stored.
class FakeControlsSession final : public VideoControlsSession {
    Q_OBJECT
public:
    // No call changes this, not even popOut, popIn or toggleFullScreen; a test assigns it and
    // publishes.
    PlaybackPresentation presentationValue = PlaybackPresentation::inlinePresentation();
    PlaybackQueue<Track> queueValue;
    VideoPlayMode mode = VideoPlayMode::Continuous;
    VideoAspectMode aspect = VideoAspectMode::Fit;
    std::optional<QSize> size;
    QStringList subtitles;
    std::optional<QString> selected;
    // Zero is the neutral value of all three, which hasPictureAdjustments and the reset rely on.
    double brightnessValue = 0, contrastValue = 0, saturationValue = 0;
    double volume = 1.0;
    int alpha = 100;
    bool pinned = false;
    // Grows with each recorded call and is not emptied here, so a test that wants only later calls
    // clears it first.
    QStringList calls;

    // A queue of `count` files "/films/Episode N.mkv", at `current`.
    void setQueue(int count, std::optional<qint64> current)
    {
        // Clearing first makes a second call replace the queue. Names count from 1 but `current`
        // from 0: setQueue(3, 1) makes Episodes 1 to 3 with Episode 2 current.
        queueValue.items.clear();
        for (int i = 1; i <= count; ++i) {
            Track track;
            track.id = QStringLiteral("/films/Episode %1.mkv").arg(i);
            queueValue.items.push_back(track);
        }
        // Stored without a range check, so `current` must be below `count` or empty.
        queueValue.currentIndex = current;
        // Announced but not logged: `calls` holds what the controls did, not the test's own
        // set-up.
        emit changed();
    }
    void publish() { emit changed(); }

    PlaybackPresentation presentation() const override { return presentationValue; }
    const PlaybackQueue<Track>& queue() const override { return queueValue; }
    VideoPlayMode playMode() const override { return mode; }
    VideoAspectMode aspectMode() const override { return aspect; }
    std::optional<QSize> naturalSize() const override { return size; }
    const QStringList& subtitleFiles() const override { return subtitles; }
    std::optional<QString> selectedSubtitle() const override { return selected; }
    double brightness() const override { return brightnessValue; }
    double contrast() const override { return contrastValue; }
    double saturation() const override { return saturationValue; }
    double videoVolume() const override { return volume; }
    int alphaPercent() const override { return alpha; }
    bool isPinned() const override { return pinned; }
    // The first test asks whether an index is present, not whether it is zero, so the first item
    // counts. Index 1 of three files gives "2 of 3"; no current item or a single file gives no
    // text.
    std::optional<QString> queuePositionText() const override
    {
        if (!queueValue.currentIndex || queueValue.count() <= 1)
            return std::nullopt;
        return QStringLiteral("%1 of %2").arg(*queueValue.currentIndex + 1).arg(queueValue.count());
    }
    // With three files, index 1 has a next one (2 < 3) and index 2 has not. The play mode plays no
    // part.
    bool hasNextInQueue() const override
    {
        return queueValue.currentIndex && *queueValue.currentIndex + 1 < queueValue.count();
    }
    bool hasPictureAdjustments() const override
    {
        return brightnessValue != 0 || contrastValue != 0 || saturationValue != 0;
    }

    void setPlayMode(VideoPlayMode value) override { store(mode, value, QStringLiteral("setPlayMode ") + rawValue(value)); }
    void setAspectMode(VideoAspectMode value) override { store(aspect, value, QStringLiteral("setAspectMode ") + title(value)); }
    // An empty path means no subtitle: it is stored as empty and logged as "selectSubtitle off".
    void selectSubtitle(const std::optional<QString>& path) override
    {
        store(selected, path, QStringLiteral("selectSubtitle ") + path.value_or(QStringLiteral("off")));
    }
    void setBrightness(double value) override { store(brightnessValue, value, QStringLiteral("setBrightness %1").arg(value)); }
    void setContrast(double value) override { store(contrastValue, value, QStringLiteral("setContrast %1").arg(value)); }
    void setSaturation(double value) override { store(saturationValue, value, QStringLiteral("setSaturation %1").arg(value)); }
    // Stores the clamped volume but logs the one asked for: 2 is kept as 1.5 and logged as
    // "setVideoVolume 2".
    void setVideoVolume(double value) override
    {
        store(volume, std::clamp(value, 0.0, 1.5), QStringLiteral("setVideoVolume %1").arg(value));
    }
    // Unlike the volume, this is stored as given, with no limits.
    void setAlphaPercent(int value) override { store(alpha, value, QStringLiteral("setAlphaPercent %1").arg(value)); }
    // The flag is logged as a number: "setPinned 1" or "setPinned 0".
    void setPinned(bool value) override { store(pinned, value, QStringLiteral("setPinned %1").arg(value)); }

    void togglePlayPause() override { record(QStringLiteral("togglePlayPause")); }
    void seek(double seconds) override { record(QStringLiteral("seek %1").arg(seconds)); }
    void next() override { record(QStringLiteral("next")); }
    void previous() override { record(QStringLiteral("previous")); }
    void playQueueItem(qint64 index) override { record(QStringLiteral("playQueueItem %1").arg(index)); }
    // Clears the fields directly instead of through the setters, so one reset gives one log line
    // and one changed.
    void resetPictureAdjustments() override
    {
        brightnessValue = contrastValue = saturationValue = 0;
        record(QStringLiteral("resetPictureAdjustments"));
    }
    void fitWindowToVideo() override { record(QStringLiteral("fitWindowToVideo")); }
    void popOut() override { record(QStringLiteral("popOut")); }
    void popIn() override { record(QStringLiteral("popIn")); }
    void toggleFullScreen() override { record(QStringLiteral("toggleFullScreen")); }
    void stop() override { record(QStringLiteral("stop")); }

private:
    // Stores before record emits, so a directly connected slot already reads the new value. Equal
    // values are not filtered out: setting the same value again logs and emits again, and a slot
    // that answers each change with a setter call would recurse.
    template<typename T, typename V>
    void store(T& field, const V& value, const QString& call)
    {
        field = value;
        record(call);
    }
    // Appends before emitting, so a slot run by changed finds its call already in the list.
    void record(const QString& call)
    {
        calls.append(call);
        emit changed();
    }
};

} // namespace varnel::test
