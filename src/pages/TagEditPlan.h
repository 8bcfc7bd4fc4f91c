#pragma once

#include "library/Track.h"
#include "mediatools/TagEditor.h"

#include <QList>
#include <QString>

#include <optional>

namespace varnel {

// The four fields of the tag sheet.
struct TagFields {
    QString title;
    QString artist;
    QString album;
    QString genre;
    friend bool operator==(const TagFields&, const TagFields&) = default;
};

// What the tag sheet shows and writes for a list of tracks. Pure.
namespace tag_edit {

// "Edit Tags" for one track, else "Edit Tags — N tracks".
QString heading(const QList<Track>& tracks);
// The one track's file name, else "Changed fields apply to every selected track."
QString subtitle(const QList<Track>& tracks);
// The fields as the sheet opens: the one track's title (else empty) and each tag's value when
// every track has the same one (exact text), else empty.
TagFields prefill(const QList<Track>& tracks);
// "Multiple values — type to overwrite all" when two or more tracks differ in the tag.
std::optional<QString> prompt(const QList<Track>& tracks, QString Track::*tag);
// The fields that differ from the prefilled ones, exactly as typed; the title only for one
// track.
TagEditor::TagChanges changes(const TagFields& original, const TagFields& edited, qsizetype trackCount);

} // namespace tag_edit
} // namespace varnel
