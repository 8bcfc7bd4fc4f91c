/*
 * Drives the process-wide document session and checks the window built on it. Opening a path in
 * the session retitles the window and reloads its pages, while closing the window empties the
 * session, so control runs both ways. Whether the Secure Mode flag was on at the moment of opening
 * decides what the session's close does later.
 */
#include "secure/DocumentSession.h"
#include "secure/DocumentViewerWindow.h"

#include "library/SecureModeState.h"
#include "support/TempDir.h"

#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// A PDF of `pages` pages, written by Qt.
QString writePdf(const QString& path, int pages)
{
    QPdfWriter writer(path);
    // Declared after the writer, so it is destroyed first: its end finishes the PDF before the
    // caller opens the returned path.
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // The writer starts on its first page, so three pages need two breaks; a break before page
        // 1 would make the count 4.
        if (page > 0)
            writer.newPage();
        painter.drawText(100, 100, QStringLiteral("Page %1").arg(page + 1));
    }
    return path;
}

class DocumentViewerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SecureModeState::shared().setActive(false);
        // The session outlives each test, so it is emptied here, before the temporary folder goes;
        // close() would keep a document opened outside Secure Mode.
        session.clear();
    }
    test::TempDir dir;
    DocumentSession& session = DocumentSession::shared();
};

TEST_F(DocumentViewerTest, ShowsTheDocumentTitledByItsNameAndReplacesItInTheSameWindow)
{
    DocumentViewerWindow window(session);
    window.show();
    EXPECT_FALSE(window.isShowingDocument());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Olvex Varnel Media Player — Documents"));
    EXPECT_GE(window.minimumWidth(), 520);
    EXPECT_GE(window.minimumHeight(), 620);

    session.open(writePdf(dir.file(QStringLiteral("Report.final.pdf")), 3));
    // Only the last suffix is dropped, so the inner dot stays.
    EXPECT_EQ(session.title(), QStringLiteral("Report.final"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Report.final"));
    EXPECT_TRUE(window.isShowingDocument());
    EXPECT_EQ(window.pageCount(), 3);

    session.open(writePdf(dir.file(QStringLiteral("Notes.pdf")), 1));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Notes"));
    EXPECT_EQ(window.pageCount(), 1);

    // Not a PDF: an empty view under the file's name.
    session.open(dir.write(QStringLiteral("fake.pdf"), "not a pdf"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("fake"));
    EXPECT_EQ(window.pageCount(), 0);

    // Closed by hand: the next opening starts empty.
    window.close();
    EXPECT_EQ(session.path(), std::nullopt);
    EXPECT_FALSE(window.isShowingDocument());
}

TEST_F(DocumentViewerTest, LeavingSecureModeClosesOnlyADocumentOpenedInIt)
{
    DocumentViewerWindow window(session);
    window.show();
    const QString pdf = writePdf(dir.file(QStringLiteral("a.pdf")), 1);

    session.open(pdf); // before Secure Mode
    SecureModeState::shared().setActive(true);
    session.close();
    EXPECT_EQ(session.path(), pdf);
    EXPECT_TRUE(window.isVisible());

    // Opening the same path again marks it anew as opened in Secure Mode, so the same close() now
    // drops it and hides the window.
    session.open(pdf); // while it is on
    EXPECT_TRUE(session.openedWhileSecure());
    session.close();
    EXPECT_EQ(session.path(), std::nullopt);
    EXPECT_FALSE(session.openedWhileSecure());
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace varnel
