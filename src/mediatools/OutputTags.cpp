// OutputCheck's comparison of the tags a write asked for with the tags its output holds, as
// the output's format reads them back. ffmpeg writes a file in a format that keeps no tags
// (ADTS, MPEG-TS) or only some (AIFF keeps a title, AVI no album) without a word.
#include "mediatools/OutputCheck.h"

#include <QRegularExpression>

#include <algorithm>

namespace varnel {
namespace {

bool holdsValue(const QHash<QString, QString>& tags, const QString& key, const QString& value)
{
    const auto found = tags.constFind(key);
    return found != tags.constEnd() && *found == value;
}

bool holdsAnyValue(const QHash<QString, QString>& tags, const QString& key)
{
    const auto found = tags.constFind(key);
    return found != tags.constEnd() && !found->isEmpty();
}

// ID3 reads a genre that opens with a number ("17", "(17)", "80s") as the name of that
// number's genre in its own list ("Rock", "Folk"): kept, though not as written.
bool readAsGenreNumber(const QString& key, const QString& value)
{
    static const QRegularExpression kNumbered(QStringLiteral(R"(^\(?\d)"));
    return key == QLatin1String("genre") && kNumbered.match(value).hasMatch();
}

bool kept(const OutputCheck::Tag& tag, const OutputCheck::FileTags& held)
{
    const QString key = tag.key.toLower();
    if (tag.value.isEmpty()) {
        // Gone from where the file keeps its tags. A stream's own tags in a file whose
        // container keeps tags are the stream's (a Matroska track's name), not the file's.
        if (!held.container.isEmpty())
            return !holdsAnyValue(held.container, key);
        return std::none_of(held.streams.begin(), held.streams.end(),
                            [&key](const QHash<QString, QString>& stream) { return holdsAnyValue(stream, key); });
    }
    const auto holds = [&](const QHash<QString, QString>& tags) {
        return holdsValue(tags, key, tag.value) || (readAsGenreNumber(key, tag.value) && holdsAnyValue(tags, key));
    };
    return holds(held.container) || std::any_of(held.streams.begin(), held.streams.end(), holds);
}

// "title", "title and artist", "title, artist and album".
QString listed(const QStringList& keys)
{
    if (keys.size() == 1)
        return keys.first();
    return keys.mid(0, keys.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + keys.last();
}

} // namespace

std::optional<OutputCheck::Problem> OutputCheck::tagProblem(const QList<Tag>& asked, const FileTags& held)
{
    QStringList lost;
    for (const Tag& tag : asked) {
        if (!kept(tag, held))
            lost.append(tag.key.toLower());
    }
    if (lost.isEmpty())
        return std::nullopt;
    // The file was written whole; its format is why: a full disk is never the reason here.
    return Problem{Problem::Kind::TagsNotKept, false,
                   QStringLiteral("This file's format can't keep the %1 %2.")
                       .arg(listed(lost), lost.size() == 1 ? QStringLiteral("tag") : QStringLiteral("tags"))};
}

} // namespace varnel
