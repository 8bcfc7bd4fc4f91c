/*
 * Runs as a chain of callbacks on one index: writeNext hands a file to the writer, and the
 * writer's answer either ends the run or leads back to writeNext, through a library refresh when
 * the library holds the track. Reaching the track count or a failed write leads to end, which runs
 * the closing hook and reports.
 */
#include "pages/TagEditRun.h"

#include "library/LibraryModel.h"

#include <QFileInfo>
#include <QFutureWatcher>

namespace varnel {

TagEditRun::Writer TagEditRun::defaultWriter()
{
    return [](const QString& path, const TagEditor::TagChanges& changes, TagEditor::Completion done, QObject* context) {
        TagEditor::write(path, changes, std::move(done), context);
    };
}

TagEditRun::TagEditRun(QList<Track> tracks, TagEditor::TagChanges changes, LibraryModel& library, Writer writer,
                       std::function<void()> afterRun, QObject* parent)
    : QObject(parent)
    , m_tracks(std::move(tracks))
    , m_changes(std::move(changes))
    , m_library(library)
    , m_writer(std::move(writer))
    , m_afterRun(std::move(afterRun))
{
}

void TagEditRun::start()
{
    writeNext();
}

void TagEditRun::writeNext()
{
    if (m_next >= m_tracks.size()) {
        end(std::nullopt);
        return;
    }
    const Track track = m_tracks[m_next];
    // Advanced before the text is built, so index 0 of 3 reads "Writing 1 of 3…".
    ++m_next;
    emit progress(QStringLiteral("Writing %1 of %2…").arg(m_next).arg(m_tracks.size()));
    m_writer(
        track.id, m_changes,
        [this, track](std::optional<TagEditor::TagError> error) {
            if (error) {
                end(QFileInfo(track.id).fileName() + QStringLiteral(": ") + error->description());
                return;
            }
            if (!m_library.track(track.id)) {
                writeNext();
                return;
            }
            auto* watcher = new QFutureWatcher<void>(this);
            connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
                watcher->deleteLater();
                writeNext();
            });
            watcher->setFuture(m_library.refreshTags(track));
        },
        this);
}

void TagEditRun::end(const std::optional<QString>& error)
{
    // The hook runs before listeners hear the result. Deletion is deferred because this can be
    // reached from inside the writer's callback, which belongs to this run.
    if (m_afterRun)
        m_afterRun();
    emit finished(error);
    deleteLater();
}

} // namespace varnel
