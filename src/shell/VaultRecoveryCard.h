#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace varnel {

// The printable recovery card of the Secure Vault: 38 lines joined by line feeds (none after
// the last) telling how to open the vault with gocryptfs on any Linux computer without this
// program. It never holds the password. `bundlePath` is none while no disk is chosen;
// `diskName` is the chosen folder's name ("your chosen disk" when none); the time is written
// in `locale`'s long date and short time. Pure.
QString vaultRecoveryCard(const std::optional<QString>& bundlePath, const QString& diskName, const QDateTime& generatedAt,
                          const QLocale& locale = QLocale());

} // namespace varnel
