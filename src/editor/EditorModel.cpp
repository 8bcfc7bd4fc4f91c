#include "editor/EditorModel.h"

#include "library/AudioDecodeTier.h"
#include "library/MediaFiles.h"
#include "library/SecureModeState.h"
#include "platform/PathIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace varnel {

// A folder listing under way, and the Secure Mode roots closed while it ran: its files under
// them are not added. The first `checkedRoots` of them were asked about its files already.
struct EditorModel::Listing {
    QStringList closedRoots;
    qsizetype checkedRoots = 0;
};

namespace {

QString standardPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void sortFiles(QStringList& files)
{
    std::stable_sort(files.begin(), files.end(), [](const QString& a, const QString& b) { return mediaFileOrder(a, b); });
}

} // namespace

EditorModel::EditorModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    connect(&SecureModeState::shared(), &SecureModeState::willClose, this, &EditorModel::dropFilesUnder);
}

EditorModel::~EditorModel() = default;

void EditorModel::setMode(EditorMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit changed();
}

void EditorModel::setChoices(const EditorChoices& choices)
{
    if (m_choices == choices)
        return;
    m_choices = choices;
    emit changed();
}

void EditorModel::setTrim(std::optional<TrimRange> trim)
{
    m_trim = trim;
    emit changed();
}

void EditorModel::setNotice(std::optional<QString> notice)
{
    if (m_notice == notice)
        return;
    m_notice = std::move(notice);
    emit changed();
}

void EditorModel::setApplyToAll(bool applyToAll)
{
    if (m_applyToAll == applyToAll)
        return;
    m_applyToAll = applyToAll;
    emit changed();
}

void EditorModel::setArmedPart(std::optional<int> part)
{
    m_armedPart = part;
    emit changed();
}

void EditorModel::setZoomWindow(double zoom, double viewStart)
{
    m_zoom = {zoom, viewStart};
    emit changed();
}

std::optional<QString> EditorModel::current() const
{
    if (m_selected)
        return m_selected;
    if (!m_files.isEmpty())
        return m_files.first();
    return std::nullopt;
}

EditorModel::ClipInfo EditorModel::currentInfo() const
{
    const auto file = current();
    return file ? m_info.value(*file) : ClipInfo{};
}

QStringList EditorModel::targets() const
{
    const auto file = current();
    if (EditorModes::appliesToEveryFile(m_mode) && !m_applyToAll && file)
        return {*file};
    return m_files;
}

void EditorModel::addURLs(const QStringList& paths)
{
    QStringList standard;
    for (const QString& path : paths)
        standard << standardPath(path);
    if (standard.isEmpty())
        return;
    if (!m_services.findFolders) {
        addFiles(standard);
        return;
    }
    // Which paths are folders is a look at their disks, which may not answer: it is asked off
    // the main thread, and the drop counts as a listing under way meanwhile (a close reaches
    // its files too).
    auto listing = std::make_shared<Listing>();
    m_listings.insert(listing);
    emit changed();
    QPointer<EditorModel> self(this);
    m_services.findFolders(standard, [self, listing, standard](const QStringList& folders) {
        if (self)
            self->sortDropped(listing, standard, folders);
    });
}

void EditorModel::sortDropped(const std::shared_ptr<Listing>& listing, const QStringList& paths, const QStringList& folders)
{
    // A drop that clear() forgot adds nothing.
    if (m_listings.count(listing) == 0)
        return;
    QStringList plainFiles;
    QStringList foldersToList;
    for (const QString& path : paths) {
        if (!folders.contains(path))
            plainFiles << path;
        else if (!foldersToList.contains(path))
            foldersToList << path;
    }
    if (foldersToList.isEmpty() || !m_services.listFolders) {
        finishListing(listing, plainFiles);
        return;
    }
    // The plain files end this listing, first; the folders' listing goes on with the roots
    // closed so far.
    auto folderListing = std::make_shared<Listing>();
    folderListing->closedRoots = listing->closedRoots;
    m_listings.insert(folderListing);
    finishListing(listing, plainFiles);
    QPointer<EditorModel> self(this);
    m_services.listFolders(foldersToList, [self, folderListing](QStringList files) {
        if (self)
            self->finishListing(folderListing, std::move(files));
    });
}

