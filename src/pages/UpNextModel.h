#pragma once

#include <QAbstractListModel>

#include <cstdint>
#include <optional>

namespace varnel {

class PlayerModel;

// The music player's queue as a list model, one row per queue index (a file queued twice is
// two rows), with the roles of QueueRowDelegate. Reads the player's items in place. Follows the player's announcements cheaply:
// a new set of items (the player's queue revision moved) resets the model; a move of the
// current item or a change of the playing state repaints the two rows concerned; a position
// tick changes nothing. Main thread only; the player must outlive the model.
class UpNextModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit UpNextModel(PlayerModel& player, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // How often the rows were rebuilt from new items (for tests and benchmarks).
    int resets() const { return m_resets; }

private:
    void follow();

    PlayerModel& m_player;
    std::uint64_t m_revision;
    std::optional<qint64> m_current;
    bool m_playing = false;
    qint64 m_count = 0;
    int m_resets = 0;
};

} // namespace varnel
