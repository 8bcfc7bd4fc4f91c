/*
 * Answers from one process-wide table that `remember` fills and `format` reads, both under its
 * mutex. Identities come from fstat on an open descriptor, and that disk access happens before the
 * lock is taken.
 */
#include "mediatools/InputVerdicts.h"

#include "platform/RegularFile.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <deque>

#include <sys/stat.h>

namespace varnel {

// Hashes the same four fields operator== compares, so equal identities hash alike, as QHash
// requires.
size_t qHash(const InputVerdicts::Identity& file, size_t seed = 0)
{
    return qHashMulti(seed, static_cast<quint64>(file.device), static_cast<quint64>(file.inode), file.size,
                      file.modifiedNs);
}

namespace {

struct Verdicts {
    QMutex mutex;
    QHash<InputVerdicts::Identity, QString> formats;
    std::deque<InputVerdicts::Identity> oldestFirst; // the keys of `formats`
};

Verdicts& verdicts()
{
    static Verdicts shared;
    return shared;
}

} // namespace

std::optional<InputVerdicts::Identity> InputVerdicts::identify(const QString& path)
{
    const RegularFile file(path);
    return file.isOpen() ? identifyOpened(file.descriptor()) : std::nullopt;
}

std::optional<InputVerdicts::Identity> InputVerdicts::identifyOpened(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return std::nullopt;
    // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
    return Identity{status.st_dev, status.st_ino, static_cast<qint64>(status.st_size),
                    static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

std::optional<QString> InputVerdicts::format(const Identity& file)
{
    Verdicts& shared = verdicts();
    const QMutexLocker lock(&shared.mutex);
    const auto found = shared.formats.constFind(file);
    if (found == shared.formats.constEnd())
        return std::nullopt;
    return *found;
}

void InputVerdicts::remember(const QString& path, const Identity& probed, const QString& format)
{
    // An empty result, as for a file that is gone, never equals `probed` and ends here too.
    if (identify(path) != probed)
        return;
    Verdicts& shared = verdicts();
    const QMutexLocker lock(&shared.mutex);
    // A known identity keeps its place in the queue and only its format is replaced: queued twice,
    // it would be evicted early.
    if (!shared.formats.contains(probed)) {
        if (shared.formats.size() >= kCapacity) {
            shared.formats.remove(shared.oldestFirst.front());
            shared.oldestFirst.pop_front();
        }
        shared.oldestFirst.push_back(probed);
    }
    shared.formats.insert(probed, format);
}

} // namespace varnel
