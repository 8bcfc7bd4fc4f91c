// "/file" and the listing over loopback: ranges, types, and every way out of a served folder.
#include "MediaServerFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace varnel::test {
namespace {

// Serves a folder holding one clip of known bytes and keeps the cookie of a paired client for the
// requests. A test that needs other sources drops the server, changes the options, starts it again
// and pairs again, in that order.
class FileServing : public MediaServerFixture {
protected:
    void SetUp() override
    {
        // Steps of 7 make neighbouring bytes differ, and the pattern repeats only every 256 bytes
        // (byte 1 is 7, byte 37 is 259 - 256 = 3). A range cut one byte off therefore doesn't
        // compare equal.
        for (int at = 0; at < 1000; ++at)
            bytes.append(char(at * 7));
        temp.write("media/clip.mp4", bytes);
        start();
        cookie = pair();
    }

    // The path is percent-encoded, slashes and NUL included, so the server receives exactly the
    // text given. With an empty range no Range header is sent at all.
    ServerAnswer file(const QString& path, const QByteArray& range = {})
    {
        const QByteArray extra = range.isEmpty() ? QByteArray() : "Range: " + range + "\r\n";
        return get(port(), "/file?path=" + QString::fromLatin1(QUrl::toPercentEncoding(path)), cookie, extra);
    }

    QByteArray bytes;
    // Belongs to the server now running, so it is replaced after each restart.
    QString cookie;
};

TEST_F(FileServing, SendsTheWholeFileOrOneRange)
{
    const ServerAnswer whole = file(media + "/clip.mp4");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.header("Content-Type"), "video/mp4");
    EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(whole.body, bytes);

    // Both offsets are inclusive, as in a Range header. For a 416 row they aren't read.
    struct Case {
        QByteArray range;
        int status;
        qint64 start;
        qint64 end;
    };
    // The clip's last byte is 999. "-500" means the last 500 bytes, from 1000 - 500 = 500 on, and
    // "990-" runs to the end. A range that is malformed, reversed or one of several is ignored and
    // the whole file is sent with 200. A well-formed one that begins at 1000 or later, or asks for
    // the last zero bytes, gets 416.
    const Case cases[] = {{"bytes=0-99", 206, 0, 99},      {"bytes=-500", 206, 500, 999},
                          {"bytes=990-", 206, 990, 999},   {"bytes=oops", 200, 0, 999},
                          {"bytes=5-4", 200, 0, 999},      {"bytes=0-99,200-299", 200, 0, 999},
                          {"bytes=1000-,0-5", 200, 0, 999}, {"bytes=1000-", 416, 0, -1},
                          {"bytes=1000-1005", 416, 0, -1}, {"bytes=5000-", 416, 0, -1},
                          {"bytes=-0", 416, 0, -1},        {"bytes=-000", 416, 0, -1},
                          {"bytes=-", 200, 0, 999},        {"bytes=-1", 206, 999, 999}};
    for (const Case& c : cases) {
        if (c.status == 416) {
            // Nothing of the file lies there: no body, and where the file ends.
            const ServerAnswer answer = file(media + "/clip.mp4", c.range);
            EXPECT_EQ(answer.status, 416) << c.range.constData();
            EXPECT_EQ(answer.header("Content-Range"), "bytes */1000") << c.range.constData();
            EXPECT_EQ(answer.header("Content-Length"), "0") << c.range.constData();
            EXPECT_TRUE(answer.body.isEmpty()) << c.range.constData();
            continue;
        }
        const ServerAnswer answer = file(media + "/clip.mp4", c.range);
        EXPECT_EQ(answer.status, c.status) << c.range.constData();
        // The end is inclusive, hence the + 1: "0-99" is 100 bytes.
        EXPECT_EQ(answer.body, bytes.mid(c.start, c.end - c.start + 1)) << c.range.constData();
        EXPECT_EQ(answer.header("Content-Length").toLongLong(), c.end - c.start + 1);
        if (c.status == 206)
            EXPECT_EQ(answer.header("Content-Range"), QStringLiteral("bytes %1-%2/1000").arg(c.start).arg(c.end));
        else
            EXPECT_TRUE(answer.header("Content-Range").isEmpty());
    }
}

