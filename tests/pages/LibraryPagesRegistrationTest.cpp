// The Library pages as the application registers them.
#include "app/LibraryPages.h"
#include "library/SecureModeState.h"
#include "pages/BrowsePage.h"
#include "pages/FoldersPage.h"
#include "pages/SongsPage.h"
#include "shell/ShellTestSupport.h"
#include "shell/WorkspacePages.h"

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// Pages are looked up by their segment string and recognised by their dynamic type, so a segment
// registered to the wrong page fails here.
TEST(LibraryPagesRegistration, BuildsTheFivePagesAndClosingSecureModeClearsTheFilter)
{
    composeSharedServices();
    ShellHarness shell;
    WorkspacePages pages;
    registerLibraryPages(pages, {}, {});
    const ShellLinks links = shell.links();
    WorkspacePageContext context;
    context.library = &shell.library;
    context.links = &links;
    context.drillDown = [](const QString&) {};
    // Takes ownership of the raw pointer that build returns. The page dies at the end of its
    // EXPECT, before the shell, links and context it was built from.
    const auto build = [&](const char* segment) {
        return std::unique_ptr<QWidget>(pages.build(QString::fromLatin1(segment), QStringLiteral("Missing"), QStringLiteral("folder"), context));
    };
    EXPECT_NE(dynamic_cast<FoldersPage*>(build("library.folders").get()), nullptr);
    EXPECT_NE(dynamic_cast<SongsPage*>(build("library.songs").get()), nullptr);
    for (const char* segment : {"library.albums", "library.artists", "library.genres"})
        EXPECT_NE(dynamic_cast<BrowsePage*>(build(segment).get()), nullptr) << segment;

    // The filter is set after this call is in place, and it must be empty as soon as
    // announceWillClose returns.
    clearFilterWhenSecureModeCloses(shell.library);
    shell.library.setFilterQuery(QStringLiteral("private name"));
    SecureModeState::shared().announceWillClose({});
    EXPECT_TRUE(shell.library.filterQuery().isEmpty());
}

} // namespace
