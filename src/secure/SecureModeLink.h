#pragma once

#include "library/Track.h"
#include "playback/PlayHistory.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace varnel {

// One row of a history list: the entry and the track it names.
using HistoryItem = PlayHistoryItem<Track>;

// Secure Mode as the shell's and the pages' views see it, over SecureMode::shared() (whose
// isActive, history, private world and their changes it forwards). Main thread only;
// changed() follows every change of what it reports, and every change of SecureVault::shared()
// (its status, size and disk, which the same views show).
class SecureModeLink : public QObject {
    Q_OBJECT
public:
    explicit SecureModeLink(QObject* parent = nullptr);

    virtual bool isActive() const;
    // An error set on this link (tests' fakes), else SecureMode's.
    virtual std::optional<QString> lastError() const;
    // The private world's tracks (SecureMode::tracks()).
    virtual QList<Track> tracks() const;
    virtual bool isScanning() const;
    // Asks for the password and enters (SecureMode::enter).
    virtual void enter();
    // Leaves the mode at once (SecureMode::exit).
    virtual void exit();
    // The private history's entries whose track is among `libraryTracks` or tracks() (the
    // first track with the id wins), in history order.
    virtual std::vector<HistoryItem> historyItems(const QList<Track>& libraryTracks) const;

signals:
    void changed();

protected:
    void setLastError(const std::optional<QString>& error);

private:
    std::optional<QString> m_lastError;
};

} // namespace varnel
