// The JSON routes that read and write the history, bookmarks and radio, over loopback.
#include "MediaServerFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QFileInfo>
#include <QJsonObject>
#include <QUrl>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace varnel::test {
namespace {

// Replaces the library with members that a test fills in. The callbacks capture the fixture and
// read those members when called, so a change made after start() shows in the next answer. Two
// files are deliberately odd: loose is served but has no duration, and secret has one but lies
// outside the served folder.
class LibraryApi : public MediaServerFixture {
protected:
    void SetUp() override
    {
        film = temp.write("media/film.mkv", "x");
        short_ = temp.write("media/short.mp4", "x");
        loose = temp.write("media/loose.mp4", "x");
        secret = temp.write("outside/secret.mp4", "x");
        durations = {{film, 2700}, {short_, 540}, {secret, 2700}};
        options.sources.track = [this](const QString& path) -> std::optional<MediaServerSources::TrackInfo> {
            const auto found = durations.find(path);
            if (found == durations.end())
                return std::nullopt;
            // The title is the base name in upper case, so a test can tell it came from this
            // lookup and not from the file name.
            return MediaServerSources::TrackInfo{QFileInfo(path).baseName().toUpper(), found->second};
        };
        options.sources.resumePosition = [this](const QString& path) -> std::optional<double> {
            const auto found = resume.find(path);
            return found == resume.end() ? std::nullopt : std::optional(found->second);
        };
        // Reports are only recorded here. They don't reach resume, so a saved position is not what
        // /api/resume answers in these tests.
        options.sources.setResume = [this](const QString& path, double position, double duration) {
            saved.push_back({path, position, duration});
        };
        options.sources.history = [this] { return history; };
        options.sources.stations = [] {
            return QList<MediaServerSources::Station>{{"http://radio/a", "A", "http://radio/a", true}};
        };
        options.sources.secureModeActive = [this] { return secure; };
        // start() builds the server from options, so the sources have to be set by now, and
        // pairing needs the server running.
        start();
        cookie = pair();
    }

    // A body that is no JSON object gives an empty one, whose fields read as 0, false or empty.
    QJsonObject json(const QString& target) { return QJsonDocument::fromJson(get(port(), target, cookie).body).object(); }
    // Slashes are encoded too, so spellings with // or .. reach the server unchanged inside the
    // query value.
    static QString encoded(const QString& path) { return QString::fromLatin1(QUrl::toPercentEncoding(path)); }

    struct Saved {
        QString path;
        double position;
        double duration;
    };
    QString film, short_, loose, secret, cookie;
    std::map<QString, double> durations;
    std::map<QString, double> resume;
    std::vector<Saved> saved;
    QList<MediaServerSources::HistoryItem> history;
    bool secure = false;
};

TEST_F(LibraryApi, ResumeAnswersOnlyForServedPaths)
{
    // secret has a bookmark of its own, so its answer of 0 comes from the path not being served.
    // loose is served but has no bookmark, and the last request names no path.
    resume = {{film, 61.5}, {secret, 99}};
    EXPECT_EQ(json("/api/resume?path=" + encoded(film))["position"].toDouble(), 61.5);
    EXPECT_EQ(json("/api/resume?path=" + encoded(secret))["position"].toDouble(), 0);
    EXPECT_EQ(json("/api/resume?path=" + encoded(loose))["position"].toDouble(), 0);
    EXPECT_EQ(json("/api/resume")["position"].toDouble(), 0);
    // Other spellings of a served path find the entry of its standard form.
    for (const QString& spelling : {media + "//film.mkv", media + "/./gone/../film.mkv/"})
        EXPECT_EQ(json("/api/resume?path=" + encoded(spelling))["position"].toDouble(), 61.5) << spelling.toStdString();
}

TEST_F(LibraryApi, PositionReportsReachTheBookmarksOnlyWhenSound)
{
    // Only the first two are saved; 1e3 is read as 1000. Text, a leading blank, a missing time and
    // an unserved path are dropped, yet the answer is still ok.
    for (const QString& query : {"path=" + encoded(film) + "&t=120", "path=" + encoded(loose) + "&t=1e3",
                                 "path=" + encoded(film) + "&t=abc", "path=" + encoded(film) + "&t=%2012",
                                 "path=" + encoded(film), "path=" + encoded(secret) + "&t=5"}) {
        EXPECT_TRUE(json("/api/position?" + query)["ok"].toBool()) << query.toStdString();
    }
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].path, film);
    EXPECT_EQ(saved[0].position, 120);
    EXPECT_EQ(saved[0].duration, 2700);
    EXPECT_EQ(saved[1].path, loose);
    EXPECT_EQ(saved[1].position, 1000);
    EXPECT_EQ(saved[1].duration, 0); // not in the library: the bookmarks store nothing for it

    // Other spellings of a served path are saved under its standard form, never a key of their own.
    saved.clear();
    for (const QString& spelling : {media + "//film.mkv", media + "/./gone/../film.mkv/"})
        EXPECT_TRUE(json("/api/position?path=" + encoded(spelling) + "&t=30")["ok"].toBool()) << spelling.toStdString();
    ASSERT_EQ(saved.size(), 2u);
    for (const Saved& entry : saved) {
        EXPECT_EQ(entry.path, film);
        // durations is keyed by the standard path, so finding 2700 shows that the lookup used that
        // form as well.
        EXPECT_EQ(entry.duration, 2700);
    }
}

