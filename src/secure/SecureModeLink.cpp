#include "secure/SecureModeLink.h"

#include "secure/SecureMode.h"

#include <QHash>

namespace varnel {

SecureModeLink::SecureModeLink(QObject* parent)
    : QObject(parent)
{
    connect(&SecureMode::shared(), &SecureMode::isActiveChanged, this, &SecureModeLink::changed);
    connect(&SecureMode::shared(), &SecureMode::historyChanged, this, &SecureModeLink::changed);
}

QList<Track> SecureModeLink::tracks() const
{
    return SecureMode::shared().tracks();
}

bool SecureModeLink::isActive() const
{
    return SecureMode::shared().isActive();
}

void SecureModeLink::enter()
{
    setLastError(QString::fromLatin1(kAuthenticationUnavailable));
}

void SecureModeLink::exit()
{
    SecureMode::shared().exit();
}

std::vector<HistoryItem> SecureModeLink::historyItems(const QList<Track>& libraryTracks) const
{
    QHash<QString, const Track*> byID;
    const QList<Track> privateTracks = tracks();
    for (const QList<Track>* list : {&libraryTracks, &privateTracks}) {
        for (const Track& track : *list) {
            if (!byID.contains(track.id))
                byID.insert(track.id, &track);
        }
    }
    std::vector<HistoryItem> items;
    for (const PlayHistoryEntry& entry : SecureMode::shared().history().entries) {
        if (const Track* track = byID.value(entry.trackID, nullptr))
            items.push_back(HistoryItem{entry, *track});
    }
    return items;
}

void SecureModeLink::setLastError(const std::optional<QString>& error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit changed();
}

} // namespace varnel
