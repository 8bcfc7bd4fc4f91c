/*
 * Checks that the icon grid shows a tile for each folder, track and document, asks SecureThumbs
 * for pictures of the video and the PDF but not of the audio track, and turns a click into a
 * SecureRowAction, with renderers that only count their calls and return fixed images in place of
 * real ones.
 */
#include "secure/SecureIconGrid.h"

#include "secure/SecureThumbs.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

namespace varnel {
namespace {

TEST(SecureIconGrid, TilesAskForThumbnailsOfVideosAndDocumentsOnlyAndActOnAClick)
{
    // Atomic because the renderers can run on the threads of the render pool while the test waits.
    std::atomic<int> videoRenders{0};
    std::atomic<int> pdfRenders{0};
    SecureThumbs thumbs(
        [&](const QString&) {
            ++videoRenders;
            QImage image(160, 90, QImage::Format_RGBA8888);
            image.fill(Qt::green);
            return image;
        },
        [&](const QString&) {
            ++pdfRenders;
            return QImage();
        });
    SecureIconGrid grid(thumbs);
    grid.resize(600, 400);
    grid.show();
    grid.setListing({{"/p/one", "one", std::nullopt}}, {Track{.id = "/p/a.mp3", .durationSeconds = 0}, Track{.id = "/p/v.mp4", .durationSeconds = 90}},
                    {"/p/doc.pdf"});
    ASSERT_EQ(grid.count(), 4);
    EXPECT_EQ(grid.item(0)->text(), QStringLiteral("one\n "));
    EXPECT_EQ(grid.item(1)->text(), QStringLiteral("a.mp3\n "));
    EXPECT_EQ(grid.item(2)->text(), QStringLiteral("v.mp4\n1:30"));
    EXPECT_EQ(grid.item(3)->text(), QStringLiteral("doc.pdf\nPDF"));

    ASSERT_TRUE(test::waitFor([&] { return thumbs.image(QStringLiteral("/p/v.mp4")).has_value(); }, 120000));
    // The PDF renderer returns a null image, so its end isn't awaited through image(); waiting for
    // the pool makes both counts final.
    SecureThumbs::renderPool()->waitForDone();
    EXPECT_EQ(videoRenders, 1);
    EXPECT_EQ(pdfRenders, 1);

    std::optional<SecureRowAction> action;
    QObject::connect(&grid, &SecureIconGrid::actionChosen, &grid, [&](const SecureRowAction& a) { action = a; });
    emit grid.itemClicked(grid.item(1));
    ASSERT_TRUE(action);
    EXPECT_TRUE(std::holds_alternative<PlayAudio>(*action));
    emit grid.itemClicked(grid.item(0));
    EXPECT_TRUE(std::holds_alternative<OpenFolder>(*action));

    // An offscreen picture of the grid has its tiles drawn.
    const QImage shot = grid.grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

} // namespace
} // namespace varnel