// The cookie goes along with a link followed from another site; such a request changes nothing.
TEST_F(LibraryApi, PositionReportsFromAnotherSiteAreRefused)
{
    // Only cross-site is refused, whatever the case of the header's name or value. A request
    // without the header still saves.
    const std::pair<QByteArray, bool> cases[] = {
        {"Sec-Fetch-Site: cross-site\r\n", false}, {"sec-fetch-site: Cross-Site\r\n", false},
        {"Sec-Fetch-Site: same-origin\r\n", true}, {"Sec-Fetch-Site: same-site\r\n", true},
        {"Sec-Fetch-Site: none\r\n", true},        {"", true},
    };
    for (const auto& [header, saves] : cases) {
        saved.clear();
        const ServerAnswer answer = get(port(), "/api/position?path=" + encoded(film) + "&t=120", cookie, header);
        EXPECT_EQ(answer.status, saves ? 200 : 403) << header.toStdString();
        EXPECT_EQ(saved.size(), saves ? 1u : 0u) << header.toStdString();
    }
    // Reading a position changes nothing, so the same header is accepted here.
    EXPECT_EQ(get(port(), "/api/resume?path=" + encoded(film), cookie, "Sec-Fetch-Site: cross-site\r\n").status, 200);
}

TEST_F(LibraryApi, CarryOnListsLongFilesPartlyWatched)
{
    // Only film qualifies, at 60 of 2700 seconds. short_ lasts just 540 seconds, loose has no
    // known duration, secret is not served, and gone.mkv is neither on disk nor in durations.
    history = {{film, true, 60}, {short_, true, 100}, {loose, true, 300}, {secret, true, 300},
               {media + "/gone.mkv", true, 300}};
    const QJsonArray items = json("/api/continue")["items"].toArray();
    ASSERT_EQ(items.size(), 1);
    const QJsonObject item = items.first().toObject();
    EXPECT_EQ(item["path"].toString(), film);
    EXPECT_EQ(item["position"].toDouble(), 60);
    EXPECT_EQ(item["duration"].toDouble(), 2700);
    EXPECT_EQ(item["kind"].toString(), "video");
    EXPECT_TRUE(item["converts"].toBool());
    EXPECT_EQ(item["title"].toString(), "FILM");

    // 20 seconds is too close to the start, and 2640 leaves only 60 of 2700 seconds, so either one
    // takes the film off the list.
    for (const double position : {20.0, 2640.0}) {
        resume[film] = position; // the bookmark wins over the history's own position
        EXPECT_TRUE(json("/api/continue")["items"].toArray().isEmpty()) << position;
    }
}

TEST_F(LibraryApi, RadioIsEmptyWhileSecureModeIsOn)
{
    const QJsonObject radio = json("/api/radio");
    EXPECT_FALSE(radio["secure"].toBool());
    ASSERT_EQ(radio["radio"].toArray().size(), 1);
    EXPECT_TRUE(radio["radio"].toArray().first().toObject()["favourite"].toBool());
    // The flag is read again for each answer, so no restart is needed.
    secure = true;
    EXPECT_TRUE(json("/api/radio")["radio"].toArray().isEmpty());
    EXPECT_TRUE(json("/api/radio")["secure"].toBool());
    EXPECT_TRUE(json("/api/roots")["secure"].toBool());
}

// A link in a served folder flipped back and forth between a folder inside and one outside
// while a phone lists it: a listing shows the inside folder's names or refuses, never the
// names outside.
TEST_F(LibraryApi, AListingNeverShowsWhatAFlippedLinkLeadsToOutside)
{
    temp.write("media/inside/episode.mp4", "x");
    const QString link = media + "/flip";
    ASSERT_TRUE(QFile::link(media + "/inside", link));
    std::atomic<bool> stop{false};
    // Each turn makes the new link under a spare name and renames it over the old one. The rename
    // swaps the link in one step, so the listed name exists at every moment; the unlink clears a
    // leftover, which would make symlink fail. Even turns lead outside, odd ones inside.
    std::thread flipper([&] {
        const QByteArray targets[] = {QFile::encodeName(outside), QFile::encodeName(media + "/inside")};
        const QByteArray next = QFile::encodeName(media + "/.flip-next");
        const QByteArray name = QFile::encodeName(link);
        for (int turn = 0; !stop; ++turn) {
            ::unlink(next.constData());
            if (::symlink(targets[turn % 2].constData(), next.constData()) == 0)
                ::rename(next.constData(), name.constData());
        }
    });
    int inside = 0;
    int leaked = 0;
    // Many requests are needed for one to meet the link changing between the server's check of the
    // path and its reading of the folder. The loop ends at the first leak.
    for (int request = 0; request < 400 && leaked == 0; ++request) {
        const QByteArray body = get(port(), "/api/list?path=" + encoded(link), cookie).body;
        inside += body.contains("episode.mp4");
        leaked += body.contains("secret.mp4");
    }
    // The thread uses locals by reference and must be joined before they go out of scope;
    // destroying a joinable std::thread ends the program.
    stop = true;
    flipper.join();
    EXPECT_EQ(leaked, 0);
    // Without this, a server that refused every listing would pass too.
    EXPECT_GT(inside, 0);
}

} // namespace
} // namespace varnel::test
