// Drop zone, result summary, page header, empty state and the utility pieces.

#include "KitTestSupport.h"

#include "sharedui/OlvexDropZone.h"
#include "sharedui/OlvexEmptyState.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPageHeader.h"
#include "sharedui/OlvexResultSummary.h"
#include "sharedui/CopyButton.h"
#include "sharedui/OlvexUtilityPage.h"
#include "sharedui/UtilityControlsCard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QTest>

namespace olvex {
namespace {

using test::colorNear;

// Checks the kit's larger pieces one by one: what they build from optional arguments, what they
// paint, and what their buttons do. A child accessor that gives null means the part was never
// made, while a hidden widget exists but is switched off, and the tests keep the two apart.
// Colours are read from offscreen images drawn over the theme's background. The two page tests
// show a real widget and let events run, because they measure finished layouts.
class OlvexPanelsTest : public test::KitTest {
protected:
    QColor bg() const { return OlvexTheme::background(); }
};

// Pixels of the top edge's dashes: how many show `stroke`, how many the background.
std::pair<int, int> dashes(const QImage& image, const QColor& stroke, const QColor& background)
{
    int drawn = 0;
    int gaps = 0;
    // Twenty pixels at each end are left out to stay clear of the corners. A pixel blended between
    // dash and gap matches neither colour, so the two counts need not add up to the width.
    for (int x = 20; x < image.width() - 20; ++x) {
        const QColor colour = image.pixelColor(x, 0);
        drawn += colorNear(colour, stroke, 6) ? 1 : 0;
        gaps += colorNear(colour, background, 6) ? 1 : 0;
    }
    return {drawn, gaps};
}

TEST_F(OlvexPanelsTest, DropZoneTakesTheAccentWhileTargeted)
{
    OlvexDropZone zone(QStringLiteral("Drop a video"), std::nullopt, OlvexSymbol("square.and.arrow.down"));
    zone.resize(400, zone.sizeHint().height());
    const QColor accent = OlvexTheme::accent();
    QImage image = test::renderOn(zone, bg());
    // Ten pixels in at half height lies inside the border and left of the content.
    EXPECT_TRUE(colorNear(image.pixelColor(10, zone.height() / 2), bg()));
    auto [drawn, gaps] = dashes(image, OlvexTheme::border(), bg());
    // At 400 px wide 360 pixels are looked at. Asking for more than 60 of both kinds rules out a
    // solid line as well as a missing one.
    EXPECT_GT(drawn, 60);
    EXPECT_GT(gaps, 60);

    zone.setTargeted(true);
    image = test::renderOn(zone, bg());
    const QColor fill = composite(withOpacity(accent, 0.08), bg());
    EXPECT_TRUE(colorNear(image.pixelColor(10, zone.height() / 2), fill));
    // The gaps now let the zone's tinted fill through, so the fill takes the place of the plain
    // background in the count.
    std::tie(drawn, gaps) = dashes(image, accent, fill);
    EXPECT_GT(drawn, 60);
    EXPECT_GT(gaps, 60);
}

TEST_F(OlvexPanelsTest, DropZoneDetailHintAndButton)
{
    OlvexDropZone bare(QStringLiteral("Drop"), std::nullopt, OlvexSymbol("folder"), false, QStringLiteral("Browse"));
    EXPECT_EQ(bare.detailLabel(), nullptr);
    EXPECT_EQ(bare.browseButton(), nullptr); // a title alone makes no button
    EXPECT_EQ(bare.accessibleName(), QStringLiteral("Drop"));
    // With no detail at all, assistive tools get this default hint. An empty detail, as in the
    // next zone, counts as given and leaves the description empty.
    EXPECT_EQ(bare.accessibleDescription(), QStringLiteral("Drop a file here, or use the button to choose one"));

    int browsed = 0;
    // The callback is what brings the button into being, and a missing title then falls back to
    // "Choose…". The counter is captured by reference, so it is declared before the zone and
    // outlives it.
    OlvexDropZone withEmptyDetail(QStringLiteral("Drop"), QString(), OlvexSymbol("folder"), false, std::nullopt,
                                  [&browsed] { ++browsed; });
    ASSERT_NE(withEmptyDetail.detailLabel(), nullptr);
    EXPECT_TRUE(withEmptyDetail.accessibleDescription().isEmpty());
    ASSERT_NE(withEmptyDetail.browseButton(), nullptr);
    EXPECT_EQ(withEmptyDetail.browseButton()->text(), QStringLiteral("Choose…"));
    withEmptyDetail.browseButton()->click();
    EXPECT_EQ(browsed, 1);
}

TEST_F(OlvexPanelsTest, DropZoneLongDetailWrapsInsteadOfWidening)
{
    // Each of the 40 letters becomes "word ", giving 200 characters with plenty of places to
    // break.
    OlvexDropZone zone(QStringLiteral("Drop"), QString(40, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("word ")),
                       OlvexSymbol("folder"));
    ASSERT_TRUE(zone.detailLabel()->wordWrap());
    EXPECT_EQ(zone.detailLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(zone.hasHeightForWidth());
    // A narrower zone needs more lines, so its height must grow as its width falls.
    EXPECT_GT(zone.heightForWidth(200), zone.heightForWidth(800));
}

TEST_F(OlvexPanelsTest, ResultFigureColours)
{
    using Count = OlvexResultSummary::Count;
    const QColor accent = OlvexTheme::accent();
    const QColor secondary = OlvexTheme::textSecondary();
    const QColor danger = OlvexTheme::danger();
    // Only the failure emphasis looks at the number: above zero it turns to the danger colour,
    // while zero and negative values stay secondary. The other two keep their colour whatever the
    // count, so even -2 done is drawn in the accent.
    const std::pair<Count, QColor> rows[] = {
        {{QStringLiteral("Done"), 0, Count::Emphasis::primary}, accent},
        {{QStringLiteral("Done"), -2, Count::Emphasis::primary}, accent},
        {{QStringLiteral("Skipped"), 5, Count::Emphasis::neutral}, secondary},
        {{QStringLiteral("Failed"), 0, Count::Emphasis::failure}, secondary},
        {{QStringLiteral("Failed"), -1, Count::Emphasis::failure}, secondary},
        {{QStringLiteral("Failed"), 1, Count::Emphasis::failure}, danger},
    };
    for (const auto& [count, colour] : rows)
        EXPECT_EQ(OlvexResultSummary::figureColor(count), colour) << count.value;
}

TEST_F(OlvexPanelsTest, ResultSummaryNoteFailuresAndDismiss)
{
    using Count = OlvexResultSummary::Count;
    // The empty braces pass no failures, and with no dismiss callback given the button isn't made.
    OlvexResultSummary withoutDismiss({{QStringLiteral("Done"), 3, Count::Emphasis::primary}}, QString(), {});
    EXPECT_EQ(withoutDismiss.noteLabel(), nullptr); // an empty note shows nothing
    EXPECT_EQ(withoutDismiss.dismissButton(), nullptr);
    EXPECT_EQ(withoutDismiss.figureLabels().at(0)->text(), QStringLiteral("3"));

    int dismissed = 0;
    OlvexResultSummary summary({}, QStringLiteral("Note"),
                               {{QStringLiteral("<b>Song</b>.ogg"), QStringLiteral("exit status 1")}},
                               [&dismissed] { ++dismissed; });
    ASSERT_NE(summary.dismissButton(), nullptr);
    EXPECT_EQ(summary.dismissButton()->text(), QStringLiteral("Dismiss"));
    summary.dismissButton()->click();
    EXPECT_EQ(dismissed, 1);
    ASSERT_EQ(summary.failureLabels().size(), 1);
    QLabel* failure = summary.failureLabels().at(0);
    // Markup in a file name must appear letter for letter, which is why the label has to be plain
    // text. With automatic detection the tags could be taken for formatting.
    EXPECT_EQ(failure->text(), QStringLiteral("• <b>Song</b>.ogg: exit status 1"));
    EXPECT_EQ(failure->textFormat(), Qt::PlainText);
    EXPECT_TRUE(failure->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(failure->wordWrap());
}

TEST_F(OlvexPanelsTest, PageHeaderAndEmptyState)
{
    OlvexPageHeader header(QStringLiteral("Songs"), QString());
    // The symbol's label exists from the start and is merely hidden, so an image set later can
    // show it without rebuilding the header.
    EXPECT_TRUE(header.symbolLabel()->isHidden());
    EXPECT_GT(header.subtitleLabel()->minimumHeight(), 0); // an empty subtitle keeps its line
    EXPECT_NEAR(fontSizePx(header.titleLabel()->font()), 20, 0.01);
    header.setSystemImage(OlvexSymbol("music.note"));
    EXPECT_FALSE(header.symbolLabel()->isHidden());

    OlvexEmptyState bare(QStringLiteral("No Songs"), OlvexSymbol("music.note"));
    // Unlike the header's subtitle, a description left out has no label and takes no space.
    EXPECT_EQ(bare.descriptionLabel(), nullptr);
    OlvexEmptyState described(QStringLiteral("No Songs"), OlvexSymbol("music.note"), QStringLiteral("Add a folder."));
    ASSERT_NE(described.descriptionLabel(), nullptr);
    EXPECT_EQ(described.descriptionLabel()->textFormat(), Qt::PlainText);
}

TEST_F(OlvexPanelsTest, EmptyUtilityCardStillDrawsItsPanel)
{
    UtilityControlsCard card;
    card.resize(120, 60);
    const QImage image = test::renderOn(card, bg());
    EXPECT_TRUE(colorNear(image.pixelColor(60, 30), composite(withOpacity(OlvexTheme::chrome(), 0.5), bg())));
    // Row 0 belongs to the outline, so it must differ from the fill at the centre by more than 1
    // in some colour channel.
    EXPECT_FALSE(colorNear(image.pixelColor(60, 0), image.pixelColor(60, 30), 1));
}

TEST_F(OlvexPanelsTest, CopyButtonCopiesAndConfirms)
{
    CopyButton empty{QString()};
    EXPECT_FALSE(empty.isEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Called directly because a click on a disabled button does nothing; the guard against empty
    // text in copy() itself is what keeps the clipboard as it was.
    empty.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b>old</b>"));
    rich->setText(QStringLiteral("old"));
    // The clipboard takes ownership of the data, so it isn't deleted here. Copying must replace
    // all of it, or a rich text target would still paste the old HTML.
    QGuiApplication::clipboard()->setMimeData(rich);
    CopyButton button(QStringLiteral("/music/a.flac"));
    EXPECT_EQ(button.text(), QStringLiteral("Copy"));
    button.click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/music/a.flac"));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasHtml());
    EXPECT_EQ(button.text(), QStringLiteral("Copied"));

    // A second press 1 s later copies its text but ends with the first press's timer.
    QTest::qWait(1000);
    button.setCopyText(QStringLiteral("/music/b.flac"));
    button.click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/music/b.flac"));
    // This is about 1.7 s after the first press but only 0.7 s after the second. Had the second
    // press restarted a timer longer than 0.7 s, the label would still read "Copied".
    QTest::qWait(700);
    EXPECT_EQ(button.text(), QStringLiteral("Copy"));
}

TEST_F(OlvexPanelsTest, UtilityPageKeepsAColumnAtTheLeadingSide)
{
    auto* content = new QLabel(QStringLiteral("content"));
    // The label asks for all the width it can get, so the 900 below comes from the page's limit
    // and not from the content.
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    OlvexUtilityPage page(content);
    page.resize(1400, 500);
    page.show();
    // Showing the page and running the events lets the layouts settle before positions are read.
    QApplication::processEvents();
    // The left margin stays at 32 px in a page 1400 px wide, so the width beyond the column is
    // left over at the trailing side instead of being shared by both.
    EXPECT_EQ(content->mapTo(&page, QPoint(0, 0)).x(), 32);
    EXPECT_EQ(content->parentWidget()->width(), 900);
}

TEST_F(OlvexPanelsTest, FixedPageCentresContentInAMinimumBoxAtTheTopLeading)
{
    auto* content = new QLabel(QStringLiteral("content"));
    OlvexFixedPage page(content, 400, 300);
    page.resize(1000, 800);
    page.show();
    QApplication::processEvents();
    QWidget* box = content->parentWidget();
    EXPECT_EQ(box->geometry().topLeft(), QPoint(0, 0));
    // The given size is a minimum, so larger content may widen the box, but it must not stretch to
    // fill the page.
    EXPECT_GE(box->width(), 400);
    EXPECT_GE(box->height(), 300);
    EXPECT_LT(box->width(), 1000);
    const QPoint centre = content->geometry().center();
    // The content's geometry is relative to the box, so its centre is compared with half the box's
    // size. One pixel is allowed for whole-number rounding when the space left over is odd.
    EXPECT_NEAR(centre.x(), box->width() / 2, 1);
    EXPECT_NEAR(centre.y(), box->height() / 2, 1);
}

} // namespace
} // namespace olvex
