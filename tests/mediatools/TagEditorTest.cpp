/*
 * Writes tags into real media files and reads them back with ffprobe, so the checks rest on what
 * the file holds and not on what the writer reports. A write ends in an optional error: none means
 * that the tags are in place, and after an error the source must have its old bytes. Either way no
 * hidden temporary copy may remain beside it. The tests cover the ffmpeg argument list, single
 * writes, a table of formats and, without any file, the rule that compares requested tags with
 * held ones.
 */
#include "mediatools/TagEditor.h"

#include "mediatools/OutputCheck.h"

#include "MediaFixtures.h"
#include "platform/media/MovieReferences.h"
#include "support/MovieFixtures.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace varnel;
using Changes = TagEditor::TagChanges;

namespace {

// Gives the error of the write, or no value when it succeeded. The expectation on the wait keeps a
// write that never answers from looking like a success.
std::optional<TagEditor::TagError> writeAndWait(const QString& path, const Changes& changes)
{
    bool finished = false;
    std::optional<TagEditor::TagError> error;
    TagEditor::write(path, changes, [&](std::optional<TagEditor::TagError> e) {
        error = std::move(e);
        finished = true;
    });
    EXPECT_TRUE(test::waitFor([&] { return finished; }));
    return error;
}

// Every tag of the file, format and stream tags alike (Ogg keeps them on the stream), by
// lower-case name.
QMap<QString, QString> tagsOf(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/ffprobe"), {"-v", "quiet", "-of", "json", "-show_entries",
                                                     "format_tags:stream_tags", path});
    probe.waitForFinished();
    const QJsonObject root = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    // One value per name, and a later insert replaces an earlier one. Streams are added after the
    // container, so with a container title "Old" and a track title "Stereo" the map holds
    // "Stereo". Use valuesOf where both matter.
    QMap<QString, QString> tags;
    const auto add = [&](const QJsonObject& object) {
        const QJsonObject t = object.value(QStringLiteral("tags")).toObject();
        for (auto it = t.begin(); it != t.end(); ++it)
            tags.insert(it.key().toLower(), it.value().toString());
    };
    add(root.value(QStringLiteral("format")).toObject());
    for (const QJsonValue& stream : root.value(QStringLiteral("streams")).toArray())
        add(stream.toObject());
    return tags;
}

// Every value held under `key` (any case), the container's first, then each stream's.
QStringList valuesOf(const QString& path, const QString& key)
{
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/ffprobe"), {"-v", "quiet", "-of", "json", "-show_entries",
                                                     "format_tags:stream_tags", path});
    probe.waitForFinished();
    const QJsonObject root = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    // A list keeps equal names apart, and its order matters: callers take the first entry as the
    // file's own value. In Ogg the container has none, so the first entry is the stream's.
    QStringList values;
    const auto add = [&](const QJsonObject& object) {
        const QJsonObject t = object.value(QStringLiteral("tags")).toObject();
        for (auto it = t.begin(); it != t.end(); ++it) {
            if (it.key().compare(key, Qt::CaseInsensitive) == 0)
                values.append(it.value().toString());
        }
    };
    add(root.value(QStringLiteral("format")).toObject());
    for (const QJsonValue& stream : root.value(QStringLiteral("streams")).toArray())
        add(stream.toObject());
    return values;
}

// The temporary names begin with a dot, so without the Hidden filter this list would be empty even
// when a copy was left behind.
QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".varnel-tag-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

