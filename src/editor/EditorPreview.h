#pragma once

#include "mediatools/VideoPreparer.h"
#include "platform/media/Player.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace varnel {

// What the preview can show of the file it was given.
struct EditorPreviewPhase {
    enum class Kind {
        empty,       // nothing loaded
        preparing,   // a playable copy is being made; progress 0…1, or -1 while unknown
        unavailable, // can't be previewed; message says why and is shown unchanged
        ready,       // an item is attached to the player (from the moment it is attached)
    };
    Kind kind = Kind::empty;
    double progress = 0;
    QString message;

    static EditorPreviewPhase empty() { return {}; }
    static EditorPreviewPhase preparing(double progress) { return {Kind::preparing, progress, {}}; }
    static EditorPreviewPhase unavailable(const QString& message) { return {Kind::unavailable, 0, message}; }
    static EditorPreviewPhase ready() { return {Kind::ready, 0, {}}; }
    bool operator==(const EditorPreviewPhase&) const = default;
};

// The editor's own player: plays the file being edited, apart from the music player and the
// video session. Native audio and video attach at once, a video that needs preparing plays
// from its prepared copy (made by the video preparer when there is none yet), anything else
// is reported as not previewable. The other views drive `player()` directly (play, pause,
// exact seeks) and set `elapsed` when they seek.
//
// While the player runs, `elapsed` and `isPlaying` are republished every 50 ms, changed or
// not, and again after every rate change and every seek that lands. Stale preparation
// progress and results (an older load, or a cancelled one) are dropped.
//
// Main thread only.
class EditorPreview : public QObject {
    Q_OBJECT
public:
    using Phase = EditorPreviewPhase;

    // What it uses of the world; every member has a working default in system().
    struct Services {
        std::function<std::unique_ptr<media::Player>()> makePlayer; // default: GStreamer player
        // Looks for the stored playable copy of a video that needs preparing off the main
        // thread; answers on the main thread, with none when there is no copy.
        std::function<void(const Track& track, VideoPreparer::LookupDone done)> cachedPrepared;
        // Makes the playable copy; answers (and reports progress) on the main thread. A
        // cancelled request answers at once and leaves other callers' runs going.
        std::function<void(const VideoPreparer::Request& request, VideoPreparer::Completion done)> prepare;
        static Services system();
    };

    explicit EditorPreview(Services services = Services::system(), QObject* parent = nullptr);
    ~EditorPreview() override;

    media::Player& player() { return *m_player; }
    double elapsed() const { return m_elapsed; }
    // The timeline sets it before an exact seek, so the clock follows at once.
    void setElapsed(double seconds);
    // The player's rate is not 0, as of the last republish.
    bool isPlaying() const { return m_isPlaying; }
    // The file last given to load (the user's file).
    const std::optional<QString>& url() const { return m_url; }
    // The file attached to the player: the user's file or its prepared copy.
    const std::optional<QString>& media() const { return m_media; }
    const Phase& phase() const { return m_phase; }

    // Shows `path` (nothing for none); `duration` is the clip's length in seconds, 0 when not
    // known. The file already loaded changes nothing: playback and a preparation go on.
    void load(const std::optional<QString>& path, double duration);
    // While playing at or past the trim range's end: pauses, and seeks exactly to that end.
    void stopAtTrimEnd(const std::optional<std::pair<double, double>>& trim);

signals:
    void elapsedChanged(double seconds); // every 50 ms while it plays, and on setElapsed
    void changed();                      // phase, url, media or isPlaying changed

private:
    void attach(const QString& path);
    // Attaches the stored copy once it is found, or prepares one.
    void lookUpPrepared(const Track& track, const QString& forUrl);
    void startPreparation(const Track& track, const QString& forUrl);
    // Reads the player's position and rate and publishes both.
    void republish();
    void setPhase(const Phase& phase);

    Services m_services;
    std::unique_ptr<media::Player> m_player;
    QTimer m_ticker;
    double m_elapsed = 0;
    bool m_isPlaying = false;
    std::optional<QString> m_url;
    std::optional<QString> m_media;
    Phase m_phase;
    // The cancel of the preparation last started; a later load cancels it.
    CancellationPtr m_preparation;
};

} // namespace varnel
