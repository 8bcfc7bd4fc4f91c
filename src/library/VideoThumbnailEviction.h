#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace varnel {

// Trimming of the thumbnail disk cache: oldest files first until both limits hold.
namespace thumbnail_eviction {

struct Entry {
    QString name;
    qint64 size = 0;
    QDateTime modified; // the distant past when the file system gives none
    friend bool operator==(const Entry&, const Entry&) = default;
};

// The names to delete, oldest first (stable among equal dates), taken while there are more
// files than `fileLimit` or more bytes than `byteLimit`. Pure.
QStringList plan(QList<Entry> entries, qsizetype fileLimit, qint64 byteLimit);
// Lists the folder's non-hidden entries and deletes what plan() chooses; failures ignored.
// Blocking: worker threads.
void prune(const QString& folder, qsizetype fileLimit, qint64 byteLimit);

constexpr qsizetype kFileLimit = 500;
constexpr qint64 kByteLimit = 209'715'200; // 200 MiB

} // namespace thumbnail_eviction
} // namespace varnel
