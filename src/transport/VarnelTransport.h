#pragma once

#include "playback/NowPlayingHubCore.h"
#include "playback/RepeatMode.h"

#include <QWidget>

#include <vector>

class QShortcut;
class QSlider;

namespace varnel {

class NowPlayingHub;
class PlayPauseButton;
class PlayerModel;
class TransportNavButton;
class VarnelSeekBar;

// Where the transport stands: the Now Playing page, the status bar, the video window's overlay.
enum class VarnelTransportSize { Page, Strip, Overlay };

// The one set of playback controls: previous, play/pause, next, and by size a seek bar, a
// volume row and (the page size, while the music player is the claimed source) shuffle and
// repeat. Every control acts on the hub's active source, looked up afresh at each refresh and
// action; shuffle and repeat act on the music player's queue. The bar keeps no playback state
// and draws no title, artwork or background of its own.
//
// Arrangements: page — seek bar (with markers), the button row, the volume row, stacked;
// strip — previous, play/pause, next; overlay — the buttons, the seek bar (never markers)
// taking the free width, the volume row 120 wide. The page size owns the Space shortcut
// (Qt ignores shortcuts of hidden widgets, so it toggles only while a page-size bar shows;
// a focused text field keeps its spaces).
//
// It follows the hub's and the player's change announcements; each refresh rereads a handful
// of values and resets nothing. Main thread only; hub and player must outlive it.
class VarnelTransport : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOverlayVolumeWidth = 120;

    VarnelTransport(VarnelTransportSize size, NowPlayingHub& hub, PlayerModel& player, QWidget* parent = nullptr);

    VarnelTransportSize size() const { return m_size; }
    // Bookmark positions in seconds for the page size's seek bar; ignored by the other sizes.
    void setMarkers(std::vector<double> markers);

    // What the controls may do now (rebuilt from the hub at each call).
    TransportCapabilities capabilities() const;
    void refresh();
    // The shuffle and repeat buttons alone (page size), after a change of the player's queue.
    void refreshQueueControls();

    // The parts, for the page that places the bar and for tests; null where the size has none.
    TransportNavButton* previousButton() const { return m_previous; }
    PlayPauseButton* playPauseButton() const { return m_playPause; }
    TransportNavButton* nextButton() const { return m_next; }
    TransportNavButton* shuffleButton() const { return m_shuffle; }
    TransportNavButton* repeatButton() const { return m_repeat; }
    VarnelSeekBar* seekBar() const { return m_seekBar; }
    QSlider* volumeSlider() const { return m_volume; }
    QShortcut* spaceShortcut() const { return m_space; }

    // "Repeat: off", "Repeat: all", "Repeat: one track".
    static QString repeatToolTip(RepeatMode mode);

private:
    QWidget* makeVolumeRow();
    void volumeMoved(int value);

    VarnelTransportSize m_size;
    NowPlayingHub& m_hub;
    PlayerModel& m_player;

    TransportNavButton* m_previous = nullptr;
    PlayPauseButton* m_playPause = nullptr;
    TransportNavButton* m_next = nullptr;
    TransportNavButton* m_shuffle = nullptr;
    TransportNavButton* m_repeat = nullptr;
    VarnelSeekBar* m_seekBar = nullptr;
    QSlider* m_volume = nullptr;
    QShortcut* m_space = nullptr;
};

} // namespace varnel
