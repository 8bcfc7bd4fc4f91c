#include "convert/PartialOutputs.h"

#include "mediatools/PartFiles.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace varnel {
namespace {

const QString kPathKey = QStringLiteral("path");
const QString kProcessKey = QStringLiteral("pid");

bool processRuns(qint64 pid)
{
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return false;
    // EPERM: a process of someone else holds the number, which is no run of ours either.
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

} // namespace

PartialOutputs::PartialOutputs(UserDefaults& defaults)
    : m_defaults(defaults)
{
}

PartialOutputs& PartialOutputs::shared()
{
    static PartialOutputs* journal = new PartialOutputs(UserDefaults::shared());
    return *journal;
}

QString PartialOutputs::temporaryPath(const QString& output)
{
    const QFileInfo info(output);
    return info.path() + QStringLiteral("/.") + info.completeBaseName() + QLatin1String(kMark) + info.suffix();
}

bool PartialOutputs::isTemporaryName(const QString& fileName)
{
    const qsizetype mark = fileName.lastIndexOf(QLatin1String(kMark));
    // A hidden name with a stem before the mark and no further point after it.
    return fileName.startsWith(QLatin1Char('.')) && mark > 1
        && !fileName.mid(mark + qsizetype(qstrlen(kMark))).contains(QLatin1Char('.'));
}

void PartialOutputs::note(const QString& path)
{
    m_defaults.update(QLatin1String(kJournalKey), [&path](const QJsonValue& listed) {
        QJsonArray entries = listed.toArray();
        entries.append(QJsonObject{{kPathKey, path}, {kProcessKey, QCoreApplication::applicationPid()}});
        return entries;
    });
}

void PartialOutputs::forget(const QString& path)
{
    m_defaults.update(QLatin1String(kJournalKey), [&path](const QJsonValue& listed) -> QJsonValue {
        const QJsonArray entries = listed.toArray();
        QJsonArray kept;
        const qint64 self = QCoreApplication::applicationPid();
        for (const QJsonValue& entry : entries) {
            const QJsonObject object = entry.toObject();
            if (object.value(kPathKey).toString() != path || object.value(kProcessKey).toInteger() != self)
                kept.append(entry);
        }
        return kept.size() != entries.size() ? QJsonValue(kept) : listed;
    });
}

QStringList PartialOutputs::sweep()
{
    // The entries are read first and the files deleted outside the journal's lock (one may lie
    // on a disk that stopped answering, which would hold every other write of the settings);
    // then only the entries handled here are unlisted.
    QJsonArray listed;
    m_defaults.update(QLatin1String(kJournalKey), [&listed](const QJsonValue& current) {
        listed = current.toArray();
        return current;
    });
    QStringList deleted;
    QJsonArray handled;
    for (const QJsonValue& entry : std::as_const(listed)) {
        const QJsonObject object = entry.toObject();
        if (processRuns(object.value(kProcessKey).toInteger()))
            continue;
        handled.append(entry);
        const QString path = object.value(kPathKey).toString();
        const QFileInfo info(path);
        const bool ours = isTemporaryName(info.fileName()) || PartFiles::hasPartName(info.fileName());
        if (info.isAbsolute() && ours && info.isFile() && !info.isSymLink() && QFile::remove(path))
            deleted.append(path);
    }
    if (handled.isEmpty())
        return deleted;
    m_defaults.update(QLatin1String(kJournalKey), [&handled](const QJsonValue& current) -> QJsonValue {
        if (current.isUndefined())
            return current;
        QJsonArray kept;
        for (const QJsonValue& entry : current.toArray()) {
            if (!handled.contains(entry))
                kept.append(entry);
        }
        return kept.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(kept);
    });
    return deleted;
}

} // namespace varnel
