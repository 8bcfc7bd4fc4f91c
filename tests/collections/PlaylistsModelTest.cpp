/*
 * Checks how playlists reach disk and come back. The store tests pin the exact JSON bytes and
 * which files decode; the model tests run edits against a real file in a temporary folder, then
 * open a second model on the same path to see what was saved. The fixture's clock decides the
 * times that get stamped. Where a test must prove that a save happened, it deletes the file first
 * and looks for it, or its content, afterwards. Load and save failures show up as status messages,
 * while the model goes on working in memory.
 */
#include "collections/PlaylistStore.h"
#include "collections/PlaylistsModel.h"

#include "platform/ReferenceDate.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// Quarter and half seconds are exact in binary and whole in milliseconds, so these times can go to
// JSON and back without rounding.
const QDateTime kCreated = fromReferenceSeconds(700'000'000.25);
const QDateTime kUpdated = fromReferenceSeconds(700'000'100.5);

Track track(const QString& path)
{
    Track made;
    made.id = path;
    made.title = path.section(u'/', -1);
    return made;
}

TEST(PlaylistStoreTest, WritesTheGoldenBytes)
{
    const QUuid id = QUuid::fromString(QStringLiteral("6f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b"));
    PlaylistCollection collection{{Playlist{id, QStringLiteral("Road \"Trip\""), {"/music/a.mp3", "/music/b é.flac"},
                                            kCreated, kUpdated}}};
    // Fixes the format byte for byte: keys in alphabetical order, no spaces, the id in upper case
    // without braces, slashes escaped, é as plain UTF-8, and dates as seconds from the reference
    // date with their fraction. A change to any of these fails here even if the reader would still
    // accept the result.
    const QByteArray expected = "{\"playlists\":[{\"createdAt\":700000000.25,\"id\":\"6F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B\","
                                "\"name\":\"Road \\\"Trip\\\"\",\"trackIDs\":[\"\\/music\\/a.mp3\",\"\\/music\\/b é.flac\"],"
                                "\"updatedAt\":700000100.5}]}";
    EXPECT_EQ(PlaylistStore::encode(collection), expected);
    EXPECT_EQ(PlaylistStore::encode({}), QByteArray("{\"playlists\":[]}"));

    QString error;
    const auto decoded = PlaylistStore::decode(expected, &error);
    ASSERT_TRUE(decoded) << error.toStdString();
    EXPECT_EQ(*decoded, collection);
}

// A byte order mark inside a name or path is part of the text; losing it would make the path name
// a different file.
TEST(PlaylistStoreTest, TextsHoldingAByteOrderMarkSurviveTheFile)
{
    const QDateTime now = fromReferenceSeconds(1);
    const PlaylistCollection collection{{Playlist{QUuid::createUuid(), QStringLiteral("\uFEFFMix"), {QStringLiteral("/m/\uFEFFa.mp3")},
                                                  now, now}}};
    QString error;
    EXPECT_EQ(PlaylistStore::decode(PlaylistStore::encode(collection), &error), collection);
}

struct ReaderCase {
    const char* name;
    QByteArray json;
    bool readable;
};

class PlaylistReaderTest : public testing::TestWithParam<ReaderCase> {};

// A refused file must also give an error text, and an accepted one must leave it empty, so callers
// can rely on either sign.
TEST_P(PlaylistReaderTest, ReadsOnlyCompleteFiles)
{
    QString error;
    const auto decoded = PlaylistStore::decode(GetParam().json, &error);
    EXPECT_EQ(decoded.has_value(), GetParam().readable) << error.toStdString();
    EXPECT_EQ(error.isEmpty(), GetParam().readable);
}

