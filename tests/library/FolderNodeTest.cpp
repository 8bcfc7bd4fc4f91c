#include "library/FolderNode.h"

#include "LibraryTestSupport.h"
#include "library/PathOrder.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using test::makeTrack;

QStringList ids(const QList<Track>& tracks)
{
    QStringList out;
    for (const Track& track : tracks)
        out << track.id;
    return out;
}

QList<Track> tracksAt(const QStringList& paths)
{
    QList<Track> out;
    for (const QString& path : paths)
        out << makeTrack(path);
    return out;
}

// Every node's total equals its own tracks plus its subfolders' totals, and allTracks agrees.
void expectConsistent(const FolderNode& node)
{
    qsizetype total = node.tracks.size();
    for (const FolderNode& sub : node.subfolders) {
        expectConsistent(sub);
        total += sub.totalTrackCount;
    }
    EXPECT_EQ(node.totalTrackCount, total) << node.id.toStdString();
    EXPECT_EQ(FolderNode::allTracks(node).size(), total);
}

TEST(FolderNode, BuildsTheTreeInFilesOrder)
{
    const auto roots = FolderNode::roots(
        {QStringLiteral("/M/")}, tracksAt({QStringLiteral("/M/Rock/Disc 10/a.mp3"), QStringLiteral("/M/Rock/Disc 2/b.mp3"),
                                           QStringLiteral("/M/z.mp3"), QStringLiteral("/M/10 x.mp3"),
                                           QStringLiteral("/M/9 x.mp3"), QStringLiteral("/Other/c.mp3")}));
    ASSERT_EQ(roots.size(), 1);
    const FolderNode& root = roots[0];
    EXPECT_EQ(root.id, QStringLiteral("/M"));
    EXPECT_EQ(root.name, QStringLiteral("M"));
    EXPECT_EQ(root.totalTrackCount, 5);
    EXPECT_EQ(ids(root.tracks), QStringList({QStringLiteral("/M/9 x.mp3"), QStringLiteral("/M/10 x.mp3"),
                                             QStringLiteral("/M/z.mp3")}));
    ASSERT_EQ(root.subfolders.size(), 1);
    const FolderNode& rock = root.subfolders[0];
    EXPECT_EQ(rock.id, QStringLiteral("/M/Rock"));
    EXPECT_TRUE(rock.tracks.isEmpty());
    EXPECT_EQ(rock.totalTrackCount, 2);
    ASSERT_EQ(rock.subfolders.size(), 2);
    EXPECT_EQ(rock.subfolders[0].name, QStringLiteral("Disc 2"));
    EXPECT_EQ(rock.subfolders[1].name, QStringLiteral("Disc 10"));
    expectConsistent(root);
    // Own files before those of subfolders.
    EXPECT_EQ(ids(FolderNode::allTracks(root)).first(), QStringLiteral("/M/9 x.mp3"));
    EXPECT_EQ(ids(FolderNode::allTracks(root)).last(), QStringLiteral("/M/Rock/Disc 10/a.mp3"));
}

// Rows added by later scans come after the earlier ones, so a folder's tracks need not follow
// each other; the file-system root may be watched too.
TEST(FolderNode, GroupsTracksInAnyInputOrder)
{
    const auto roots = FolderNode::roots(
        {QStringLiteral("/")}, tracksAt({QStringLiteral("/M/b.mp3"), QStringLiteral("/M/Sub/x.mp3"), QStringLiteral("/top.mp3"),
                                         QStringLiteral("/M/a.mp3"), QStringLiteral("/M/Sub/w.mp3"), QStringLiteral("/M/c.mp3")}));
    ASSERT_EQ(roots.size(), 1);
    const FolderNode& root = roots[0];
    EXPECT_EQ(root.id, QStringLiteral("/"));
    EXPECT_EQ(ids(root.tracks), QStringList({QStringLiteral("/top.mp3")}));
    ASSERT_EQ(root.subfolders.size(), 1);
    const FolderNode& m = root.subfolders[0];
    EXPECT_EQ(m.id, QStringLiteral("/M"));
    EXPECT_EQ(ids(m.tracks), QStringList({QStringLiteral("/M/a.mp3"), QStringLiteral("/M/b.mp3"), QStringLiteral("/M/c.mp3")}));
    ASSERT_EQ(m.subfolders.size(), 1);
    EXPECT_EQ(ids(m.subfolders[0].tracks), QStringList({QStringLiteral("/M/Sub/w.mp3"), QStringLiteral("/M/Sub/x.mp3")}));
    expectConsistent(root);
}

