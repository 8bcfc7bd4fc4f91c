// What the listing shows and what the routes serve, over loopback: a folder whose name only
// reads like the watched folder's, and names and entries no route could serve.
#include "MediaServerFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::test {
namespace {

class ServedNames : public MediaServerFixture {
protected:
    QJsonObject listing(const QString& path)
    {
        return QJsonDocument::fromJson(get(port(), "/api/list?path=" + encoded(path), cookie).body).object();
    }
    ServerAnswer file(const QString& path) { return get(port(), "/file?path=" + encoded(path), cookie); }
    static QString encoded(const QString& path) { return QString::fromLatin1(QUrl::toPercentEncoding(path)); }
    static QStringList names(const QJsonValue& entries)
    {
        QStringList out;
        for (const QJsonValue& entry : entries.toArray())
            out << entry.toObject()["name"].toString();
        return out;
    }

    QString cookie;
};

// "Musique-café" is watched; beside it lies an unwatched folder whose "é" is an "e" and a
// combining accent. Each is its own folder on disk, and only the watched one is served.
TEST_F(ServedNames, ATwinSpellingOfTheWatchedFolderIsNotServed)
{
    const QString watched = temp.file(QStringLiteral("Musique-caf\u00e9"));
    const QString twin = temp.file(QStringLiteral("Musique-cafe\u0301"));
    temp.write(QStringLiteral("Musique-caf\u00e9/chanson.mp3"), "watched");
    temp.write(QStringLiteral("Musique-cafe\u0301/journal.mp3"), "private");
    temp.write(QStringLiteral("Musique-cafe\u0301/Inner/film.mp4"), "private");
    options.sources.servedRoots = [watched] { return QStringList{watched}; };
    start();
    cookie = pair();

    const QJsonObject shown = listing(watched);
    EXPECT_EQ(names(shown["files"]), QStringList{"chanson.mp3"});
    const ServerAnswer served = file(watched + "/chanson.mp3");
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, "watched");

    for (const QString& folder : {twin, twin + "/Inner"})
        EXPECT_EQ(listing(folder)["error"].toString(), "Not available") << folder.toStdString();
    for (const QString& path : {twin + "/journal.mp3", twin + "/Inner/film.mp4"}) {
        const ServerAnswer refused = file(path);
        EXPECT_EQ(refused.status, 404) << path.toStdString();
        EXPECT_EQ(refused.body, "Not available");
    }
}

// Every file the listing shows opens through "/file", and nothing that "/file" refuses is
// listed: names with a line break or another control character, names whose bytes don't read
// as text, entries that are neither files nor folders, links that lead out of the folders.
TEST_F(ServedNames, TheListingShowsOnlyWhatTheRoutesServe)
{
    temp.write("media/plain.mp4", "plain");
    temp.write("media/Folder/inner.mp3", "inner");
    temp.write("outside/secret.mp4", "secret");
    for (const char* name : {"line\nfeed.mp4", "carriage\rreturn.mp3", "both\r\n.m4a", "tab\tname.mp4", "next\u0085line.mp4"}) {
        QFile written(media + u'/' + QString::fromUtf8(name));
        ASSERT_TRUE(written.open(QIODevice::WriteOnly)) << name;
        written.write("x");
    }
    temp.write("media/Line\nBreak/x.mp4", "x");
    // Text can't name it, so the temporary folder's own removal can't either.
    const QByteArray latin1Name = QFile::encodeName(media) + "/caf\xe9.mp3";
    const auto removeLatin1 = qScopeGuard([&] { ::unlink(latin1Name.constData()); });
    const int latin1 = ::open(latin1Name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(latin1, 0);
    ::close(latin1);
    ASSERT_EQ(::mkfifo(QFile::encodeName(media + "/pipe.mp4").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(media + "/plain.mp4", media + "/alias.mp4"));
    ASSERT_TRUE(QFile::link(outside + "/secret.mp4", media + "/escape.mp4"));
    ASSERT_TRUE(QFile::link(outside, media + "/Away"));
    ASSERT_TRUE(QFile::link(media + "/Folder", media + "/Shortcut"));
    start();
    cookie = pair();

    const QJsonObject shown = listing(media);
    EXPECT_EQ(names(shown["files"]), QStringList({"alias.mp4", "plain.mp4"}));
    EXPECT_EQ(names(shown["folders"]), QStringList({"Folder", "Shortcut"}));
    for (const QJsonValue& entry : shown["files"].toArray()) {
        const QString path = entry.toObject()["path"].toString();
        EXPECT_EQ(file(path).status, 200) << path.toStdString();
    }
    for (const QJsonValue& entry : shown["folders"].toArray()) {
        const QString path = entry.toObject()["path"].toString();
        EXPECT_EQ(names(listing(path)["files"]), QStringList{"inner.mp3"}) << path.toStdString();
    }
    // What was left out is refused by name too.
    for (const char* name : {"line\nfeed.mp4", "carriage\rreturn.mp3", "next\u0085line.mp4", "pipe.mp4", "escape.mp4"})
        EXPECT_EQ(file(media + u'/' + QString::fromUtf8(name)).status, 404) << name;
    EXPECT_EQ(listing(media + "/Line\nBreak")["error"].toString(), "Not available");
}

} // namespace
} // namespace varnel::test