TEST_F(FileServing, LargeFilesGoOutInPiecesWhole)
{
    // Three MiB and 17 bytes, so the size is no multiple of a round piece size and the last piece
    // is a short one.
    QByteArray large(3 * 1024 * 1024 + 17, '\0');
    // 251 is odd and prime, so the pattern doesn't line up with pieces of a power of two: 65536
    // bytes on, it stands 25 further. A piece lost, repeated or swapped changes the bytes.
    for (qsizetype at = 0; at < large.size(); ++at)
        large[at] = char(at % 251);
    temp.write("media/large.m4a", large);
    const ServerAnswer answer = file(media + "/large.m4a");
    EXPECT_EQ(answer.header("Content-Type"), "audio/mp4");
    EXPECT_EQ(answer.body.size(), large.size());
    // Compared inside EXPECT_TRUE so that a failure doesn't print megabytes of data.
    EXPECT_TRUE(answer.body == large);
    // The last 1 MiB and one byte begin at 3145745 - 1048577 = 2097168, in the middle of the file
    // and on no round boundary.
    const ServerAnswer tail = file(media + "/large.m4a", "bytes=-1048577");
    EXPECT_TRUE(tail.body == large.right(1048577));
}

// The file is empty as well: without a Range header that is an ordinary 200 with length 0, not an
// error.
TEST_F(FileServing, TypesFollowTheExtensionInAnyCase)
{
    temp.write("media/Empty.MP3", {});
    const ServerAnswer empty = file(media + "/Empty.MP3");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.header("Content-Type"), "audio/mpeg");
    EXPECT_EQ(empty.header("Content-Length"), "0");
    EXPECT_TRUE(empty.body.isEmpty());
}

TEST_F(FileServing, RefusesEveryPathOutOfTheServedFolders)
{
    // The files outside really exist, so a refusal can't be put down to a file that isn't there.
    temp.write("outside/secret.mp4", "secret");
    temp.write("vault/private.mp4", "private");
    temp.write("media/film.mkv", "mkv");
    QFile::link(temp.file("outside/secret.mp4"), media + "/link.mp4");
    QFile::link(vault, media + "/vault-link");
    // The folder has to exist for "sub/.." to lead anywhere, both in the refused path and in the
    // sound one at the end.
    QDir().mkpath(media + "/sub");
    // This folder's path begins with the text of the served folder's path, so comparing the two as
    // plain text without a separator would let it through.
    temp.write("mediamirror/clip.mp4", "sibling");
    // Besides ways out through "..", links and the sibling folder, the list holds paths that lead
    // to nothing sendable: a relative one, an empty one, a missing file, a folder, and an mkv that
    // has no converted copy here.
    const QString cases[] = {
        media + "/../outside/secret.mp4",
        media + "/sub/../../outside/secret.mp4",
        media + "/link.mp4",
        media + "/vault-link/private.mp4",
        vault + "/private.mp4",
        media + "/clip.mp4" + QChar(0) + ".txt",
        "clip.mp4",
        "",
        media + "/missing.mp4",
        media + "/film.mkv",
        media + "/sub",
        media + "mirror/clip.mp4",
    };
    for (const QString& path : cases) {
        const ServerAnswer answer = file(path);
        // Each case gets the same status and text, so the answer doesn't tell a forbidden file
        // from a missing one.
        EXPECT_EQ(answer.status, 404) << path.toStdString();
        EXPECT_EQ(answer.body, "Not available") << path.toStdString();
    }
    // Written by hand: a NUL escape and no path at all.
    EXPECT_EQ(get(port(), "/file?path=" + media + "/clip.mp4%00", cookie).status, 404);
    EXPECT_EQ(get(port(), "/file", cookie).status, 404);
    // The same file by a roundabout but sound way is served.
    EXPECT_EQ(file(media + "/sub/../clip.mp4").status, 200);
    EXPECT_EQ(file(media + "//./clip.mp4").status, 200);
}

TEST_F(FileServing, AConvertedCopyIsSentInPlaceOfItsSource)
{
    temp.write("media/film.mkv", "mkv");
    const QString copy = temp.write("Converted/film.mp4", "converted copy");
    server.reset();
    // The callback holds the copy's path by reference, so that variable has to outlive the
    // requests made below.
    options.sources.convertedCopy = [&](const QString& path) -> std::optional<QString> {
        return path.endsWith("film.mkv") ? std::optional(copy) : std::nullopt;
    };
    start();
    cookie = pair();
    const ServerAnswer answer = file(media + "/film.mkv");
    EXPECT_EQ(answer.status, 200);
    // The type follows the copy that is sent, not the .mkv name that was asked for. Without a copy
    // the same request is a 404, as the test of refused paths shows.
    EXPECT_EQ(answer.header("Content-Type"), "video/mp4");
    EXPECT_EQ(answer.body, "converted copy");
}