TEST(TagEditorTest, BuildsTheArgumentListFromTheChanges)
{
    // Only the genre is set; the other three fields hold no value and must add no metadata
    // argument at all.
    Changes genreOnly;
    genreOnly.genre = QStringLiteral("Rock");
    // Mapping the whole input keeps all its streams, where ffmpeg would by default pick one of
    // each type, and the copy codec avoids encoding them again.
    EXPECT_EQ(TagEditor::arguments("/m/a.flac", genreOnly, "/m/.t.flac"),
              (QStringList{"-y", "-nostdin", "-i", "/m/a.flac", "-map", "0", "-c", "copy", "-metadata", "genre=Rock",
                           "/m/.t.flac"}));

    Changes all;
    all.title = QString(""); // present and empty: written as an empty tag
    // The value has an equals sign and quotes of its own. It goes into one argument unchanged,
    // because ffmpeg splits at the first equals sign and no shell reads the list.
    all.artist = QStringLiteral("A=B \"C\"");
    all.album = QStringLiteral("Album");
    all.genre = QStringLiteral("Jazz");
    // The suffix is in capitals and still brings in the ID3 version option, so the format must be
    // recognised without regard to case.
    EXPECT_EQ(TagEditor::arguments("/m/Song.MP3", all, "/m/.t.MP3"),
              (QStringList{"-y", "-nostdin", "-i", "/m/Song.MP3", "-map", "0", "-c", "copy", "-id3v2_version", "3",
                           "-metadata", "title=", "-metadata", "artist=A=B \"C\"", "-metadata", "album=Album",
                           "-metadata", "genre=Jazz", "/m/.t.MP3"}));

    // Ogg keeps its tags on the audio stream: the changes are written there too.
    EXPECT_EQ(TagEditor::arguments("/m/a.opus", genreOnly, "/m/.t.opus"),
              (QStringList{"-y", "-nostdin", "-i", "/m/a.opus", "-map", "0", "-c", "copy", "-metadata", "genre=Rock",
                           "-metadata:s:a", "genre=Rock", "/m/.t.opus"}));

    // The temporary file lies in the song's folder and keeps its suffix as written, from which
    // ffmpeg chooses the output format.
    const QString temporary = TagEditor::temporaryPath(QStringLiteral("/m/Song.MP3"));
    EXPECT_TRUE(temporary.startsWith(QStringLiteral("/m/.varnel-tag-")));
    EXPECT_TRUE(temporary.endsWith(QStringLiteral(".MP3")));
    // Fixes the length of the varying part: 36 characters between the prefix and the four of
    // ".MP3".
    EXPECT_EQ(temporary.size(), QStringLiteral("/m/.varnel-tag-").size() + 36 + 4);
}

TEST(TagEditorTest, RewritesTagsInPlaceAndLeavesNoTemporaryFile)
{
    test::TempDir dir;
    // The space in the name and the accent in the title below check that both reach ffmpeg
    // unharmed.
    const QString ogg = test::makeTaggedOgg(dir.path(), QStringLiteral("my song.ogg"));
    ASSERT_FALSE(ogg.isEmpty());
    Changes changes;
    changes.genre = QStringLiteral("Rock");
    changes.title = QStringLiteral("Évening Tone");

    const auto error = writeAndWait(ogg, changes);
    // The message after the assertion is evaluated only when it fails, that is when there is an
    // error, so reading the optional there is valid.
    ASSERT_FALSE(error) << error->description().toStdString();
    const auto tags = tagsOf(ogg);
    EXPECT_EQ(tags.value(QStringLiteral("title")), QStringLiteral("Évening Tone"));
    EXPECT_EQ(tags.value(QStringLiteral("genre")), QStringLiteral("Rock"));
    EXPECT_EQ(tags.value(QStringLiteral("artist")), QStringLiteral("Lavfi")); // untouched
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

TEST(TagEditorTest, ACallerThatGoesAwayMidWriteLeavesNoHiddenCopy)
{
    test::TempDir dir;
    const QString ogg = test::makeTaggedOgg(dir.path(), QStringLiteral("song.ogg"));
    ASSERT_FALSE(ogg.isEmpty());
    Changes changes;
    changes.title = QStringLiteral("Closed Sheet");
    bool answered = false;
    // Allocated by hand so that it can be destroyed at a chosen moment, while the write it was
    // passed to is still under way.
    auto* caller = new QObject;
    TagEditor::write(ogg, changes, [&](std::optional<TagEditor::TagError>) { answered = true; }, caller);
    delete caller; // the sheet closes while ffmpeg runs

    // The callback is not expected to come, so the file itself is polled. The new title appearing
    // in it shows that the write was carried through without its caller.
    EXPECT_TRUE(test::waitFor([&] { return tagsOf(ogg).value(QStringLiteral("title")) == QStringLiteral("Closed Sheet"); }, 15000));
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
    // Checked last, after the write has taken effect: by then a callback that ignored the deleted
    // caller would have had its chance to run.
    EXPECT_FALSE(answered);
}

TEST(TagEditorTest, AFailedRunKeepsTheSourceAndRemovesTheTemporaryFile)
{
    test::TempDir dir;
    // The suffix promises Ogg but the content is plain text, so the failure comes from reading the
    // file.
    const QString broken = dir.write(QStringLiteral("broken.ogg"), "this is not an ogg file");
    Changes changes;
    changes.artist = QStringLiteral("Someone");
    const auto error = writeAndWait(broken, changes);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, TagEditor::TagError::Kind::Failed);
    // Only the fixed opening is compared, since the rest describes the particular failure.
    EXPECT_TRUE(error->description().startsWith(QStringLiteral("Couldn't write tags: ")));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "this is not an ogg file");
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

