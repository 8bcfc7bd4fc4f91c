#pragma once

#include "platform/media/Player.h"

#include <vector>

namespace varnel::media {

// A Player on a manual clock, for tests of what drives a player: nothing decodes, time moves
// only through advance(), and the test says what the "file" is like (duration, picture size,
// failure). Records what it was asked to do.
class TestPlayer final : public Player {
    Q_OBJECT
public:
    using Player::Player;

    void setSource(const QString& path) override;
    QString source() const override { return m_source; }
    void play() override;
    void pause() override;
    double rate() const override { return m_rate; }
    double currentTime() const override { return m_time; }
    std::optional<double> duration() const override { return m_duration; }
    void seek(double seconds) override;
    void setVolume(double volume) override { m_volume = volume; }
    double volume() const override { return m_volume; }
    void setPictureBalance(const PictureBalance& balance) override { m_balance = balance; }
    std::optional<QSize> naturalSize() const override { return m_naturalSize; }
    FrameSlot& frames() override { return m_frames; }

    // The clock: moves the time on while playing, a tick every 250 ms; reaching the
    // duration ends the item (paused at the end, endOfItem()).
    void advance(double seconds);
    // What the loaded "file" is like.
    void setDuration(double seconds);
    void setNaturalSize(QSize size);
    void fail(const QString& message);

    PictureBalance pictureBalance() const { return m_balance; }
    const std::vector<double>& seeks() const { return m_seeks; }

private:
    FrameSlot m_frames;
    QString m_source;
    double m_rate = 0;
    double m_time = 0;
    double m_untilTick = 0.25;
    bool m_atEnd = false;
    bool m_failed = false;
    std::optional<double> m_duration;
    double m_volume = 1;
    PictureBalance m_balance;
    std::optional<QSize> m_naturalSize;
    std::vector<double> m_seeks;
};

} // namespace varnel::media
