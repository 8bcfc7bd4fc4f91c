#include "mediatools/TagEditor.h"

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

QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".varnel-tag-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

TEST(TagEditorTest, BuildsTheArgumentListFromTheChanges)
{
    Changes genreOnly;
    genreOnly.genre = QStringLiteral("Rock");
    EXPECT_EQ(TagEditor::arguments("/m/a.flac", genreOnly, "/m/.t.flac"),
              (QStringList{"-y", "-nostdin", "-i", "/m/a.flac", "-map", "0", "-c", "copy", "-metadata", "genre=Rock",
                           "/m/.t.flac"}));

    Changes all;
    all.title = QString(""); // present and empty: written as an empty tag
    all.artist = QStringLiteral("A=B \"C\"");
    all.album = QStringLiteral("Album");
    all.genre = QStringLiteral("Jazz");
    EXPECT_EQ(TagEditor::arguments("/m/Song.MP3", all, "/m/.t.MP3"),
              (QStringList{"-y", "-nostdin", "-i", "/m/Song.MP3", "-map", "0", "-c", "copy", "-id3v2_version", "3",
                           "-metadata", "title=", "-metadata", "artist=A=B \"C\"", "-metadata", "album=Album",
                           "-metadata", "genre=Jazz", "/m/.t.MP3"}));

    // Ogg keeps its tags on the audio stream: the changes are written there too.
    EXPECT_EQ(TagEditor::arguments("/m/a.opus", genreOnly, "/m/.t.opus"),
              (QStringList{"-y", "-nostdin", "-i", "/m/a.opus", "-map", "0", "-c", "copy", "-metadata", "genre=Rock",
                           "-metadata:s:a", "genre=Rock", "/m/.t.opus"}));

    const QString temporary = TagEditor::temporaryPath(QStringLiteral("/m/Song.MP3"));
    EXPECT_TRUE(temporary.startsWith(QStringLiteral("/m/.varnel-tag-")));
    EXPECT_TRUE(temporary.endsWith(QStringLiteral(".MP3")));
    EXPECT_EQ(temporary.size(), QStringLiteral("/m/.varnel-tag-").size() + 36 + 4);
}

TEST(TagEditorTest, RewritesTagsInPlaceAndLeavesNoTemporaryFile)
{
    test::TempDir dir;
    const QString ogg = test::makeTaggedOgg(dir.path(), QStringLiteral("my song.ogg"));
    ASSERT_FALSE(ogg.isEmpty());
    Changes changes;
    changes.genre = QStringLiteral("Rock");
    changes.title = QStringLiteral("Évening Tone");

    const auto error = writeAndWait(ogg, changes);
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
    auto* caller = new QObject;
    TagEditor::write(ogg, changes, [&](std::optional<TagEditor::TagError>) { answered = true; }, caller);
    delete caller; // the sheet closes while ffmpeg runs

    EXPECT_TRUE(test::waitFor([&] { return tagsOf(ogg).value(QStringLiteral("title")) == QStringLiteral("Closed Sheet"); }, 15000));
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
    EXPECT_FALSE(answered);
}

TEST(TagEditorTest, AFailedRunKeepsTheSourceAndRemovesTheTemporaryFile)
{
    test::TempDir dir;
    const QString broken = dir.write(QStringLiteral("broken.ogg"), "this is not an ogg file");
    Changes changes;
    changes.artist = QStringLiteral("Someone");
    const auto error = writeAndWait(broken, changes);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, TagEditor::TagError::Kind::Failed);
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
    EXPECT_FALSE(writeAndWait(missing, Changes{}));
    const TagEditor::TagError missingTool{TagEditor::TagError::Kind::ToolMissing, {}};
    EXPECT_EQ(missingTool.description(),
              QStringLiteral("Tag editing uses the ffmpeg engine — install it from the status bar (Tools)."));
}