TEST_F(FileServing, ListsAFolderInNameOrderWithItsParent)
{
    QDir().mkpath(media + "/Show/Season 10");
    QDir().mkpath(media + "/Show/Season 9");
    QDir().mkpath(media + "/Show/.hidden");
    temp.write("media/Show/episode 10.mkv", "x");
    temp.write("media/Show/Episode 2.mp4", "x");
    temp.write("media/Show/notes.txt", "x");
    temp.write("media/Show/.secret.mp4", "x");
    temp.write("media/Show/<b>&x.mp4", "x");
    // A link to the excluded folder, which must not show up among the folders below.
    QFile::link(vault, media + "/Show/vault-link");
    const QString show = media + "/Show";
    const ServerAnswer answer = get(port(), "/api/list?path=" + QString::fromLatin1(QUrl::toPercentEncoding(show)), cookie);
    ASSERT_EQ(answer.status, 200);
    // Every "/" inside the text is escaped; a JSON reader gets the paths back unchanged.
    EXPECT_FALSE(answer.body.contains("\"/"));
    // In the raw text a path such as /a/b stands as \/a\/b.
    EXPECT_TRUE(answer.body.contains(QString(show).replace("/", "\\/").toUtf8()));
    const QJsonObject listing = QJsonDocument::fromJson(answer.body).object();
    EXPECT_EQ(listing["path"].toString(), show);
    EXPECT_EQ(listing["name"].toString(), "Show");
    EXPECT_EQ(listing["parent"].toString(), media);
    QStringList folders;
    for (const QJsonValue& folder : listing["folders"].toArray())
        folders << folder["name"].toString();
    // Season 9 comes before Season 10 because numbers count by value. The dot folder and the link
    // are left out.
    EXPECT_EQ(folders, QStringList({"Season 9", "Season 10"}));
    QStringList files;
    for (const QJsonValue& entry : listing["files"].toArray())
        files << entry["name"].toString();
    // Case is ignored and numbers count by value, so "Episode 2" precedes "episode 10". The text
    // file and the dot file aren't listed.
    EXPECT_EQ(files, QStringList({"<b>&x.mp4", "Episode 2.mp4", "episode 10.mkv"}));
    // Index 2 is "episode 10.mkv" in the order just checked. Since it needs converting, its
    // content type is that of an HLS playlist, not of the file itself.
    const QJsonObject mkv = listing["files"].toArray()[2].toObject();
    EXPECT_EQ(mkv["kind"].toString(), "video");
    EXPECT_TRUE(mkv["converts"].toBool());
    EXPECT_EQ(mkv["contentType"].toString(), "application/vnd.apple.mpegurl");
    EXPECT_EQ(mkv["title"].toString(), "episode 10");

    // The served folder's own parent is the roots; a refused path is an error object.
    const QJsonObject top = QJsonDocument::fromJson(get(port(), "/api/list?path=" + media, cookie).body).object();
    EXPECT_EQ(top["parent"].toString(), "");
    const QJsonObject refused = QJsonDocument::fromJson(get(port(), "/api/list?path=" + outside, cookie).body).object();
    EXPECT_EQ(refused["error"].toString(), "Not available");
    const QJsonObject roots = QJsonDocument::fromJson(get(port(), "/api/list", cookie).body).object();
    EXPECT_TRUE(roots.contains("roots"));
}

