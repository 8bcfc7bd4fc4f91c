#pragma once

#include "collections/RadioStation.h"
#include "playback/TransportSource.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace varnel {

namespace media {
class StreamPlayer;
}
class NowPlayingHub;
class PlayerModel;
class PrivateStationStore;
class UserDefaults;

// The radio: plays internet radio and HTTP live streams through a media::StreamPlayer, keeps
// the user's station list (stations.json in the "Radio" folder, or the private list while
// Secure Mode is on), shows the stream's title, and is the hub's radio source.
//
// It meets the music player both ways: starting a station pauses playing music and claims the
// hub; the music player stops the radio when it starts a track (PlayerModel::setRadio).
//
// Main thread only. Each started station gets a new StreamPlayer; stop() drops it, so nothing
// an earlier stream reports (title, status, equaliser flag) reaches a later one. A finite
// stream that ends stops the radio the same way: not playing, no title, the station and its
// last status kept; a click on its row starts it again. Emits changed() and
// transportChanged() after every change of what it publishes.
class RadioPlayer final : public TransportSource {
    Q_OBJECT
public:
    struct Services {
        // Makes the player of one stream.
        std::function<std::unique_ptr<media::StreamPlayer>()> makePlayer;
        UserDefaults* defaults = nullptr;
        // The application-support folder: stations.json lies in its "Radio" folder.
        QString appSupportFolder;
        // The private list while Secure Mode is on, and whether it is on.
        PrivateStationStore* privateStations = nullptr;
        std::function<bool()> secureActive;
        // The music player to pause when a station starts, and the hub to claim.
        PlayerModel* music = nullptr;
        std::function<NowPlayingHub*()> hub;
    };

    static constexpr const char* kVolumeKey = "varnelStreamVolume";

    // Reads the stored volume, moves an older station file into place and reads the list.
    explicit RadioPlayer(Services services, QObject* parent = nullptr);
    ~RadioPlayer() override;

    // The application's instance (setShared); null before it is built.
    static RadioPlayer* shared();
    static void setShared(RadioPlayer* radio);

    // --- published state ------------------------------------------------------------
    const QList<RadioStation>& stations() const { return m_stations; }
    const std::optional<RadioStation>& station() const { return m_station; }
    const QString& status() const { return m_status; }
    const std::optional<QString>& streamTitle() const { return m_streamTitle; }
    bool isEQActive() const { return m_isEQActive; }
    // Why the last save of stations.json failed ("Couldn't save stations: …"), or nothing.
    const std::optional<QString>& saveProblem() const { return m_saveProblem; }
    // Whether a stream is loaded (playing, paused or failed); false after stop().
    bool hasStream() const { return m_player != nullptr; }

    // --- commands -------------------------------------------------------------------
    // Pauses playing music, ends the current stream and starts `station`, claiming the hub.
    // An address that is not http or https is refused with a status line.
    void play(const RadioStation& station);
    // Pauses, or resumes (at the live edge for a live playlist, claiming the hub when another
    // source holds it). Nothing without a loaded stream.
    void togglePlayPause() override;
    // Ends playback and drops the stream; station and status stay.
    void stop();
    // Appends the stations whose id is new, then saves (also when none was new).
    void addStations(const QList<RadioStation>& stations);
    // Flips the star of the first station with `id`, then saves; nothing for an unknown id.
    void toggleFavourite(const QString& id);
    // Removes every station with `id` (stopping it when it is the current one), then saves.
    void removeStation(const QString& id);
    // Stores the list: the private list while Secure Mode is on, else stations.json. A
    // stations.json that did not decode is copied aside ("stations.json.unreadable.<unix
    // seconds>") first; one that exists but could not be read is not written over in this run.
    // A failure is kept in saveProblem().
    void saveStations();
    // Stops, forgets the current station and reads the list again (the private one when
    // `secure`).
    void reloadStations(bool secure);
    // The neighbouring station's position, or nothing; with no current station, the first.
    std::optional<qsizetype> adjacentIndex(int offset) const;
    void playAdjacent(int offset);

    // The sleep timer's fade: the stream sounds at volume × level (0…1); volume itself stays.
    void setOutputLevel(double level);
    double outputLevel() const { return m_outputLevel; }

    // The folder of stations.json, created on the way; the older file's place.
    QString radioFolder() const;
    QString stationsFile() const;
    // Moves "<support>/Online/stations.json" to the Radio folder unless stations.json exists.
    void migrateStationsFile() const;

    // --- TransportSource ------------------------------------------------------------
    std::optional<QString> title() const override;
    std::optional<QString> subtitle() const override { return m_status; }
    bool isPlaying() const override { return m_isPlaying; }
    bool canSeek() const override { return false; }
    bool canPrevious() const override { return adjacentIndex(-1).has_value(); }
    bool canNext() const override { return adjacentIndex(+1).has_value(); }
    double positionSeconds() const override { return 0; }
    double durationSeconds() const override { return 0; }
    double volume() const override { return m_volume; }
    // 0…1; a value outside is clamped (observers see the clamped value), a non-finite one is
    // 1. Stored under varnelStreamVolume and handed to the stream.
    void setVolume(double volume) override;
    void previous() override { playAdjacent(-1); }
    void next() override { playAdjacent(+1); }
    void seek(double) override {}

signals:
    void changed();

private:
    void publish();
    void claimHub();
    void pauseMusicIfPlaying();
    QList<RadioStation> readStationsFile();
    bool writeStationsFile(QString* error);
    void handleReady();
    void handleFailed(const QString& message);
    // A finite stream that played to its end leaves the radio stopped, as stop() does.
    void handleEnded();
    static bool isLivePlaylist(const RadioStation& station);
    static QString playingStatus(const std::optional<RadioStation>& station);

    enum class FileState { Sound, Undecodable, Unreadable };

    Services m_services;
    FileState m_fileState = FileState::Sound;
    std::optional<QString> m_saveProblem;
    QList<RadioStation> m_stations;
    std::optional<RadioStation> m_station;
    bool m_isPlaying = false;
    QString m_status = QStringLiteral("Ready");
    std::optional<QString> m_streamTitle;
    bool m_isEQActive = false;
    double m_volume = 1.0;
    double m_outputLevel = 1.0;
    std::unique_ptr<media::StreamPlayer> m_player;
};

} // namespace varnel