// Wraps the fields in a file with one playlist, so that each row differs from the complete one in
// little more than the fault it is about. Both macros are undefined after the table.
#define PLAYLIST(fields) "{\"playlists\":[{" fields "}]}"
#define ID "\"id\":\"6F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B\""
INSTANTIATE_TEST_SUITE_P(Table, PlaylistReaderTest,
    testing::Values(
        ReaderCase{"complete", PLAYLIST("\"createdAt\":1," ID ",\"name\":\"n\",\"trackIDs\":[],\"updatedAt\":2"), true},
        ReaderCase{"other order, spaces, unknown key, plain slash",
                   "{ \"extra\": 1, \"playlists\" : [ { \"updatedAt\" : 2.5, \"trackIDs\" : [\"/a\"], \"name\" : \"n\", "
                   ID ", \"createdAt\" : 1, \"colour\": \"red\" } ] }",
                   true},
        ReaderCase{"lower-case id",
                   PLAYLIST("\"createdAt\":1,\"id\":\"6f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b\",\"name\":\"n\",\"trackIDs\":[],"
                            "\"updatedAt\":2"),
                   true},
        ReaderCase{"missing updatedAt", PLAYLIST("\"createdAt\":1," ID ",\"name\":\"n\",\"trackIDs\":[]"), false},
        ReaderCase{"null name", PLAYLIST("\"createdAt\":1," ID ",\"name\":null,\"trackIDs\":[],\"updatedAt\":2"), false},
        ReaderCase{"date as text", PLAYLIST("\"createdAt\":\"1\"," ID ",\"name\":\"n\",\"trackIDs\":[],\"updatedAt\":2"), false},
        ReaderCase{"track not text", PLAYLIST("\"createdAt\":1," ID ",\"name\":\"n\",\"trackIDs\":[3],\"updatedAt\":2"), false},
        ReaderCase{"id not a UUID",
                   PLAYLIST("\"createdAt\":1,\"id\":\"not-a-uuid\",\"name\":\"n\",\"trackIDs\":[],\"updatedAt\":2"), false},
        ReaderCase{"id in braces",
                   PLAYLIST("\"createdAt\":1,\"id\":\"{6F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B}\",\"name\":\"n\","
                            "\"trackIDs\":[],\"updatedAt\":2"),
                   false},
        ReaderCase{"date out of range", PLAYLIST("\"createdAt\":1e300," ID ",\"name\":\"n\",\"trackIDs\":[],\"updatedAt\":2"), false},
        ReaderCase{"no root key", "{\"lists\":[]}", false}, ReaderCase{"root is a list", "[]", false},
        ReaderCase{"truncated", "{\"playlists\":[", false}),
    [](const testing::TestParamInfo<ReaderCase>& info) {
        // Test names may hold only letters, digits and underscores, so "null name" becomes
        // "null_name". The cast matters because isalnum is undefined for a negative char. Rows
        // must still differ after the replacement, as duplicate names are rejected.
        std::string name = info.param.name;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });
#undef PLAYLIST
#undef ID

class PlaylistsModelTest : public testing::Test {
protected:
    // The support folder isn't made here, so the first save has to work without one being
    // prepared.
    QString path() const { return dir.file(QStringLiteral("support/playlists.json")); }
    std::unique_ptr<PlaylistsModel> open()
    {
        auto model = std::make_unique<PlaylistsModel>(path());
        // Reads the fixture's time at each call, so a test moves the clock by assigning `now`. The
        // lambda holds the fixture, which therefore has to outlive the model.
        model->setClock([this] { return now; });
        return model;
    }

    test::TempDir dir;
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
};

TEST_F(PlaylistsModelTest, AMissingFileIsAnEmptyCollectionUntilTheFirstSave)
{
    auto model = open();
    EXPECT_TRUE(model->collection().playlists.isEmpty());
    EXPECT_FALSE(model->statusMessage());
    EXPECT_FALSE(QFile::exists(path()));

    // A name of nothing but white space falls back to the default, and a track listed twice stays
    // twice.
    const Playlist made = model->create(QStringLiteral("  \n"), {"/m/a.mp3", "/m/a.mp3"});
    EXPECT_EQ(made.name, "New Playlist");
    EXPECT_EQ(made.createdAt, now);
    EXPECT_EQ(made.updatedAt, made.createdAt);
    EXPECT_EQ(made.trackIDs.size(), 2);
    ASSERT_TRUE(QFile::exists(path()));

    auto reopened = open();
    EXPECT_EQ(reopened->collection(), model->collection());
}

TEST_F(PlaylistsModelTest, AnUndecodableFileIsKeptAsideBeforeTheFirstSave)
{
    // The id isn't a UUID and updatedAt is absent, so decoding fails although the JSON itself is
    // well formed.
    const QByteArray broken = "{\"playlists\":[{\"createdAt\":1,\"id\":\"x\",\"name\":\"n\",\"trackIDs\":[]}]}";
    dir.write(QStringLiteral("support/playlists.json"), broken);
    auto model = open();
    EXPECT_TRUE(model->collection().playlists.isEmpty());
    ASSERT_TRUE(model->statusMessage());
    EXPECT_TRUE(model->statusMessage()->startsWith(QStringLiteral("Playlists file unreadable — starting fresh: ")));
    EXPECT_EQ(test::readFile(path()), broken); // untouched until a save

    model->create(QStringLiteral("Fresh"), {});
    // The save that worked clears the load message. The old bytes must now sit in a single file
    // beside the new one, found by its name prefix because the rest of the name varies.
    EXPECT_FALSE(model->statusMessage());
    const QStringList asides = QDir(dir.file("support")).entryList({"playlists.json.unreadable.*"}, QDir::Files);
    ASSERT_EQ(asides.size(), 1);
    EXPECT_EQ(test::readFile(dir.file("support/" + asides[0])), broken);
    EXPECT_EQ(open()->collection().playlists.size(), 1);
}

