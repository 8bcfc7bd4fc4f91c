/*
 * Turns a folder listing into table rows, a path into crumbs, and a chosen row into the action it
 * stands for. Rows carry what the action needs: the path as id, the kind text, and the track for
 * audio and video. The kind strings written by secureDetailRows are compared again in
 * secureRowAction and by the views, so they must change together.
 */
#include "secure/SecureBrowser.h"

#include "library/AudioDecodeTier.h"
#include "platform/NumberText.h"
#include "platform/PathIdentity.h"
#include "sharedui/OlvexFormat.h"

namespace varnel {
namespace {

// SecureIconGrid::subline compares a row's detail with this same character to leave the line
// blank, so a change here needs one there.
const QString kDash = QStringLiteral("—");

QString fileName(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

QString fileSize(const SecureFileSizes& sizes, const QString& path)
{
    const auto size = sizes.constFind(path);
    // A size that wasn't read differs from an empty file: the first shows the dash, the second "0
    // bytes".
    if (size == sizes.cend())
        return kDash;
    return *size == 0 ? QStringLiteral("0 bytes") : olvex::OlvexFormat::bytes(*size);
}

// The root's crumb, then one per folder of `below` (the path's part below the root).
void appendRootCrumbs(QList<SecureCrumb>& crumbs, const FolderNode& root, const QString& below)
{
    crumbs.append({root.name, root.id});
    // Each crumb's path grows from the root's id, not from the path asked for. Root "/m/Priv" with
    // below "a//b" gives "/m/Priv", "/m/Priv/a" and "/m/Priv/a/b".
    QString accumulated = root.id;
    for (const QString& piece : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        accumulated += QLatin1Char('/') + piece;
        crumbs.append({piece, accumulated});
    }
}

} // namespace

QString rawValue(SecureViewMode mode)
{
    switch (mode) {
    case SecureViewMode::tree:
        return QStringLiteral("tree");
    case SecureViewMode::icons:
        return QStringLiteral("icons");
    case SecureViewMode::details:
        return QStringLiteral("details");
    }
    return {};
}

std::optional<SecureViewMode> secureViewModeFromRaw(const QString& raw)
{
    for (SecureViewMode mode : {SecureViewMode::tree, SecureViewMode::icons, SecureViewMode::details}) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

QList<SecureCrumb> secureCrumbs(const QList<FolderNode>& roots, const std::optional<QString>& currentPath)
{
    QList<SecureCrumb> crumbs{{QStringLiteral("Secure"), std::nullopt}};
    if (!currentPath)
        return crumbs;
    for (const FolderNode& root : roots) {
        if (const std::optional<QString> below = pathInside(*currentPath, root.id)) {
            appendRootCrumbs(crumbs, root, *below);
            // With nested roots the first in the list wins, even if a later one lies closer to the
            // path.
            break;
        }
    }
    return crumbs;
}

std::optional<QList<SecureCrumb>> spelledSecureCrumbs(const QList<FolderNode>& roots, const std::optional<QString>& currentPath)
{
    QList<SecureCrumb> crumbs{{QStringLiteral("Secure"), std::nullopt}};
    if (!currentPath)
        return crumbs;
    for (const FolderNode& root : roots) {
        if (const std::optional<QString> below = spelledPathInside(*currentPath, root.id)) {
            appendRootCrumbs(crumbs, root, *below);
            return crumbs;
        }
    }
    // No answer is not the same as "Secure" alone: the caller must still ask secureCrumbs, which
    // may place the path through a link or find it outside every root.
    return std::nullopt;
}

QList<SecureDetailRow> secureDetailRows(const QList<SecureFolderEntry>& folders, const QList<Track>& tracks,
                                        const QStringList& documents, const SecureFileSizes& sizes)
{
    QList<SecureDetailRow> rows;
    for (const SecureFolderEntry& folder : folders) {
        // A known count of zero reads "0 items"; only a folder without a count gets the dash.
        const QString detail = folder.count ? QString::number(*folder.count) + QStringLiteral(" items") : kDash;
        rows.append({folder.id, folder.name, true, QStringLiteral("Folder"), detail, kDash, std::nullopt});
    }
    for (const Track& track : tracks) {
        const bool video = decode_tier::isVideoFile(track.id);
        // A duration of zero or less counts as unknown.
        const QString detail = track.durationSeconds > 0 ? formatDuration(track.durationSeconds) : kDash;
        rows.append({track.id, fileName(track.id), false, video ? QStringLiteral("Video") : QStringLiteral("Audio"), detail,
                     fileSize(sizes, track.id), track});
    }
    for (const QString& document : documents)
        rows.append({document, fileName(document), false, QStringLiteral("PDF"), kDash, fileSize(sizes, document), std::nullopt});
    return rows;
}

SecureRowAction secureRowAction(const QList<SecureDetailRow>& rows, const QString& id)
{
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const SecureDetailRow& r) { return r.id == id; });
    if (row == rows.end())
        return std::monostate{};
    if (row->isFolder)
        return OpenFolder{row->id};
    // Only track rows carry a track, so this test comes before the kind is compared; within it,
    // any kind other than "Video" plays as audio.
    if (row->track)
        return row->kind == QLatin1String("Video") ? SecureRowAction(PlayVideo{*row->track}) : SecureRowAction(PlayAudio{*row->track});
    if (row->kind == QLatin1String("PDF"))
        return OpenDocument{row->id};
    return std::monostate{};
}

SecureRowAction secureRowAction(const QList<SecureDetailRow>& rows, const QSet<QString>& selection)
{
    if (selection.isEmpty())
        return std::monostate{};
    // QSet has no defined order, so with several rows selected the one acted on is arbitrary.
    return secureRowAction(rows, *selection.begin());
}

} // namespace varnel
