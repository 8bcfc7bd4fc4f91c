#pragma once

#include "platform/media/StreamPlayer.h"

#include <vector>

namespace varnel::media {

// A StreamPlayer that plays nothing: the test says what the stream does (becomeReady, fail,
// reachEnd, announceTitle, startEqualizer) and reads what the player was asked to do.
class TestStreamPlayer final : public StreamPlayer {
    Q_OBJECT
public:
    using StreamPlayer::StreamPlayer;

    enum class Call { Play, Pause, Resume, SeekToLiveEdge };

    void play(const QUrl& url) override;
    void pause() override { m_calls.push_back(Call::Pause); }
    void resume() override { m_calls.push_back(Call::Resume); }
    void seekToLiveEdge() override { m_calls.push_back(Call::SeekToLiveEdge); }
    void setVolume(double volume) override { m_volume = volume; }
    double volume() const override { return m_volume; }
    bool isEqualizerActive() const override { return m_equalizerActive; }

    void becomeReady() { emit ready(); }
    void fail(const QString& message) { emit failed(message); }
    void reachEnd() { emit ended(); }
    void announceTitle(const QString& title) { emit titleChanged(title); }
    void startEqualizer();

    const QUrl& url() const { return m_url; }
    const std::vector<Call>& calls() const { return m_calls; }

private:
    QUrl m_url;
    std::vector<Call> m_calls;
    double m_volume = 1;
    bool m_equalizerActive = false;
};

} // namespace varnel::media
