/*
 * Checks the parts of the secure browser that turn a listing into something to click. Plain
 * functions build the view modes, breadcrumbs and detail rows, and secureRowAction turns a chosen
 * row into a variant whose type says what to open. The last test drives the real widgets and looks
 * at their signals, which carry the same kind of paths and actions. An empty variant,
 * std::monostate, means there is nothing to do.
 */
#include "secure/SecureBreadcrumb.h"
#include "secure/SecureBrowser.h"
#include "secure/SecureDetailTable.h"

#include "support/TempDir.h"

#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace varnel {
namespace {

FolderNode root(const QString& id, const QString& name)
{
    FolderNode node;
    node.id = id;
    node.name = name;
    return node;
}

TEST(SecureViewModes, ReadTheirRawValuesAndNothingElse)
{
    for (SecureViewMode mode : {SecureViewMode::tree, SecureViewMode::icons, SecureViewMode::details})
        EXPECT_EQ(secureViewModeFromRaw(rawValue(mode)), mode);
    EXPECT_EQ(rawValue(SecureViewMode::details), QStringLiteral("details"));
    EXPECT_EQ(secureViewModeFromRaw(QStringLiteral("Icons")), std::nullopt);
}

TEST(SecureCrumbs, FollowTheFirstRootHoldingThePathAtAFolderBoundary)
{
    // The order matters: /V/A lies inside /V and is listed first, so it wins for paths below it.
    // /V/AB shares its leading characters but not the folder boundary, and falls to /V.
    const QList<FolderNode> roots{root("/V/A", "Alpha"), root("/V", "Vault"), root("/W", "W")};
    using Crumbs = QList<SecureCrumb>;
    const SecureCrumb top{"Secure", std::nullopt};
    struct Case {
        std::optional<QString> path;
        Crumbs crumbs;
    };
    const Case cases[] = {
        {std::nullopt, {top}},
        {"/V/A", {top, {"Alpha", "/V/A"}}},
        {"/V/A/B//C/", {top, {"Alpha", "/V/A"}, {"B", "/V/A/B"}, {"C", "/V/A/B/C"}}},
        {"/V/AB", {top, {"Vault", "/V"}, {"AB", "/V/AB"}}}, // not under /V/A
        {"/X/y", {top}},
    };
    // For "/V/A/B//C/" the root gives Alpha and the rest splits into B and C; the doubled and
    // trailing slashes add no crumb, and the crumb paths come out without them.
    for (const Case& c : cases)
        EXPECT_EQ(secureCrumbs(roots, c.path), c.crumbs) << c.path.value_or("none").toStdString();
}

TEST(SecureDetailRows, ListFoldersTracksThenDocumentsWithTheirDetails)
{
    // The sizes come with the listing; the rows read nothing (a file the listing had no size
    // for shows "—").
    const QString song = QStringLiteral("/p/song.mp3");
    const QString clip = QStringLiteral("/p/gone.mp4");
    const QString pdf = QStringLiteral("/p/Report.pdf");
    const QList<SecureFolderEntry> folders{{"/p/one", "one", 1}, {"/p/none", "none", 0}, {"/p/unknown", "unknown", std::nullopt}};
    const QList<Track> tracks{Track{.id = clip, .durationSeconds = 0}, Track{.id = song, .durationSeconds = 75}};

    // clip has no entry in the size map and a duration of 0, so both columns show a dash. 75
    // seconds become 1:15, and 1500 bytes show as 2 KB, not cut down to 1.
    const QList<SecureDetailRow> rows = secureDetailRows(folders, tracks, {pdf}, {{song, 2000}, {pdf, 1500}});
    ASSERT_EQ(rows.size(), 6);
    struct Expected {
        QString name, kind, detail, size;
    };
    const Expected expected[] = {
        {"one", "Folder", "1 items", "—"},   {"none", "Folder", "0 items", "—"}, {"unknown", "Folder", "—", "—"},
        {"gone.mp4", "Video", "—", "—"},     {"song.mp3", "Audio", "1:15", "2 KB"},
        {"Report.pdf", "PDF", "—", "2 KB"},
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].kind, expected[i].kind);
        EXPECT_EQ(rows[i].detail, expected[i].detail) << i;
        EXPECT_EQ(rows[i].size, expected[i].size) << i;
    }

    // Acting on a row.
    EXPECT_TRUE(std::holds_alternative<OpenFolder>(secureRowAction(rows, QStringLiteral("/p/one"))));
    EXPECT_TRUE(std::holds_alternative<PlayVideo>(secureRowAction(rows, clip)));
    EXPECT_TRUE(std::holds_alternative<PlayAudio>(secureRowAction(rows, song)));
    const SecureRowAction document = secureRowAction(rows, pdf);
    ASSERT_TRUE(std::holds_alternative<OpenDocument>(document));
    EXPECT_EQ(std::get<OpenDocument>(document).path, pdf);
    // An unknown path and an empty selection both give std::monostate, so callers can pass on
    // whatever is selected without checking it first.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(secureRowAction(rows, QStringLiteral("/nowhere"))));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(secureRowAction(rows, QSet<QString>{})));
    EXPECT_FALSE(std::holds_alternative<std::monostate>(secureRowAction(rows, QSet<QString>{song, pdf})));
}

TEST(SecureBrowserViews, TheCrumbsAndTheTableActOnWhatIsClicked)
{
    SecureBreadcrumb crumbs;
    crumbs.setRoots({root("/V/A", "Alpha")});
    crumbs.setCurrentPath(QStringLiteral("/V/A/B"));
    EXPECT_EQ(crumbs.titles(), QStringList({"Secure", "Alpha", "B"}));
    QSignalSpy chosen(&crumbs, &SecureBreadcrumb::pathChosen);
    // The first direct child button is the Secure crumb, whose click carries no path: nullopt
    // stands for the top level above the roots.
    crumbs.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly).first()->click();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].value<std::optional<QString>>(), std::nullopt);

    test::TempDir dir;
    const QString pdf = dir.write(QStringLiteral("a.pdf"), "x");
    SecureDetailTable table;
    table.setListing({{"/p/one", "one", 3}}, {}, {pdf});
    std::optional<SecureRowAction> action;
    QObject::connect(&table, &SecureDetailTable::actionChosen, &table, [&](const SecureRowAction& a) { action = a; });
    table.openRow();
    EXPECT_FALSE(action) << "nothing selected";
    // Folders come before documents, so row 0 is the folder and row 1 the PDF.
    table.selectRow(1);
    table.openRow();
    ASSERT_TRUE(action);
    EXPECT_TRUE(std::holds_alternative<OpenDocument>(*action));
    EXPECT_EQ(table.item(0, 2)->text(), QStringLiteral("3 items"));
}

} // namespace
} // namespace varnel