TEST_F(FileServing, ListingTextIsTheDocumentWritersToTheByte)
{
    // A control character never reaches a listed name ("/file" refuses it): the title carries one.
    const QString names[] = {"quote\".mp3",  "back\\slash.mp3", QString::fromUtf8("Cafe\u0301.mp3"),
                             QString::fromUtf8("Caf\u00e9.mp3"), QString::fromUtf8("\U0001F600.m4a"), "film.mkv",
                             "<b>&x.mp4"};
    // The names cover what JSON must escape, a character outside the 16-bit range, and one
    // accented name in two Unicode spellings, which have to stay two files.
    for (const QString& name : names)
        temp.write("media/Odd/" + name, "x");
    QDir().mkpath(media + "/Odd/Sub \"1\"");
    server.reset();
    // Only the film has track details. The other files fall back to a duration of 0, which is
    // checked below beside the film's 601.25.
    options.sources.track = [&](const QString& path) -> std::optional<MediaServerSources::TrackInfo> {
        if (path == media + "/Odd/film.mkv")
            return MediaServerSources::TrackInfo{"Ann's \"Talk\" / \u00e9\t", 601.25};
        return std::nullopt;
    };
    start();
    cookie = pair();
    const ServerAnswer answer =
        get(port(), "/api/list?path=" + QString::fromLatin1(QUrl::toPercentEncoding(media + "/Odd")), cookie);
    ASSERT_EQ(answer.status, 200);
    const QJsonObject listing = QJsonDocument::fromJson(answer.body).object();
    ASSERT_EQ(listing["files"].toArray().size(), qsizetype(std::size(names)));
    EXPECT_EQ(listing["folders"].toArray().size(), 1);
    // The document writer's own text for what was read back: keys, escapes and numbers alike.
    QByteArray rewritten = QJsonDocument(listing).toJson(QJsonDocument::Compact);
    // Qt's writer leaves "/" as it is, while the server escapes it, so the rewritten text is
    // brought to the same form before the two are compared byte by byte.
    rewritten.replace("/", "\\/");
    EXPECT_EQ(answer.body, rewritten);
    EXPECT_TRUE(answer.body.contains("\"duration\":601.25")) << answer.body.constData();
    EXPECT_TRUE(answer.body.contains("\"duration\":0,")) << answer.body.constData();

    // Two spellings of one name keep the order a sorted folder listing gives them.
    QStringList twins;
    // Both spellings begin with these three letters; they differ only in how the accented one
    // after them is stored.
    for (const QJsonValue& entry : listing["files"].toArray())
        if (entry["name"].toString().startsWith("Caf"))
            twins << entry["name"].toString();
    const QStringList sorted = QDir(media + "/Odd").entryList({"Caf*"}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    EXPECT_EQ(twins, sorted);
}

// One server runs through the whole test while the folders change under it, so a listing kept from
// an earlier request would show up as a wrong answer.
TEST_F(FileServing, EachListingTakesTheFoldersAsTheyAreNow)
{
    // The served root is a link: where it leads is looked up at every request.
    const QString link = temp.file("linked-root");
    ASSERT_TRUE(QFile::link(media, link));
    temp.write("outside/away.mp3", "x");
    QDir().mkpath(media + "/sub");
    server.reset();
    options.sources.servedRoots = [&] { return QStringList{link}; };
    start();
    cookie = pair();
    const auto list = [&](const QString& path) {
        return QJsonDocument::fromJson(
                   get(port(), "/api/list?path=" + QString::fromLatin1(QUrl::toPercentEncoding(path)), cookie).body)
            .object();
    };
    // Collects the names in the order listed, so the comparisons below check the order too.
    const auto names = [](const QJsonValue& entries) {
        QStringList found;
        for (const QJsonValue& entry : entries.toArray())
            found << entry["name"].toString();
        return found;
    };
    QJsonObject listing = list(link);
    EXPECT_EQ(names(listing["folders"]), QStringList{"sub"});
    EXPECT_EQ(names(listing["files"]), QStringList{"clip.mp4"});

    // A file added, and the subfolder swapped for a link out of the served folder.
    temp.write("media/new.mp3", "x");
    ASSERT_TRUE(QDir(media + "/sub").removeRecursively());
    // The name "sub" is still there but now leads out of the served folder, so it must vanish from
    // the listing and be refused when asked for directly.
    ASSERT_TRUE(QFile::link(outside, media + "/sub"));
    listing = list(link);
    EXPECT_EQ(names(listing["folders"]), QStringList());
    EXPECT_EQ(names(listing["files"]), QStringList({"clip.mp4", "new.mp3"}));
    EXPECT_EQ(list(link + "/sub")["error"].toString(), "Not available");

    // A folder named through a link has the parent of its name: up from the link is the
    // folder the link sits in, not the one it leads to.
    QDir().mkpath(media + "/deep/inner");
    ASSERT_TRUE(QFile::link(media + "/deep/inner", media + "/shortcut"));
    // The shortcut's real place is deep/inner, whose parent would be "deep". The answer goes by
    // the path that was asked for, so it is the link to the root.
    EXPECT_EQ(list(link + "/shortcut")["parent"].toString(), link);
    EXPECT_EQ(list(link + "/deep/inner")["parent"].toString(), link + "/deep");
    // The real path is accepted too, as the root link leads to it, and the parent keeps the
    // spelling of the request.
    EXPECT_EQ(list(media + "/deep/inner")["parent"].toString(), media + "/deep");

    // The root now leads into the excluded folder: nothing of it is listed any more.
    ASSERT_TRUE(QFile::remove(link));
    // The server isn't restarted, so the refusal shows that the root's target is looked up again.
    ASSERT_TRUE(QFile::link(vault, link));
    EXPECT_EQ(list(link)["error"].toString(), "Not available");
}

} // namespace
} // namespace varnel::test
