#pragma once

#include "playback/PlayHistory.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace varnel {

// What Secure Mode keeps of its private world between sessions, sealed as the entry
// "profile": {"history":{"entries":[…]},"folderPaths":[…]} (the history in its own stored
// form, the private folders' absolute paths in the order they were added). Both keys are
// required. A plain value.
struct SecureProfile {
    PlayHistory history;
    QStringList folderPaths;

    QByteArray encode() const;
    // Nothing when either key is missing or of the wrong type, or the history is unreadable.
    static std::optional<SecureProfile> decode(const QByteArray& json);
};

} // namespace varnel