TEST_F(PlaylistsModelTest, AFileThatCannotBeReadIsNeverWrittenOver)
{
    // Tests may run as root, so a folder in the file's place stands for an unreadable file.
    ASSERT_TRUE(QDir().mkpath(path()));
    // Something inside the folder shows afterwards whether it was left in place.
    dir.write(QStringLiteral("support/playlists.json/inside"), "kept");
    auto model = open();
    ASSERT_TRUE(model->statusMessage());
    EXPECT_TRUE(model->statusMessage()->startsWith(QStringLiteral("Playlists file unreadable — starting fresh: ")));

    // The playlist is returned and kept even though its save fails; the failure shows in the
    // status message, which replaces the one from loading.
    const Playlist made = model->create(QStringLiteral("Mix"), {"/m/a.mp3"});
    EXPECT_EQ(model->collection().playlists.size(), 1); // kept in memory
    ASSERT_TRUE(model->statusMessage());
    EXPECT_TRUE(model->statusMessage()->startsWith(QStringLiteral("Couldn't save playlists: ")));
    EXPECT_EQ(test::readFile(dir.file("support/playlists.json/inside")), "kept");
    EXPECT_EQ(made.name, "Mix");
}

TEST_F(PlaylistsModelTest, MovesSaveInEveryCaseAndStampOnlyAChange)
{
    auto model = open();
    const Playlist made = model->create(QStringLiteral("Letters"), {"a", "b", "c", "d", "e"});
    // With the file gone, finding it again proves that the next move saved.
    QFile::remove(path());
    now = now.addSecs(30);
    model->moveTracks(made.id, {1}, 9);
    EXPECT_TRUE(QFile::exists(path())); // nothing moved, yet written again
    EXPECT_EQ(model->collection().playlists[0].updatedAt, made.updatedAt);

    // The same move leaves updatedAt alone on a bare Playlist; here the model stamps it from its
    // clock, 30 seconds after creation.
    model->moveTracks(made.id, {1, 3}, 5);
    EXPECT_EQ(model->collection().playlists[0].trackIDs, QStringList({"a", "c", "e", "b", "d"}));
    EXPECT_EQ(model->collection().playlists[0].updatedAt, now);
    EXPECT_EQ(open()->collection(), model->collection());
}

TEST_F(PlaylistsModelTest, MakesPlaylistsFromFoldersOfPlayableFilesOnly)
{
    auto model = open();
    // The message quotes the folder name with its spaces, whereas a playlist made from a folder
    // gets the trimmed name.
    EXPECT_FALSE(model->makeFromFolder(QStringLiteral(" Notes "), {track("/d/a.txt"), track("/d/b.pdf")}));
    ASSERT_TRUE(model->statusMessage());
    EXPECT_EQ(*model->statusMessage(), QStringLiteral("“ Notes ” has nothing Varnel can play — no playlist made."));
    EXPECT_FALSE(QFile::exists(path()));

    // The extension is matched whatever its case, and the playable files keep their order and
    // repeats. Success also clears the message left by the refusal above.
    const auto made = model->makeFromFolder(QStringLiteral(" Trip "),
                                            {track("/d/a.txt"), track("/d/b.MP3"), track("/d/c.mkv"), track("/d/b.MP3")});
    ASSERT_TRUE(made);
    EXPECT_FALSE(model->statusMessage());
    EXPECT_EQ(made->name, "Trip");
    EXPECT_EQ(made->trackIDs, QStringList({"/d/b.MP3", "/d/c.mkv", "/d/b.MP3"}));
}

TEST_F(PlaylistsModelTest, PlaysTheEntriesTheLibraryHasInPlaylistOrder)
{
    // One entry for each rule: c appears twice and plays twice, gone.mp3 isn't in the library, and
    // notes.txt is in the library but can't be played.
    const Playlist playlist{QUuid::createUuid(), "p", {"/m/c.mp3", "/m/gone.mp3", "/m/a.mp3", "/m/c.mp3", "/m/notes.txt"},
                            now, now};
    const QList<Track> library{track("/m/a.mp3"), track("/m/b.mp3"), track("/m/c.mp3"), track("/m/notes.txt")};
    QStringList played;
    for (const Track& found : PlaylistsModel::tracks(playlist, library))
        played << found.id;
    EXPECT_EQ(played, QStringList({"/m/c.mp3", "/m/a.mp3", "/m/c.mp3"}));
}

TEST_F(PlaylistsModelTest, RekeysAReplacedFileWithOneSave)
{
    auto model = open();
    model->create(QStringLiteral("One"), {"/v/a.avi", "/v/b.mp4"});
    model->create(QStringLiteral("Two"), {"/v/a.avi"});
    // Removes what the two creates saved, so the reopened model can only see what the rekeying
    // wrote, which must cover both playlists.
    QFile::remove(path());
    model->rekeyTrack(QStringLiteral("/v/a.avi"), QStringLiteral("/v/a.mp4"));
    auto reopened = open();
    EXPECT_EQ(reopened->collection().playlists[0].trackIDs, QStringList({"/v/a.mp4", "/v/b.mp4"}));
    EXPECT_EQ(reopened->collection().playlists[1].trackIDs, QStringList({"/v/a.mp4"}));
}

} // namespace
} // namespace varnel
