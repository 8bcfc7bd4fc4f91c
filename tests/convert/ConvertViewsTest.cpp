/*
 * Puts the convert views on a live ConvertModel and checks both directions: changes made in the
 * model must show in the widgets, and clicks and keys on the widgets must come back as changes in
 * the model. The model runs on stub services that never hand over a tool, so no job makes progress
 * by itself and each state is set by hand. The model is declared before the views because they are
 * built on a reference to it. The last test also renders the page, the card and the sheet to PNG
 * files.
 */
#include "convert/ConvertJobRow.h"
#include "convert/ConvertJobsCard.h"
#include "convert/ConvertModel.h"
#include "convert/ConvertPage.h"
#include "convert/LanguageChoiceSheet.h"

#include "platform/FileReveal.h"
#include "support/TestTools.h"
#include "ListedJobs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using Accessory = ConvertJobRow::Accessory;

namespace {

// A queue whose tool never arrives: startQueue() leaves it running with no child at all.
ConvertModel::Services heldServices()
{
    ConvertModel::Services services;
    services.provideFFmpeg = [](ConvertModel::Services::ToolDone) {};
    // Returns a null string and leaves the out-parameter untouched, so no folder is created.
    services.joinFolder = [](QString*) { return QString(); };
    return services;
}

// Source and output differ in both suffix and extension, so a row that showed the wrong one of the
// two would be caught. The id is not set here; a test that needs it reads it back from the row.
ConvertJob job(const QString& name, ConvertJob::State state)
{
    ConvertJob made;
    made.source = QStringLiteral("/Movies/") + name + QStringLiteral(".mov");
    made.output = QStringLiteral("/Movies/") + name + QStringLiteral(" (converted).mp3");
    made.label = QStringLiteral("MP3 · 320 kbps");
    made.state = state;
    return made;
}

// Setting joinIsVideo is what makes this a question about a join. Left at its default, the same
// sheet asks about a conversion, with another title and another button text. Both tracks start out
// ticked.
ConvertModel::LanguageChoice choice(bool join, QStringList files)
{
    ConvertModel::LanguageChoice made;
    made.files = std::move(files);
    if (join)
        made.joinIsVideo = true;
    made.tracks = {{0, "English"}, {1, "Track 2"}};
    made.selected = {0, 1};
    return made;
}

} // namespace

TEST(ConvertViewsTest, JobsCardShowsEachState)
{
    ConvertModel model(heldServices());
    ConvertJobsCard card(model);
    test::appendListed(model, job("waiting", ConvertJob::State::waiting()));
    // A fraction of -1 stands for progress that is not known yet: the row shows a spinner, where
    // 0.4 shows a progress bar.
    test::appendListed(model, job("spinning", ConvertJob::State::running(-1)));
    test::appendListed(model, job("running", ConvertJob::State::running(0.4)));
    test::appendListed(model, job("done", ConvertJob::State::done()));
    test::appendListed(model, job("failed", ConvertJob::State::failed("Cancelled")));
    // Kept as a local copy, so that the row pointers from before the update can be compared with
    // those after it.
    const auto rows = card.rows();
    ASSERT_EQ(rows.size(), 5);
    // Listed in the order the jobs were appended, since the loop pairs row and expectation by
    // index.
    const struct {
        const char* symbol;
        Accessory accessory;
    } expected[] = {{"clock", Accessory::Remove},
                    {"gearshape.2.fill", Accessory::Spinner},
                    {"gearshape.2.fill", Accessory::Progress},
                    {"checkmark.circle.fill", Accessory::Reveal},
                    {"exclamationmark.triangle.fill", Accessory::None}};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows.at(i)->iconSymbol(), QString::fromLatin1(expected[i].symbol)) << i;
        EXPECT_EQ(rows.at(i)->accessory(), expected[i].accessory) << i;
    }
    // The name comes from the output path and the second line joins the label with the source's
    // file name. A failed job shows its reason there instead.
    EXPECT_EQ(rows.at(0)->nameText(), QStringLiteral("waiting (converted).mp3"));
    EXPECT_EQ(rows.at(0)->secondLine(), QStringLiteral("MP3 · 320 kbps · from waiting.mov"));
    EXPECT_EQ(rows.at(4)->secondLine(), QStringLiteral("Cancelled"));

    // A progress update changes the row in place.
    model.setJobState(rows.at(1)->job().id, ConvertJob::State::running(0.2));
    EXPECT_EQ(card.rows().at(1), rows.at(1));
    EXPECT_EQ(rows.at(1)->accessory(), Accessory::Progress);
}

TEST(ConvertViewsTest, JobsCardButtons)
{
    ConvertModel model(heldServices());
    ConvertJobsCard card(model);
    // isVisible() is false for a child of a window that was never shown, so the button checks need
    // the card on screen.
    card.show();
    test::appendListed(model, job("waiting", ConvertJob::State::waiting()));
    test::appendListed(model, job("done", ConvertJob::State::done()));
    EXPECT_FALSE(card.cancelButton()->isVisible());
    EXPECT_TRUE(card.clearFinishedButton()->isVisible());

    QString revealed;
    // The hook is set through a static call and captures a local by reference, so it has to be
    // cleared again before this test returns.
    FileReveal::setHookForTesting([&](const QString& path) { revealed = path; });
    card.rows().at(1)->revealButton()->click();
    FileReveal::setHookForTesting({});
    EXPECT_EQ(revealed, QStringLiteral("/Movies/done (converted).mp3"));

    card.clearFinishedButton()->click();
    ASSERT_EQ(model.jobs().size(), 1);
    EXPECT_TRUE(model.jobs().first().state.is(ConvertJob::State::Kind::Waiting));

    // The waiting job kept its place at index 0, so the new one is row 1 and the click below
    // removes that one.
    test::appendListed(model, job("second", ConvertJob::State::waiting()));
    card.rows().at(1)->removeButton()->click();
    ASSERT_EQ(model.jobs().size(), 1);

    model.startQueue(); // held: running, but no job is picked up yet
    EXPECT_TRUE(card.cancelButton()->isVisible());
    // Cancelling also settles a job that never started: the waiting one ends as failed with the
    // text "Cancelled".
    card.cancelButton()->click();
    EXPECT_FALSE(card.cancelButton()->isVisible());
    EXPECT_EQ(model.jobs().first().state, ConvertJob::State::failed("Cancelled"));
}

