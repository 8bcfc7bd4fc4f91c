#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <optional>

namespace varnel {

// The desktop's now-playing information and remote commands (media keys, headset buttons,
// the desktop's media controls). They belong to the music player alone.
//
// This base publishes nothing: it is what the player gets without a session bus. The MPRIS 2
// backend (MprisService) publishes on the session bus and turns its method calls into the
// command signals. Main thread only; command signals are emitted on the main thread.
class NowPlayingCentre : public QObject {
    Q_OBJECT
public:
    enum class PlaybackState { Stopped, Paused, Playing };

    struct Info {
        QString trackID; // the track's absolute path; identifies the track to remote clients
        QString title;
        QString artist;
        QString album;
        double durationSeconds = 0;
        double elapsedSeconds = 0;
        // Playback speed while playing, 0 otherwise; clients extrapolate the elapsed time.
        double rate = 0;
        // Whether a skip forward / back would change the track (the queue and its repeat mode).
        bool canGoNext = false;
        bool canGoPrevious = false;

        friend bool operator==(const Info&, const Info&) = default;
    };

    explicit NowPlayingCentre(QObject* parent = nullptr);

    // MPRIS on the session bus when one is reachable and the name can be owned, else a centre
    // that publishes nothing. Made on first use.
    static NowPlayingCentre& shared();

    // Replaces the published information; nullopt clears it.
    void publish(const std::optional<Info>& info, PlaybackState state);

    const std::optional<Info>& info() const { return m_info; }
    PlaybackState state() const { return m_state; }
    // The elapsed time now: the published time advanced by the rate since it was published.
    double currentElapsedSeconds() const;

signals:
    void playRequested();
    void pauseRequested();
    void togglePlayPauseRequested();
    void nextRequested();
    void previousRequested();
    void stopRequested();
    void changePositionRequested(double seconds);
    // The desktop asks for the player's window.
    void raiseRequested();

protected:
    // Called after every publish(); backends announce the change. `expectedElapsedSeconds` is
    // where the previous information, advanced by its rate, would have been now.
    virtual void published(const std::optional<Info>& previous, PlaybackState previousState, double expectedElapsedSeconds);

private:
    std::optional<Info> m_info;
    PlaybackState m_state = PlaybackState::Stopped;
    QElapsedTimer m_sincePublished;
};

} // namespace varnel
