// Whether a path lies inside a folder, however either is spelled: the one rule every privacy
// decision asks, over real folders and links.
#include "platform/PathIdentity.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// A fresh tree of folders and links for each test, since GoogleTest builds a new fixture object
// every time. The tests only ask about paths in it and change nothing there.
class PathIdentityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Vault/song.mp3 and Vault/Trip/b.mp3; Linked → Vault; Elsewhere/Into → Vault/song.mp3;
        // Vault/Out → Outside/c.mp3; Vault/Dangling → nothing.
        dir.write(QStringLiteral("Vault/song.mp3"), "a");
        dir.write(QStringLiteral("Vault/Trip/b.mp3"), "b");
        // The name starts like Vault, to catch a comparison that takes a common text prefix for
        // being inside.
        dir.write(QStringLiteral("VaultX/x.mp3"), "x");
        dir.write(QStringLiteral("Outside/c.mp3"), "c");
        ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("Elsewhere"))));
        ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("Vault")), dir.file(QStringLiteral("Linked"))));
        ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("Vault/song.mp3")), dir.file(QStringLiteral("Elsewhere/Into"))));
        ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("Outside/c.mp3")), dir.file(QStringLiteral("Vault/Out"))));
        // A symbolic link stores just the text of its target, so making one to a missing file
        // succeeds.
        ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("nothing here")), dir.file(QStringLiteral("Vault/Dangling"))));
    }

    test::TempDir dir;
};