// A track outside the watched folder between two of one folder's tracks belongs to neither.
TEST(FolderNode, TracksOutsideTheRootBetweenAFoldersTracksStayOut)
{
    const auto roots = FolderNode::roots(
        {QStringLiteral("/M"), QStringLiteral("/P")},
        tracksAt({QStringLiteral("/M/A/1.mp3"), QStringLiteral("/P/x.mp3"), QStringLiteral("/M/A/2.mp3"),
                  QStringLiteral("/P/y.mp3"), QStringLiteral("/Other/z.mp3"), QStringLiteral("/M/A/3.mp3")}));
    ASSERT_EQ(roots.size(), 2);
    ASSERT_EQ(roots[0].subfolders.size(), 1);
    EXPECT_EQ(ids(roots[0].subfolders[0].tracks),
              QStringList({QStringLiteral("/M/A/1.mp3"), QStringLiteral("/M/A/2.mp3"), QStringLiteral("/M/A/3.mp3")}));
    EXPECT_EQ(ids(roots[1].tracks), QStringList({QStringLiteral("/P/x.mp3"), QStringLiteral("/P/y.mp3")}));
    expectConsistent(roots[0]);
    expectConsistent(roots[1]);
}

// A large library's tree is built on two threads, each taking half of the first folder with
// several subfolders. Each artist's part must be the same tree that artist's tracks make
// alone (a small input, built on one thread), in order, with nothing lost or repeated.
TEST(FolderNode, LargeTreeBuiltOnTwoThreadsEqualsItsPartsBuiltAlone)
{
    QStringList paths;
    for (int artist = 0; artist < 120; ++artist) {
        // Some names leave the ASCII fast path for the collator, on either thread.
        const QString artistName = artist % 7 == 3 ? QStringLiteral("\u00c4rtist %1").arg(artist) : QStringLiteral("Artist %1").arg(artist);
        for (int album = 0; album < 12; ++album) {
            for (int song = 1; song <= 15; ++song)
                paths << QStringLiteral("/M/Library/%1/Album %2/%3 Song.mp3").arg(artistName).arg(album).arg(song);
        }
        paths << QStringLiteral("/M/Library/%1/cover %2.mp3").arg(artistName).arg(artist);
    }
    // Scrambled, as rows from several scans can be.
    for (qsizetype i = 0; i < paths.size(); ++i)
        paths.swapItemsAt(i, (i * 7919) % paths.size());
    const QList<Track> tracks = tracksAt(paths);
    ASSERT_GE(tracks.size(), 20'000);

    const auto roots = FolderNode::roots({QStringLiteral("/M")}, tracks);
    ASSERT_EQ(roots.size(), 1);
    EXPECT_EQ(roots[0].totalTrackCount, tracks.size());
    expectConsistent(roots[0]);
    ASSERT_EQ(roots[0].subfolders.size(), 1);
    const FolderNode& library = roots[0].subfolders[0];
    ASSERT_EQ(library.subfolders.size(), 120);
    for (qsizetype i = 0; i < library.subfolders.size(); ++i) {
        const FolderNode& artist = library.subfolders[i];
        if (i > 0) {
            EXPECT_LT(path_order::finderCompare(library.subfolders[i - 1].name, artist.name), 0);
        }
        QList<Track> own;
        for (const Track& track : tracks) {
            if (track.id.startsWith(artist.id + u'/'))
                own.append(track);
        }
        const auto alone = FolderNode::roots({artist.id}, own);
        ASSERT_EQ(alone.size(), 1);
        ASSERT_EQ(alone[0], artist) << artist.id.toStdString();
    }
}

TEST(FolderNode, RootsOnlyForFoldersWithTracks)
{
    // /M2/a.mp3 is not under /M; /M gets no node.
    auto roots = FolderNode::roots({QStringLiteral("/M"), QStringLiteral("/M2")}, tracksAt({QStringLiteral("/M2/a.mp3")}));
    ASSERT_EQ(roots.size(), 1);
    EXPECT_EQ(roots[0].id, QStringLiteral("/M2"));

    // Overlapping watched folders each get a root holding the shared tracks.
    roots = FolderNode::roots({QStringLiteral("/M/Rock"), QStringLiteral("/M")},
                              tracksAt({QStringLiteral("/M/Rock/a.mp3"), QStringLiteral("/M/b.mp3")}));
    ASSERT_EQ(roots.size(), 2);
    EXPECT_EQ(roots[0].id, QStringLiteral("/M"));
    EXPECT_EQ(roots[0].totalTrackCount, 2);
    EXPECT_EQ(roots[1].id, QStringLiteral("/M/Rock"));
    EXPECT_EQ(ids(roots[1].tracks), QStringList({QStringLiteral("/M/Rock/a.mp3")}));
    EXPECT_TRUE(FolderNode::roots({}, tracksAt({QStringLiteral("/M/a.mp3")})).isEmpty());
}

TEST(FolderNode, AncestorPaths)
{
    const QStringList watched{QStringLiteral("/M")};
    EXPECT_EQ(FolderNode::ancestorPaths(QStringLiteral("/M/A/B/x.mp3"), watched),
              QStringList({QStringLiteral("/M"), QStringLiteral("/M/A"), QStringLiteral("/M/A/B")}));
    EXPECT_EQ(FolderNode::ancestorPaths(QStringLiteral("/M/x.mp3"), watched), QStringList({QStringLiteral("/M")}));
    EXPECT_TRUE(FolderNode::ancestorPaths(QStringLiteral("/Other/x.mp3"), watched).isEmpty());
    EXPECT_TRUE(FolderNode::ancestorPaths(QStringLiteral("/M2/x.mp3"), watched).isEmpty());
}

} // namespace
} // namespace varnel
