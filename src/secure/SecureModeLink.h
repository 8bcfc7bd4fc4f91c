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
// isActive, history and their changes it forwards). Entering needs the device-owner
// authentication, which is not part of the build yet: the stand-in sets lastError and stays
// off. Main thread only; changed() follows every change of what it reports.
class SecureModeLink : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kAuthenticationUnavailable = "Authentication isn't available on this computer.";

    explicit SecureModeLink(QObject* parent = nullptr);

    virtual bool isActive() const;
    virtual std::optional<QString> lastError() const { return m_lastError; }
    // The private world's tracks (SecureMode::tracks()).
    virtual QList<Track> tracks() const;
    virtual bool isScanning() const { return false; }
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