// Being inside holds if either the entry itself or what it leads to lies in the folder.
// Elsewhere/Into counts through its target, Vault/song.mp3, while Vault/Out counts through its
// place in Vault although its target is outside.
TEST_F(PathIdentityTest, APathIsInsideHoweverEitherSideIsSpelled)
{
    const QString root = dir.path();
    struct Case {
        const char* name;
        QString path;
        QString folder;
        // An empty text is not the same as none: it stands for the folder itself, which counts as
        // inside.
        std::optional<QString> below; // none: outside
    };
    // For a missing path, the part that exists is resolved and the rest is appended.
    // Linked/New/Deeper/gone.mp3 exists only as far as Linked, which leads to Vault, so
    // New/Deeper/gone.mp3 remains below it. An empty path or folder is outside and is not read as
    // the working folder. The root already ends in its slash, so what lies below it is the path
    // without its first character.
    const Case cases[] = {
        {"the folder itself", root + "/Vault", root + "/Vault", QString()},
        {"a file below it", root + "/Vault/Trip/b.mp3", root + "/Vault", "Trip/b.mp3"},
        {"a folder named with a trailing slash", root + "/Vault/song.mp3", root + "/Vault/", "song.mp3"},
        {"a folder whose name starts alike", root + "/VaultX/x.mp3", root + "/Vault", std::nullopt},
        {"a doubled slash in the folder", root + "/Vault/song.mp3", root + "//Vault", "song.mp3"},
        {"a doubled slash in the path", root + "//Vault//Trip/b.mp3", root + "/Vault", "Trip/b.mp3"},
        {"dots in the path", root + "/Outside/../Vault/./song.mp3", root + "/Vault", "song.mp3"},
        {"through a folder linked to it", root + "/Linked/Trip/b.mp3", root + "/Vault", "Trip/b.mp3"},
        {"the folder through its link", root + "/Vault/song.mp3", root + "/Linked", "song.mp3"},
        {"a missing file below its link", root + "/Linked/Trip/gone.mp3", root + "/Vault", "Trip/gone.mp3"},
        {"a missing folder below its link", root + "/Linked/New/Deeper/gone.mp3", root + "/Vault", "New/Deeper/gone.mp3"},
        {"a link elsewhere leading into it", root + "/Elsewhere/Into", root + "/Vault", "song.mp3"},
        {"a link in it leading out", root + "/Vault/Out", root + "/Vault", "Out"},
        {"a link in it leading nowhere", root + "/Vault/Dangling", root + "/Vault", "Dangling"},
        {"what a link in it leads to", root + "/Outside/c.mp3", root + "/Vault", std::nullopt},
        {"a file outside", root + "/Outside/c.mp3", root + "/Linked", std::nullopt},
        {"a missing file outside", root + "/Gone/c.mp3", root + "/Vault", std::nullopt},
        {"the folder holding the folder", root, root + "/Vault", std::nullopt},
        {"no path", QString(), root + "/Vault", std::nullopt},
        {"no folder", root + "/Vault/song.mp3", QString(), std::nullopt},
        {"the root of the file system", root + "/Vault/song.mp3", "/", (root + "/Vault/song.mp3").mid(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pathInside(c.path, c.folder), c.below);
        EXPECT_EQ(isPathInside(c.path, c.folder), c.below.has_value());
    }
    // One matching folder is enough, wherever it stands in the list; an empty entry in the second
    // list matches nothing.
    EXPECT_TRUE(isPathInsideAny(root + "/Linked/song.mp3", {root + "/Outside", root + "/Vault"}));
    EXPECT_FALSE(isPathInsideAny(root + "/Linked/song.mp3", {root + "/Outside", QString()}));
}

TEST_F(PathIdentityTest, RelativePathsAreTakenFromTheWorkingFolder)
{
    // The working folder belongs to the whole process, so it is put back at the end, before the
    // fixture removes the folder it points into.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.file(QStringLiteral("Outside"))));
    // From Outside this climbs to the root of the tree, enters Linked and so ends at
    // Vault/song.mp3.
    EXPECT_TRUE(isPathInside(QStringLiteral("../Linked/song.mp3"), dir.file(QStringLiteral("Vault"))));
    EXPECT_TRUE(isPathInside(dir.file(QStringLiteral("Outside/c.mp3")), QStringLiteral(".")));
    EXPECT_FALSE(isPathInside(QStringLiteral("c.mp3"), dir.file(QStringLiteral("Vault"))));
    ASSERT_TRUE(QDir::setCurrent(before));
}

TEST_F(PathIdentityTest, ResolvingFollowsLinksAsFarAsThePathExists)
{
    // The temporary folder may itself be reached through a link, so the expected paths are built
    // on the canonical form of Vault.
    const QString vault = QDir(dir.file(QStringLiteral("Vault"))).canonicalPath();
    EXPECT_EQ(resolvedPath(dir.file(QStringLiteral("Linked//Trip/./b.mp3"))), vault + "/Trip/b.mp3");
    EXPECT_EQ(resolvedPath(dir.file(QStringLiteral("Linked/New/gone.mp3"))), vault + "/New/gone.mp3");
    // Here the link at the end is followed to its target, unlike in the entry form below.
    EXPECT_EQ(resolvedPath(dir.file(QStringLiteral("Elsewhere/Into"))), vault + "/song.mp3");
    // The entry: its folders resolved, a link at its end left as it stands.
    EXPECT_EQ(resolvedEntryPath(dir.file(QStringLiteral("Linked/Out"))), vault + "/Out");
    // The root has no parent folder to resolve and no last name to keep, so it has to come back as
    // it is.
    EXPECT_EQ(resolvedEntryPath(QStringLiteral("/")), QStringLiteral("/"));
    // This works on the text alone, so /a need not exist: the double slash shrinks to one, "."
    // drops out, "c/.." cancels and the last slash goes.
    EXPECT_EQ(cleanAbsolutePath(QStringLiteral("/a//b/./c/../d/")), QStringLiteral("/a/b/d"));
    EXPECT_TRUE(isResolvedPathInside(QStringLiteral("/a/b/c"), QStringLiteral("/a/b/")));
    // A match has to end at a slash: /a/b is a prefix of /a/bc as text, but not its folder.
    EXPECT_FALSE(isResolvedPathInside(QStringLiteral("/a/bc"), QStringLiteral("/a/b")));
}

} // namespace
} // namespace varnel