TEST(ConvertViewsTest, LanguageSheetKeepsTheLastTickAndAnswersKeys)
{
    ConvertModel model(heldServices());
    // The choice must be pending before the sheet is built, because the optional is dereferenced
    // on the next line.
    model.setPendingLanguageChoice(choice(true, {"/v/a.mp4", "/v/b.mp4"}));
    LanguageChoiceSheet sheet(*model.pendingLanguageChoice(), model);
    EXPECT_EQ(sheet.titleText(), QStringLiteral("Which languages should the joined file carry?"));
    EXPECT_EQ(sheet.fileLine(), QStringLiteral("2 files · a.mp4 …"));
    EXPECT_EQ(sheet.confirmButton()->text(), QStringLiteral("Join"));
    ASSERT_EQ(sheet.checkBoxes().size(), 2);

    // Each click is written straight to the pending choice in the model: {0, 1} becomes {1}.
    sheet.checkBoxes().at(0)->click();
    EXPECT_EQ(model.pendingLanguageChoice()->selected, QSet<int>{1});
    sheet.checkBoxes().at(1)->click(); // the last one stays ticked
    EXPECT_EQ(model.pendingLanguageChoice()->selected, QSet<int>{1});
    EXPECT_TRUE(sheet.checkBoxes().at(1)->isChecked());

    sheet.show();
    // Escape drops the question without queuing anything.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(model.pendingLanguageChoice().has_value());
    EXPECT_TRUE(model.jobs().isEmpty());

    model.setPendingLanguageChoice(choice(false, {"/v/only.mp4"}));
    LanguageChoiceSheet single(*model.pendingLanguageChoice(), model);
    EXPECT_EQ(single.fileLine(), QStringLiteral("only.mp4"));
    EXPECT_EQ(single.confirmButton()->text(), QStringLiteral("Convert"));
    EXPECT_EQ(single.titleText(), QStringLiteral("Which languages should the converted file carry?"));
    single.show();
    QTest::keyClick(&single, Qt::Key_Return);
    EXPECT_FALSE(model.pendingLanguageChoice().has_value());
}

TEST(ConvertViewsTest, PageShowsTheCardAndTheSheetAndWritesScreenshots)
{
    ConvertModel model(heldServices());
    ConvertPage page(model);
    page.resize(760, 620);
    page.show();
    EXPECT_FALSE(page.jobsCard()->isVisible());
    test::appendListed(model, job("Holiday", ConvertJob::State::running(0.62)));
    test::appendListed(model, job("Interview", ConvertJob::State::waiting()));
    test::appendListed(model, job("Concert", ConvertJob::State::done()));
    test::appendListed(model, job("Broken", ConvertJob::State::failed("Invalid data found when processing input")));
    EXPECT_TRUE(page.jobsCard()->isVisible());

    model.setPendingLanguageChoice(choice(true, {"/v/a.mp4", "/v/b.mp4"}));
    ASSERT_TRUE(page.languageSheet());
    // Copied out now, because the first sheet may be gone once the second question is set.
    const auto firstId = page.languageSheet()->choice().id;
    model.setPendingLanguageChoice(choice(true, {"/v/c.mp4", "/v/d.mp4"})); // a newer question replaces it
    ASSERT_TRUE(page.languageSheet());
    EXPECT_NE(page.languageSheet()->choice().id, firstId);
    page.languageSheet()->resize(page.languageSheet()->sizeHint());

    const QString folder = QStringLiteral(VARNEL_SCREENS_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Lets posted layout and resize events run, so that the grabs show the final geometry.
    QApplication::processEvents();
    const QImage pageImage = page.grab().toImage();
    const QImage sheetImage = page.languageSheet()->grab().toImage();
    EXPECT_TRUE(page.jobsCard()->grab().toImage().save(folder + "/convert-jobs-card.png"));
    EXPECT_TRUE(sheetImage.save(folder + "/convert-language-sheet.png"));
    // The sheet is painted over the page, centred across and 40 pixels from the top. With a page
    // 760 wide and a sheet 400 wide, x would be (760 - 400) / 2 = 180.
    QImage both(pageImage.size(), QImage::Format_ARGB32);
    both.fill(Qt::black);
    QPainter painter(&both);
    painter.drawImage(0, 0, pageImage);
    painter.drawImage((both.width() - sheetImage.width()) / 2, 40, sheetImage);
    // Painting on the image has to end before it is saved.
    painter.end();
    EXPECT_TRUE(both.save(folder + "/convert-page.png"));
    std::printf("convert screenshots: %s\n", qPrintable(folder));

    model.setPendingLanguageChoice(std::nullopt);
    EXPECT_FALSE(page.languageSheet());
}