// A movie whose media are elsewhere is refused in the words every reader of movies gives, and
// left as it was.
TEST(TagEditorTest, AReferenceMovieIsRefusedAndKept)
{
    test::TempDir dir;
    // The movie refers to a file that nothing here creates. The expected error is the specific
    // refusal, not a general one about unreadable media.
    const QByteArray movie = test::movies::referenceMovie(QFile::encodeName(dir.file(QStringLiteral("elsewhere.mp4"))));
    const QString reference = dir.write(QStringLiteral("Trailer.mp4"), movie);
    Changes changes;
    changes.title = QStringLiteral("Trailer");
    const auto error = writeAndWait(reference, changes);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(),
              QStringLiteral("Couldn't write tags: ") + QString::fromUtf8(media::movie_references::kReferenceRefused));
    EXPECT_EQ(test::readFile(reference), movie);
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

TEST(TagEditorTest, NoChangesTouchNothing)
{
    test::TempDir dir;
    const QString missing = dir.file(QStringLiteral("missing.ogg"));
    // The path doesn't exist, and still no error comes back: an empty set of changes must end
    // before the file is needed.
    EXPECT_FALSE(writeAndWait(missing, Changes{}));
    // A missing tool has a complete sentence of its own, without the "Couldn't write tags" opening
    // that other errors carry.
    const TagEditor::TagError missingTool{TagEditor::TagError::Kind::ToolMissing, {}};
    EXPECT_EQ(missingTool.description(),
              QStringLiteral("Tag editing uses the ffmpeg engine — install it from the status bar (Tools)."));
}

