#include "server/ServedPaths.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace varnel {
namespace {

using namespace served_paths;

TEST(ServedPathsForm, DropsDotsAndRepeatedSeparators)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/../c", "/a/c"}, {"/a/./b/", "/a/b"}, {"//a///b", "/a/b"}, {"/../../a", "/a"},
        {"/", "/"},            {"/..", "/"},        {"a/b", ""},         {"", ""},
        {"/a/b/..", "/a"},     {"/a/...", "/a/..."},
        // Already standard, or one step from it at either end.
        {"/a/b c/d.mp3", "/a/b c/d.mp3"}, {"/a/b/", "/a/b"}, {"/a/b/.", "/a/b"}, {"/./a", "/a"},
        {"/a/.b/..c/c..", "/a/.b/..c/c.."}, {"/a//", "/a"},
    };
    for (const auto& [path, standard] : cases)
        EXPECT_EQ(standardForm(QString::fromUtf8(path)), QString::fromUtf8(standard)) << path;
}

TEST(ServedPathsUnder, ComparesWholeSegmentsByteForByte)
{
    struct Case {
        QString path;
        QString root;
        bool under;
    };
    const QString composed = QStringLiteral("/M/Caf\u00e9");
    const QString decomposed = QStringLiteral("/M/Cafe\u0301");
    const Case cases[] = {
        {"/m/a.mp3", "/m", true},          {"/m", "/m", false},         {"/mm/a.mp3", "/m", false},
        {"/m/a.mp3", "/m/", true},         {"/anything", "/", true},    {"/", "/", true},
        {composed + "/a.mp3", composed, true},   {composed + "/a.mp3", decomposed, false},
        {decomposed + "/a.mp3", composed, false}, {"/M/cafe/a.mp3", decomposed, false},
        {"/m/../x", "/m", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isUnder(c.path, c.root), c.under) << c.path.toStdString() << " in " << c.root.toStdString();
}

TEST(ServedPathsResolve, ExclusionsWinAndLinksAreFollowed)
{
    const test::TempDir temp;
    const QString media = temp.file("media");
    const QString vault = media + "/Vault";
    temp.write("media/a.mp3", "a");
    temp.write("media/Vault/b.mp3", "b");
    temp.write("elsewhere/c.mp3", "c");
    QFile::link(temp.file("elsewhere"), media + "/away");
    QFile::link(media + "/Vault", temp.file("into-vault"));

    EXPECT_EQ(resolveServedPath(media + "/a.mp3", {media}, {vault}), media + "/a.mp3");
    EXPECT_EQ(resolveServedPath(media + "/x/../a.mp3", {media + "/"}, {}), media + "/a.mp3");
    EXPECT_EQ(resolveServedPath(media, {media}, {}), media);
    EXPECT_FALSE(resolveServedPath(media + "/Vault/b.mp3", {media}, {vault}));
    EXPECT_FALSE(resolveServedPath(vault, {media}, {vault}));
    EXPECT_FALSE(resolveServedPath(media + "/away/c.mp3", {media}, {}));
    EXPECT_FALSE(resolveServedPath(temp.file("into-vault/b.mp3"), {temp.path()}, {vault}));
    EXPECT_FALSE(resolveServedPath(media + "/a.mp3", {}, {}));
    EXPECT_FALSE(resolveServedPath("media/a.mp3", {media}, {}));
    EXPECT_FALSE(resolveServedPath(media + "/a.mp3\n", {media}, {}));
    // "/" serves everything outside the exclusions, however an exclusion is written.
    EXPECT_EQ(resolveServedPath(temp.file("elsewhere/c.mp3"), {"/"}, {vault}), temp.file("elsewhere/c.mp3"));
    EXPECT_FALSE(resolveServedPath(media + "/a.mp3", {"/"}, {media + "/../media"}));
}

// Two folders whose names differ only in how "é" is encoded are two folders on Linux: only the
// watched one is served. An exclusion takes every spelling of its name.
TEST(ServedPathsResolve, AServedRootIsItsOwnBytesAndAnExclusionEverySpelling)
{
    const test::TempDir temp;
    const QString watched = temp.file(QStringLiteral("Musique-caf\u00e9"));
    const QString twin = temp.file(QStringLiteral("Musique-cafe\u0301"));
    temp.write(QStringLiteral("Musique-caf\u00e9/a.mp3"), "a");
    temp.write(QStringLiteral("Musique-cafe\u0301/b.mp3"), "b");
    ASSERT_NE(QFile::encodeName(watched), QFile::encodeName(twin));

    EXPECT_EQ(resolveServedPath(watched + "/a.mp3", {watched}, {}), watched + "/a.mp3");
    EXPECT_EQ(resolveServedPath(watched, {watched}, {}), watched);
    EXPECT_FALSE(resolveServedPath(twin + "/b.mp3", {watched}, {}));
    EXPECT_FALSE(resolveServedPath(twin, {watched}, {}));
    EXPECT_FALSE(isServedRealPath(twin + "/b.mp3", {watched}, {}));
    EXPECT_TRUE(isServedRealPath(watched + "/a.mp3", {watched}, {}));
    // Through a link inside the watched folder the twin is still outside.
    ASSERT_TRUE(QFile::link(twin + "/b.mp3", watched + "/to-twin.mp3"));
    EXPECT_FALSE(resolveServedPath(watched + "/to-twin.mp3", {watched}, {}));

    // Excluded as written or as the other spelling; never folded to another letter case.
    const std::pair<QString, bool> exclusions[] = {
        {watched, true},
        {twin, true},
        {temp.file(QStringLiteral("Musique-CAF\u00c9")), false},
    };
    for (const auto& [exclusion, excludes] : exclusions) {
        EXPECT_EQ(resolveServedPath(watched + "/a.mp3", {temp.path()}, {exclusion}).has_value(), !excludes)
            << exclusion.toStdString();
        EXPECT_EQ(resolveServedPath(twin + "/b.mp3", {temp.path()}, {exclusion}).has_value(), !excludes)
            << exclusion.toStdString();
    }
}

// A request looks up the roots its path is named in, on its own thread; other watched folders
// only when where the path leads lies outside those, and aside; a root that doesn't answer
// refuses what is named in it and is left out of the rest; an excluded root that doesn't
// answer serves nothing, without a served root looked up.
TEST(ServedPathsRealRoots, ARequestLooksOnlyAtTheRootsItNeeds)
{
    const test::TempDir temp;
    const QString media = temp.file("media");
    const QString other = temp.file("other");
    const QString stalled = temp.file("stalled"); // its resolver never answers
    const QString vault = temp.file("vault");
    temp.write("media/a.mp3", "a");
    temp.write("other/b.mp3", "b");
    temp.write("stalled/s.mp3", "s");
    temp.write("outside/c.mp3", "c");
    QDir().mkpath(vault);
    ASSERT_TRUE(QFile::link(other + "/b.mp3", media + "/to-other.mp3"));

    using Asked = std::vector<std::pair<QString, RootLookup>>;
    struct Case {
        QString requested;
        QStringList excluded;
        bool served;
        Asked asked; // the served roots looked up, in order (every excluded one always, here)
    };
    const RootLookup here = RootLookup::here;
    const RootLookup aside = RootLookup::aside;
    const Case cases[] = {
        {media + "/a.mp3", {vault}, true, {{media, here}}},
        {other + "/b.mp3", {vault}, true, {{other, here}}},
        {media + "/to-other.mp3", {vault}, true, {{media, here}, {stalled, aside}, {other, aside}}},
        {stalled + "/s.mp3", {vault}, false, {{stalled, here}}},
        {temp.file("outside/c.mp3"), {vault}, false, {{stalled, aside}, {other, aside}, {media, aside}}},
        {media + "/a.mp3", {vault, stalled + "/Private"}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested.toStdString());
        Asked asked;
        const RealRoots roots({stalled, other, media}, c.excluded, [&](const QStringList& list, RootLookup where) {
            QList<std::optional<QString>> answers;
            for (const QString& root : list) {
                const bool excluded = c.excluded.contains(root);
                if (!excluded)
                    asked.emplace_back(root, where);
                else
                    EXPECT_EQ(where, here);
                answers << (root.startsWith(stalled) ? std::nullopt : std::optional(realPath(root)));
            }
            return answers;
        });
        EXPECT_EQ(roots.resolve(c.requested).has_value(), c.served);
        EXPECT_EQ(asked, c.asked);
    }

    // The way up from a watched folder is looked for among the roots its parent is named in.
    Asked asked;
    const RealRoots roots({stalled, media}, {}, [&](const QStringList& list, RootLookup where) {
        QList<std::optional<QString>> answers;
        for (const QString& root : list) {
            asked.emplace_back(root, where);
            answers << (root == stalled ? std::nullopt : std::optional(realPath(root)));
        }
        return answers;
    });
    ASSERT_TRUE(roots.resolve(media, RealRoots::Search::namedRoots));
    EXPECT_FALSE(roots.containsRealPath(temp.path(), RealRoots::Search::namedRoots));
    EXPECT_EQ(asked, (Asked{{media, here}}));
}

TEST(ServedPathsPlan, DirectConvertedOrUnsupported)
{
    struct Case {
        const char* extension;
        PlaybackPlan::Kind kind;
        const char* mime;
    };
    using Kind = PlaybackPlan::Kind;
    const Case cases[] = {
        {"mp4", Kind::direct, "video/mp4"},    {"M4V", Kind::direct, "video/mp4"},
        {"mov", Kind::direct, "video/quicktime"}, {"MP3", Kind::direct, "audio/mpeg"},
        {"m4b", Kind::direct, "audio/mp4"},    {"aac", Kind::direct, "audio/mp4"},
        {"wav", Kind::direct, "audio/wav"},    {"aif", Kind::direct, "audio/aiff"},
        {"mkv", Kind::converts, ""},           {"flac", Kind::converts, ""},
        {"ogg", Kind::converts, ""},           {"txt", Kind::unsupported, ""},
        {"", Kind::unsupported, ""},
    };
    for (const Case& c : cases) {
        const PlaybackPlan plan = playbackPlan(QString::fromLatin1(c.extension));
        EXPECT_EQ(plan.kind, c.kind) << c.extension;
        EXPECT_EQ(plan.mimeType, QString::fromLatin1(c.mime)) << c.extension;
    }
    const std::pair<const char*, const char*> types[] = {
        {"m3u8", "application/vnd.apple.mpegurl"}, {"ts", "video/mp2t"}, {"HTML", "text/html; charset=utf-8"},
        {"json", "application/json; charset=utf-8"}, {"jpeg", "image/jpeg"}, {"png", "image/png"},
        {"", "application/octet-stream"}, {"exe", "application/octet-stream"},
    };
    for (const auto& [extension, type] : types)
        EXPECT_EQ(mimeType(QString::fromLatin1(extension)), QString::fromLatin1(type)) << extension;
}

} // namespace
} // namespace varnel