void EditorModel::finishListing(const std::shared_ptr<Listing>& listing, QStringList files)
{
    // A listing that clear() forgot adds nothing.
    if (m_listings.count(listing) == 0)
        return;
    // Its files may lead under a root closed meanwhile through a link: that is asked off the main
    // thread (a file's disk may not answer), and the listing stays under way until answered,
    // asked again should another close come meanwhile.
    const QStringList unchecked = listing->closedRoots.mid(listing->checkedRoots);
    if (!unchecked.isEmpty() && !files.isEmpty()) {
        listing->checkedRoots = listing->closedRoots.size();
        QPointer<EditorModel> self(this);
        askPathsInside(files, unchecked, this, [self, listing, files](const QSet<QString>& inside) {
            QStringList kept = files;
            kept.removeIf([&](const QString& file) { return inside.contains(file); });
            if (self)
                self->finishListing(listing, std::move(kept));
        });
        return;
    }
    m_listings.erase(listing);
    emit changed();
    addFiles(files);
}

void EditorModel::addFiles(const QStringList& paths)
{
    QStringList added;
    for (const QString& path : paths) {
        const QString standard = standardPath(path);
        if (decode_tier::forPath(standard) == AudioDecodeTier::unsupported)
            continue;
        if (m_files.contains(standard) || added.contains(standard))
            continue;
        added << standard;
    }
    if (added.isEmpty())
        return;
    sortFiles(added);
    m_files << added;
    if (!m_isManuallyOrdered)
        sortFiles(m_files);
    if (!m_selected)
        select(m_files.first());
    emit changed();
    for (const QString& file : std::as_const(added))
        loadClipInfo(file);
}

void EditorModel::sortByName()
{
    sortFiles(m_files);
    m_isManuallyOrdered = false;
    emit changed();
}

void EditorModel::clear()
{
    m_files.clear();
    m_info.clear();
    m_sources.clear();
    m_mutedClips.clear();
    m_cuts.clear();
    m_trim.reset();
    m_selected.reset();
    m_isManuallyOrdered = false;
    m_listings.clear();
    emit changed();
}

void EditorModel::move(qsizetype from, qsizetype to)
{
    const qsizetype count = m_files.size();
    if (from < 0 || from >= count || to < 0 || to >= count)
        return;
    const QString file = m_files.takeAt(from);
    m_files.insert(to, file);
    m_isManuallyOrdered = true;
    emit changed();
}

void EditorModel::select(const std::optional<QString>& path)
{
    if (path == m_selected)
        return;
    m_selected = path;
    m_cuts.clear();
    m_trim.reset();
    if (path) {
        const auto entry = m_info.constFind(*path);
        if (entry != m_info.constEnd() && entry->duration > 0)
            m_trim = TrimRange{0, entry->duration};
    }
    emit changed();
}

void EditorModel::toggleMute(const QString& path)
{
    if (!m_mutedClips.remove(path))
        m_mutedClips.insert(path);
    emit changed();
}

void EditorModel::remove(const QString& path)
{
    m_files.removeAll(path);
    m_mutedClips.remove(path);
    if (m_selected == path) {
        m_selected.reset();
        select(m_files.isEmpty() ? std::nullopt : std::optional<QString>(m_files.first()));
    }
    emit changed();
}

void EditorModel::dropFilesUnder(const QStringList& roots)
{
    for (const auto& listing : m_listings)
        listing->closedRoots << roots;
    // Files spelled under a root go now. The others may lead there through a link: that is
    // asked off the main thread (a file's disk may not answer), and one not answered within the
    // bound goes too, as leaving keeps nothing that may be private rather than wait for a disk.
    QSet<QString> under;
    QStringList rest;
    for (const QString& file : std::as_const(m_files)) {
        if (isSpelledInsideAny(file, roots))
            under.insert(file);
        else
            rest << file;
    }
    dropFiles(under);
    if (rest.isEmpty() || roots.isEmpty())
        return;
    QPointer<EditorModel> self(this);
    askPathsInside(rest, roots, this, [self](const QSet<QString>& inside) {
        if (self)
            self->dropFiles(inside);
    }, kCloseAnswerBoundMs);
}

void EditorModel::dropFiles(const QSet<QString>& files)
{
    for (const QString& file : files) {
        if (!m_files.contains(file))
            continue;
        remove(file);
        m_info.remove(file);
        m_sources.remove(file);
    }
    emit changed();
}

} // namespace varnel
