/*
 * Works out the tag sheet's texts and the changes to write by comparing tracks with each other and
 * edited fields with the prefilled ones. A field left as it opened yields no change, so tags that
 * differ between tracks survive unless the user types over them.
 */
#include "pages/TagEditPlan.h"

#include <QFileInfo>
#include <QSet>

namespace varnel::tag_edit {
namespace {

// The tag is a pointer to a Track member, so one function serves every field. An empty tag counts
// as a value too.
QSet<QString> distinctValues(const QList<Track>& tracks, QString Track::*tag)
{
    QSet<QString> values;
    for (const Track& track : tracks)
        values.insert(track.*tag);
    return values;
}

QString commonValue(const QList<Track>& tracks, QString Track::*tag)
{
    const QSet<QString> values = distinctValues(tracks, tag);
    // An empty list has no values and also gives empty text.
    return values.size() == 1 ? *values.cbegin() : QString();
}

std::optional<QString> changed(const QString& original, const QString& edited)
{
    // Clearing a filled field is a change to empty text, unlike no value, which leaves the tag
    // alone.
    return edited != original ? std::optional<QString>(edited) : std::nullopt;
}

} // namespace

QString heading(const QList<Track>& tracks)
{
    return tracks.size() == 1 ? QStringLiteral("Edit Tags")
                              : QStringLiteral("Edit Tags — %1 tracks").arg(tracks.size());
}

QString subtitle(const QList<Track>& tracks)
{
    return tracks.size() == 1 ? QFileInfo(tracks.first().id).fileName()
                              : QStringLiteral("Changed fields apply to every selected track.");
}

TagFields prefill(const QList<Track>& tracks)
{
    return TagFields{tracks.size() == 1 ? tracks.first().title : QString(), commonValue(tracks, &Track::artist),
                     commonValue(tracks, &Track::album), commonValue(tracks, &Track::genre)};
}

std::optional<QString> prompt(const QList<Track>& tracks, QString Track::*tag)
{
    if (tracks.size() < 2 || distinctValues(tracks, tag).size() < 2)
        return std::nullopt;
    return QStringLiteral("Multiple values — type to overwrite all");
}

TagEditor::TagChanges changes(const TagFields& original, const TagFields& edited, qsizetype trackCount)
{
    TagEditor::TagChanges changes;
    // Several tracks never share a typed title, whatever the fields hold.
    if (trackCount == 1)
        changes.title = changed(original.title, edited.title);
    changes.artist = changed(original.artist, edited.artist);
    changes.album = changed(original.album, edited.album);
    changes.genre = changed(original.genre, edited.genre);
    return changes;
}

} // namespace varnel::tag_edit