namespace {

// One row of the format table. The name ends up in the test's name, where googletest allows only
// letters, digits and underscores; the suffix of the file selects the format ffmpeg writes.
struct FormatCase {
    const char* name;
    const char* file;
    QStringList making; // the ffmpeg arguments that make it, before its path
    // The tags its format can't keep, as the refusal names them; empty: it keeps them all.
    const char* lost;
};

// One-second generated inputs and codec settings, joined by the rows below. Inputs have to come
// before codec options, because ffmpeg applies an option to the next file named after it.
const QStringList kTone{"-f", "lavfi", "-i", "sine=frequency=440:duration=1"};
const QStringList kPicture{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1"};
// The test picture is RGB; the explicit pixel format gives ordinary 4:2:0 H.264 instead of a
// full-chroma variant.
const QStringList kSmallH264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};

class TagWriteFormatTest : public ::testing::TestWithParam<FormatCase> {};

// All four tags written to a file of each format: a format that keeps them holds the new
// values; one that can't keep them all refuses the write by name and the file stays byte for
// byte as it was.
TEST_P(TagWriteFormatTest, WritesWhatTheFormatKeepsAndRefusesWhatItCant)
{
    test::TempDir dir;
    const QString song = dir.file(QString::fromUtf8(GetParam().file));
    // The old title makes a write that changed nothing visible: reading the title back would give
    // "Old Title" or nothing, not the new value.
    ASSERT_TRUE(test::makeMedia(GetParam().making + QStringList{"-metadata", "title=Old Title", song}));
    // Read after the file is made and before the write, for the byte comparison at the end of a
    // refusal.
    const QByteArray original = test::readFile(song);
    Changes changes;
    changes.title = QStringLiteral("Évening Tone");
    // Accents and Japanese characters would show a format or a step that handles only Latin text.
    changes.artist = QStringLiteral("Ärtist 日本");
    changes.album = QStringLiteral("Album");
    changes.genre = QStringLiteral("Rock");

    const auto error = writeAndWait(song, changes);
    // Stands before the two outcomes part, so it holds for a completed write and for a refused
    // one.
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
    const QString lost = QString::fromUtf8(GetParam().lost);
    if (lost.isEmpty()) {
        ASSERT_FALSE(error) << error->description().toStdString();
        for (const auto& [key, value] : {std::pair{"title", *changes.title}, std::pair{"artist", *changes.artist},
                                         std::pair{"album", *changes.album}, std::pair{"genre", *changes.genre}}) {
            const QStringList held = valuesOf(song, QLatin1String(key));
            ASSERT_FALSE(held.isEmpty()) << key;
            // The first value is the container's if it has one. In the Matroska row that is the
            // new title, while the track's "Stereo" follows it and is ignored.
            EXPECT_EQ(held.first(), value) << key;
        }
        return;
    }
    ASSERT_TRUE(error) << "a write that kept nothing was reported as done";
    EXPECT_EQ(error->kind, TagEditor::TagError::Kind::Failed);
    // The names from the row go into the sentence as they are; for AIFF it reads "can't keep the
    // artist, album and genre tags."
    EXPECT_EQ(error->description().toStdString(),
              QStringLiteral("Couldn't write tags: This file's format can't keep the %1.").arg(lost).toStdString());
    // A write is all or nothing: AIFF could have kept the title, but since the other three would
    // be lost, even that one is not written.
    EXPECT_EQ(test::readFile(song), original);
}

// The last argument takes each test's suffix from its row, so a failure names the format, such as
// Mp3, instead of a row number.
INSTANTIATE_TEST_SUITE_P(
    Formats, TagWriteFormatTest,
    ::testing::Values(
        FormatCase{"Mp3", "song.mp3", kTone + QStringList{"-c:a", "libmp3lame"}, ""},
        FormatCase{"M4a", "song.m4a", kTone + QStringList{"-c:a", "aac"}, ""},
        FormatCase{"Flac", "song.flac", kTone + QStringList{"-c:a", "flac"}, ""},
        FormatCase{"OggVorbis", "song.ogg", kTone + QStringList{"-c:a", "libvorbis"}, ""},
        FormatCase{"Opus", "song.opus", kTone + QStringList{"-c:a", "libopus"}, ""},
        FormatCase{"Wav", "song.wav", kTone, ""},
        FormatCase{"Wma", "song.wma", kTone + QStringList{"-c:a", "wmav2"}, ""},
        FormatCase{"Mp4", "clip.mp4", kPicture + kTone + kSmallH264 + QStringList{"-c:a", "aac"}, ""},
        // A track of its own with a name: the file's tags are the container's.
        FormatCase{"Mkv", "clip.mkv",
                   kPicture + kTone + kSmallH264 + QStringList{"-c:a", "libvorbis", "-metadata:s:a", "title=Stereo"}, ""},
        FormatCase{"AdtsAac", "song.aac", kTone + QStringList{"-c:a", "aac"}, "title, artist, album and genre tags"},
        FormatCase{"MpegTs", "clip.ts", kPicture + kTone + kSmallH264 + QStringList{"-c:a", "aac"},
                   "title, artist, album and genre tags"},
        // AIFF keeps a title and nothing else.
        FormatCase{"AiffKeepsATitleOnly", "song.aiff", kTone, "artist, album and genre tags"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// Removals, and values a format reads back in its own way.
TEST(TagEditorTest, EmptyValuesRemoveTagsAndANumberedGenreIsKept)
{
    test::TempDir dir;
    const QString mkv = dir.file(QStringLiteral("clip.mkv"));
    ASSERT_TRUE(test::makeMedia(kPicture + kTone + kSmallH264
                                + QStringList{"-c:a", "libvorbis", "-metadata:s:a", "title=Stereo", "-metadata",
                                              "title=Old", "-metadata", "artist=Someone", mkv}));
    Changes removal;
    // A null string is still a value to the optional, so it asks for removal. Album and genre hold
    // no value here and are left alone.
    removal.title = QString();
    removal.artist = QString();
    // The track keeps its name: only the file's own title goes.
    const auto removed = writeAndWait(mkv, removal);
    ASSERT_FALSE(removed) << removed->description().toStdString();
    EXPECT_TRUE(valuesOf(mkv, QStringLiteral("artist")).isEmpty());
    // The whole list is compared: the container's "Old" must be gone, and the track's "Stereo"
    // must be the only title left.
    EXPECT_EQ(valuesOf(mkv, QStringLiteral("title")), QStringList{QStringLiteral("Stereo")});

    const QString ogg = test::makeTaggedOgg(dir.path());
    ASSERT_FALSE(ogg.isEmpty());
    // The same request on Ogg has to reach the audio stream, where that format keeps its tags.
    const auto oggRemoved = writeAndWait(ogg, removal);
    ASSERT_FALSE(oggRemoved) << oggRemoved->description().toStdString();
    EXPECT_FALSE(tagsOf(ogg).contains(QStringLiteral("title")));
    EXPECT_FALSE(tagsOf(ogg).contains(QStringLiteral("artist")));

    // A format that keeps no tags holds none: a removal is what it holds.
    const QString adts = dir.file(QStringLiteral("song.aac"));
    ASSERT_TRUE(test::makeMedia(kTone + QStringList{"-c:a", "aac", adts}));
    // Setting tags on this format is refused in the table above. Removing them succeeds, because a
    // tag that isn't there already matches an empty value.
    const auto adtsRemoved = writeAndWait(adts, removal);
    EXPECT_FALSE(adtsRemoved) << adtsRemoved->description().toStdString();

    // ID3 reads "80s" back as the name of its genre number 80.
    const QString mp3 = dir.file(QStringLiteral("song.mp3"));
    ASSERT_TRUE(test::makeMedia(kTone + QStringList{"-c:a", "libmp3lame", mp3}));
    Changes genre;
    genre.genre = QStringLiteral("80s");
    // Only the absence of an error is checked: comparing the genre strictly as text would refuse
    // this write, although the file holds the genre asked for.
    const auto numbered = writeAndWait(mp3, genre);
    EXPECT_FALSE(numbered) << numbered->description().toStdString();
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

// The rule itself, on tags as ffprobe gives them.
TEST(TagEditorTest, TheOutputCheckComparesOnlyTheTagsAskedFor)
{
    using Tag = OutputCheck::Tag;
    OutputCheck::FileTags held;
    // The encoder tag is one nobody asked for, and the stream's title differs from the
    // container's; neither may count as a problem.
    held.container = {{"title", "New"}, {"artist", "Someone"}, {"encoder", "Lavf"}};
    held.streams = {{{"title", "Stereo"}}};
    // "Title" matches the held "title" despite its capital, and the empty album is satisfied
    // because the file has none.
    EXPECT_FALSE(OutputCheck::tagProblem({Tag{"Title", "New"}, Tag{"album", ""}}, held));
    // Three ways to fail at once: the title holds "New" instead of "Newer", the artist should be
    // gone but is held, and the genre is absent.
    const auto stale = OutputCheck::tagProblem({Tag{"title", "Newer"}, Tag{"artist", ""}, Tag{"genre", "Rock"}}, held);
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->kind, OutputCheck::Problem::Kind::TagsNotKept);
    // The tags are listed in the order they were asked for, with commas and a final "and".
    EXPECT_EQ(stale->text, QStringLiteral("This file's format can't keep the title, artist and genre tags."));

    // A file whose container keeps nothing keeps its tags on its streams (Ogg).
    OutputCheck::FileTags ogg;
    ogg.streams = {{{"title", "Old"}}};
    // With no container tags the stream's "Old" counts as the file's title, so its removal has not
    // happened. In the first case the container had tags, and the stream's title was ignored.
    EXPECT_TRUE(OutputCheck::tagProblem({Tag{"title", ""}}, ogg));
    EXPECT_FALSE(OutputCheck::tagProblem({Tag{"title", "Old"}}, ogg));
    // A single lost tag uses the singular "tag". The result is read directly, so this line relies
    // on a problem being found.
    EXPECT_EQ(OutputCheck::tagProblem({Tag{"genre", "Pop"}}, ogg)->text,
              QStringLiteral("This file's format can't keep the genre tag."));
}
