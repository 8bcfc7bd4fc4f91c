#pragma once

#include <QSet>
#include <QString>

namespace varnel {

// The title guessed from a video's file name for the search field.
namespace OpenSubtitlesQuery {

// The 30 lower-case release words ("1080p", "bluray", "x264" …) that end a title.
const QSet<QString>& noiseWords();

// The words of the name without its extension ("." "_" "-" as separators) up to the first
// noise word, joined by spaces; the bare name unchanged when no word remains.
QString searchText(const QString& fileName);

} // namespace OpenSubtitlesQuery

} // namespace varnel
