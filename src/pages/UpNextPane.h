#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QListView;

namespace varnel {

class PlayerModel;
class QueuePlaylistCreator;
class SecureMode;
class UpNextModel;

// The questions the pane asks; the defaults are window-modal dialogs, tests answer directly.
struct UpNextHooks {
    // "Clear Up Next?": true for "Clear Queue", false for "Cancel".
    std::function<bool(QWidget* parent)> confirmClear;
    // "Save Queue as Playlist" with an empty "Name" field: the text typed on "Save", none on
    // "Cancel".
    std::function<std::optional<QString>(QWidget* parent)> askPlaylistName;
};

// The right-hand column of the Now Playing music layout: "UP NEXT" with "Clear" and the save
// glyph over the music player's queue in order, the current row marked. A click plays a row,
// its context menu removes it; "Clear" empties the queue after a confirmation; the save glyph
// hands the queue's ids to the playlists. Every change goes through the player or the
// playlists; the pane never changes the queue itself.
//
// The save is not offered without a playlists model, and is disabled while Secure Mode is on
// (private and vault file names would be written to playlists.json on the open disk).
// Main thread only; the models must outlive the pane.
class UpNextPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr const char* kSecureSaveTip = "Playlists stay in the normal world — not saved in Secure Mode";

    UpNextPane(PlayerModel& player, QueuePlaylistCreator* playlists, SecureMode& secure, UpNextHooks hooks = {},
               QWidget* parent = nullptr);

    QListView* list() const { return m_list; }
    UpNextModel* model() const { return m_model; }
    QAbstractButton* clearButton() const { return m_clear; }
    QAbstractButton* saveButton() const { return m_save; }

    void clearQueue();
    void saveQueue();
    void removeRow(int row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshButtons();

    PlayerModel& m_player;
    QueuePlaylistCreator* m_playlists;
    SecureMode& m_secure;
    UpNextHooks m_hooks;
    UpNextModel* m_model;
    QListView* m_list;
    QAbstractButton* m_clear;
    QAbstractButton* m_save;
};

} // namespace varnel
