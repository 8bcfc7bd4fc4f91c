/*
 * Drives the editor's file list with clicks, drags and direct model changes, and checks that
 * widget and model agree. Each test gets a new model, fed with facts the test controls, and a
 * visible list built on it. Model changes show in the rows at once, while row buttons and drops
 * take effect through the event loop, so tests call settle before they look at the result. Rows
 * can be made again on a change, so they are fetched anew by index. SecureMode is shared by the
 * whole process and is put back after each test.
 */
#include "editor/EditorFileList.h"
#include "editor/EditorFileRow.h"
#include "editor/EditorModel.h"
#include "editor/EditorPage.h"
#include "editor/EditorSecurePicker.h"
#include "editor/EditorSecurePickerRow.h"
#include "library/SecureModeState.h"
#include "secure/SecureMode.h"
#include "sharedui/OlvexButton.h"

#include "EditorViewsFixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

class EditorFileListTest : public testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<EditorModel>(facts.services());
        list = std::make_unique<EditorFileList>(*model, SecureMode::shared());
        list->resize(EditorPage::kFileListWidth, 900);
        // isVisible is false for the children of a window that isn't shown, so without this the
        // visibility checks would fail.
        list->show();
    }

    void TearDown() override
    {
        // The list goes first, so the resets below no longer reach it. SecureMode outlives the
        // test, and a vault left active would change the rows of the next one.
        list.reset();
        SecureMode::shared().setVaultPath(std::nullopt);
        SecureMode::shared().setTracks({});
        SecureMode::shared().setActive(false);
    }

    // Row actions run once their event handler has returned.
    static void settle()
    {
        QCoreApplication::processEvents();
        // processEvents leaves objects waiting in deleteLater alone when it is called outside an
        // event loop, so their delete events are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The pointer is good until the rows are made again; fetch it anew after a change to the
    // model.
    EditorFileRow* row(int index) const { return list->rows().at(index); }

    // Drops row `source` at the vertical middle of row `before`'s top edge.
    void dragRow(int source, int before)
    {
        settle(); // the rows' layout
        // The events go to the rows' parent, since that is the widget that takes the drops.
        QWidget* host = row(0)->parentWidget();
        auto data = std::make_unique<QMimeData>();
        // The payload is the source row's index as decimal text, so row 2 travels as "2".
        data->setData(EditorFileRow::kDragType, QByteArray::number(source));
        // `before` may equal the row count, which means the end of the list: with three rows, 3
        // aims 2 px below the last one. Otherwise the point lies 1 px under the top edge of the
        // row.
        const QPointF at = before < list->rows().size() ? QPointF(10, row(before)->geometry().top() + 1)
                                                         : QPointF(10, list->rows().last()->geometry().bottom() + 2);
        // Sent first because Qt delivers a drop just to a widget that accepted the enter. A failed
        // ASSERT leaves this helper alone; the calling test goes on.
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(host, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(host, &drop);
        ASSERT_TRUE(drop.isAccepted());
        settle();
    }

    // Declared ahead of the model and the list, so it is destroyed after them and the services
    // they were given stay valid.
    test::EditorFacts facts;
    std::unique_ptr<EditorModel> model;
    std::unique_ptr<EditorFileList> list;
};

} // namespace

TEST_F(EditorFileListTest, EmptyListShowsOnlyTheInvitationAndAddFiles)
{
    EXPECT_EQ(list->titleLabel()->text(), "Files");
    EXPECT_EQ(list->countLabel()->text(), "0");
    EXPECT_FALSE(list->hintLabel()->isVisible());
    EXPECT_FALSE(list->listArea()->isVisible());
    EXPECT_TRUE(list->emptyState()->isVisible());
    // Collects the texts of all labels inside, so the checks don't depend on their order.
    QStringList texts;
    for (QLabel* label : list->emptyState()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Drop files or a folder here"));
    EXPECT_TRUE(texts.contains("A folder brings everything in it, sorted by name — Episode 2 before Episode 10."));
    EXPECT_FALSE(list->readingRow()->isVisible());
    EXPECT_FALSE(list->applyToAllBox()->isVisible());
    EXPECT_FALSE(list->joinButton()->isVisible());
    EXPECT_FALSE(list->secureButton()->isVisible());
    EXPECT_TRUE(list->addButton()->isVisible());
    EXPECT_FALSE(list->sortButton()->isVisible());
    EXPECT_FALSE(list->clearButton()->isVisible());

    QSignalSpy importer(list.get(), &EditorFileList::importerRequested);
    QTest::mouseClick(list->addButton(), Qt::LeftButton);
    EXPECT_EQ(importer.count(), 1);
}

// A row counts for 58 px, held between 120 and 420: one file gives 58, raised to 120; three give
// 174; seven give 406; ten would give 580 and are cut to 420.
TEST_F(EditorFileListTest, HeightsFollowTheFileCount)
{
    EXPECT_EQ(EditorFileList::listHeight(1), 120);
    EXPECT_EQ(EditorFileList::listHeight(3), 174);
    EXPECT_EQ(EditorFileList::listHeight(7), 406);
    EXPECT_EQ(EditorFileList::listHeight(10), 420);

    model->addFiles({"/m/a.mp4"});
    EXPECT_EQ(list->listArea()->height(), 120);
    QStringList ten;
    for (int n = 1; n <= 10; ++n)
        ten << QStringLiteral("/m/clip %1.mp4").arg(n);
    // Adds to the file already there, which makes 11 rows.
    model->addFiles(ten);
    EXPECT_EQ(list->listArea()->height(), 420);
    EXPECT_EQ(list->rows().size(), 11);
}

// The arguments are mode, apply-to-all and file count. An empty list has no hint. A single file in
// Audio reads as "every file" even with apply-to-all off, and Split keeps to the highlighted file
// even with it on.
TEST_F(EditorFileListTest, HintsByModeAndFileCount)
{
    const QString everyFile = "Every file in the list is done in one go. Click a file to preview it.";
    EXPECT_EQ(EditorFileList::hintText(EditorMode::Audio, false, 0), std::nullopt);
    EXPECT_EQ(EditorFileList::hintText(EditorMode::Audio, false, 1), everyFile);
    EXPECT_EQ(EditorFileList::hintText(EditorMode::Crop, true, 4), everyFile);
    EXPECT_EQ(EditorFileList::hintText(EditorMode::Video, false, 2), "Only the highlighted file. Click another file to choose it.");
    EXPECT_EQ(EditorFileList::hintText(EditorMode::Split, true, 3), "Editing the highlighted file. Click another file to edit it.");
    EXPECT_EQ(EditorFileList::hintText(EditorMode::Join, false, 3), "They join top to bottom. Drag to reorder; the speaker mutes a clip.");

    // One file in Audio with applyToAll off: still "every file", no checkbox, no sort.
    model->setMode(EditorMode::Audio);
    model->setApplyToAll(false);
    model->addFiles({"/m/a.mp3"});
    EXPECT_EQ(list->hintLabel()->text(), everyFile);
    EXPECT_TRUE(list->hintLabel()->isVisible());
    EXPECT_FALSE(list->applyToAllBox()->isVisible());
    EXPECT_FALSE(list->sortButton()->isVisible());
    EXPECT_TRUE(list->clearButton()->isVisible());

    // The second file brings up the checkbox, which still shows the choice made while it was
    // hidden.
    model->addFiles({"/m/b.mp3"});
    EXPECT_TRUE(list->applyToAllBox()->isVisible());
    EXPECT_EQ(list->applyToAllBox()->text(), "Apply to all 2 files");
    EXPECT_FALSE(list->applyToAllBox()->isChecked());
    list->applyToAllBox()->click();
    EXPECT_TRUE(model->applyToAll());
    // Trim works on one file, so the checkbox goes away although two files are listed.
    model->setMode(EditorMode::Trim);
    EXPECT_FALSE(list->applyToAllBox()->isVisible());
}

// The button needs two videos, but its text counts all files. Four files with one video don't
// bring it up; two videos and a sound file do, and it reads 3. The capital MKV counts as a video
// too.
TEST_F(EditorFileListTest, JoinShortcutCountsVideosButNamesEveryFile)
{
    model->addFiles({"/m/a.mp4", "/m/b.mp3", "/m/c.mp3", "/m/d.flac"});
    EXPECT_FALSE(list->joinButton()->isVisible()) << "one video is not enough";
    model->clear();
    model->addFiles({"/m/a.mp4", "/m/b.MKV", "/m/c.mp3"});
    ASSERT_TRUE(list->joinButton()->isVisible());
    EXPECT_EQ(list->joinButton()->text(), "Join these 3 files");
    // Selects a file other than the first, so a join that reset the selection would be noticed.
    model->select(QString("/m/b.MKV"));
    const QStringList order = model->files();

    QTest::mouseClick(list->joinButton(), Qt::LeftButton);
    EXPECT_EQ(model->mode(), EditorMode::Join);
    EXPECT_EQ(model->files(), order);
    EXPECT_EQ(model->selected(), QString("/m/b.MKV"));
    EXPECT_FALSE(list->joinButton()->isVisible());
    EXPECT_EQ(list->titleLabel()->text(), "Clips");
}

TEST_F(EditorFileListTest, JoinRowsShowPositionMuteAndChevrons)
{
    model->addFiles({"/m/a.mp4"});
    model->setMode(EditorMode::Join);
    ASSERT_EQ(list->rows().size(), 1);
    EXPECT_EQ(row(0)->thumbnailSize(), QSize(52, 30));
    // A lone row has no neighbour to change places with, so both buttons are off.
    EXPECT_FALSE(row(0)->earlierButton()->isEnabled());
    EXPECT_FALSE(row(0)->laterButton()->isEnabled());

    model->addFiles({"/m/b.mp4", "/m/c.mp4"});
    // The spoken names count from 1, so row 1 is clip 2.
    EXPECT_EQ(row(1)->speakerButton()->accessibleName(), "Mute clip 2");
    EXPECT_EQ(row(1)->speakerButton()->toolTip(), "Mute this clip's sound in the join");
    QTest::mouseClick(row(1)->speakerButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(model->mutedClips().contains("/m/b.mp4"));
    EXPECT_EQ(row(1)->speakerButton()->accessibleName(), "Unmute clip 2");
    EXPECT_EQ(row(1)->speakerButton()->toolTip(), "Unmute this clip");

    // Moves c from index 2 to index 1, ahead of b. The move also marks the list as ordered by
    // hand.
    QTest::mouseClick(row(2)->earlierButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(model->files(), (QStringList{"/m/a.mp4", "/m/c.mp4", "/m/b.mp4"}));
    EXPECT_TRUE(model->isManuallyOrdered());

    QTest::mouseClick(row(0)->removeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(model->files(), (QStringList{"/m/c.mp4", "/m/b.mp4"}));

    model->setMode(EditorMode::Video);
    EXPECT_EQ(row(0)->thumbnailSize(), QSize(64, 36));
    // Outside Join a row has no speaker button at all, so callers must expect null.
    EXPECT_EQ(row(0)->speakerButton(), nullptr);
}

// The details go from "…" to text once the facts are released: 75 s reads 1:15, and 3,400,000
// bytes read 3.4 MB, counted in millions.
TEST_F(EditorFileListTest, TapSelectsAndDetailsShowOnceKnown)
{
    facts.set("/m/b.mp4", 75, {1280, 720}, 3'400'000);
    // Set before the files are added, or the facts could arrive before the placeholder is checked.
    facts.holdFacts = true;
    model->addFiles({"/m/a.mp4", "/m/b.mp4"});
    EXPECT_EQ(row(1)->detailLabel()->text(), "…");
    facts.releaseFacts();
    EXPECT_EQ(row(1)->detailLabel()->text(), "1:15 · 3.4 MB");

    QTest::mouseClick(row(1), Qt::LeftButton, {}, QPoint(120, 10));
    settle();
    EXPECT_EQ(model->current(), QString("/m/b.mp4"));
    EXPECT_TRUE(row(1)->facts().current);
    EXPECT_FALSE(row(0)->facts().current);
}

TEST_F(EditorFileListTest, RowsStayWhileWhatTheyShowStaysAndNamesShowAsWritten)
{
    model->addFiles({"/m/<b>&x.mp4", "/m/b.mp4"});
    // A QPointer turns null when its row is deleted, which is how the test tells a kept row from
    // one made again.
    const QPointer<EditorFileRow> first = row(0);
    const QList<QLabel*> labels = first->findChildren<QLabel*>();
    const auto name = std::find_if(labels.begin(), labels.end(), [](QLabel* label) { return label->text() == "<b>&x.mp4"; });
    ASSERT_NE(name, labels.end());
    // Plain text keeps a name such as "<b>&x.mp4" from being drawn as markup. A tooltip has no
    // such setting and guesses the format from its text, so the raw tag must not appear there.
    EXPECT_EQ((*name)->textFormat(), Qt::PlainText);
    EXPECT_FALSE((*name)->toolTip().contains("<b>"));

    model->setApplyToAll(true); // the model changed, the rows' facts did not
    EXPECT_EQ(row(0), first.data());
    model->select("/m/b.mp4");
    EXPECT_TRUE(first.isNull()); // made again: the selection moved
    EXPECT_TRUE(row(1)->facts().current);
}

TEST_F(EditorFileListTest, MuteStaysWithTheClipAcrossADrag)
{
    model->setMode(EditorMode::Join);
    model->addFiles({"/m/a.mp4", "/m/b.mp4", "/m/c.mp4"});
    model->toggleMute("/m/a.mp4");
    dragRow(0, 3); // to the end
    EXPECT_EQ(model->files(), (QStringList{"/m/b.mp4", "/m/c.mp4", "/m/a.mp4"}));
    EXPECT_EQ(model->mutedClips(), QSet<QString>{"/m/a.mp4"});
    EXPECT_EQ(model->mutedClipIndexes(), std::set<int>{2});
    EXPECT_EQ(row(2)->speakerButton()->accessibleName(), "Unmute clip 3");

    dragRow(2, 1);
    EXPECT_EQ(model->files(), (QStringList{"/m/b.mp4", "/m/a.mp4", "/m/c.mp4"}));
    EXPECT_EQ(model->mutedClipIndexes(), std::set<int>{1});
}

// Sorting depends on whether the list was ordered by hand, not just on the order it has now. Two
// drags turn a, b into b, a and back again, yet the button stays on until it is clicked.
TEST_F(EditorFileListTest, SortStaysEnabledAfterAnyDrag)
{
    model->addFiles({"/m/a.mp4", "/m/b.mp4"});
    ASSERT_TRUE(list->sortButton()->isVisible());
    EXPECT_FALSE(list->sortButton()->isEnabled()) << "already in name order, never moved";
    dragRow(1, 0);
    EXPECT_TRUE(list->sortButton()->isEnabled());
    dragRow(1, 0); // back in name order, but ordered by hand
    EXPECT_EQ(model->files(), (QStringList{"/m/a.mp4", "/m/b.mp4"}));
    EXPECT_TRUE(list->sortButton()->isEnabled());
    QTest::mouseClick(list->sortButton(), Qt::LeftButton);
    EXPECT_FALSE(list->sortButton()->isEnabled());

    QTest::mouseClick(list->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(model->files().isEmpty());
}

// A file is locked when it lies inside the root folder, not when its path merely begins with the
// same letters: /media/u/Vault2 starts with /media/u/Vault but is a different folder.
TEST_F(EditorFileListTest, GoldLockOnlyInsideASecureRoot)
{
    SecureMode& secure = SecureMode::shared();
    secure.setVaultPath(QString("/media/u/Vault"));
    model->addFiles({"/media/u/Vault/a.mp4", "/media/u/Vault2/b.mp4", "/media/u/c.mp4"});
    // The row numbers below rely on this order, in which c.mp4 comes ahead of the files in the
    // subfolders.
    ASSERT_EQ(model->files(), (QStringList{"/media/u/c.mp4", "/media/u/Vault/a.mp4", "/media/u/Vault2/b.mp4"}));
    EXPECT_EQ(row(1)->lockBadge(), nullptr) << "Secure Mode is off";
    EXPECT_FALSE(list->secureButton()->isVisible());

    // Nothing in the model changes here, so the list has to follow SecureMode itself to update
    // badges and button.
    secure.setActive(true);
    ASSERT_NE(row(1)->lockBadge(), nullptr);
    EXPECT_EQ(row(1)->lockBadge()->accessibleName(), "Secure");
    EXPECT_EQ(row(2)->lockBadge(), nullptr) << "a longer folder name is not inside the root";
    EXPECT_EQ(row(0)->lockBadge(), nullptr);
    EXPECT_TRUE(list->secureButton()->isVisible());

    secure.setActive(false);
    EXPECT_FALSE(list->secureButton()->isVisible());
}

TEST_F(EditorFileListTest, SecurePickerAddsToTheModelAndClosesWithSecureMode)
{
    SecureMode& secure = SecureMode::shared();
    secure.setActive(true);
    secure.setVaultPath(QString("/media/u/Vault"));
    Track track;
    // The id is the file's path, and it is what ends up in the model's list.
    track.id = "/media/u/Vault/a.mp4";
    secure.setTracks({track});
    QTest::mouseClick(list->secureButton(), Qt::LeftButton);
    ASSERT_NE(list->securePicker(), nullptr);
    // Picks the row first; the add button then hands over what was picked.
    QTest::mouseClick(list->securePicker()->rows().at(0), Qt::LeftButton);
    QTest::mouseClick(list->securePicker()->addButton(), Qt::LeftButton);
    EXPECT_EQ(model->files(), QStringList{"/media/u/Vault/a.mp4"});
    settle(); // the closed sheet deletes itself
    EXPECT_EQ(list->securePicker(), nullptr);

    QTest::mouseClick(list->secureButton(), Qt::LeftButton);
    QPointer<EditorSecurePicker> picker = list->securePicker();
    ASSERT_TRUE(picker);
    // Makes sure the sheet is open before the announcement, as the last check would also pass for
    // one that was never shown.
    ASSERT_TRUE(picker->isVisible());
    SecureModeState::shared().announceWillClose(secure.roots());
    // Accepts a picker that is already deleted as well as one that is just hidden.
    EXPECT_FALSE(picker && picker->isVisible());
}

TEST_F(EditorFileListTest, ASoundFileShowsANoteWhereAVideoShowsAFilm)
{
    model->addFiles({"/m/a.mp4", "/m/b.mkv", "/m/song.mp3", "/m/talk.flac"});
    // Takes the row's first child label as its tile, so a label created ahead of it would break
    // the lookup.
    const auto tile = [this](int index) { return row(index)->findChildren<QLabel*>().first()->pixmap().toImage(); };
    EXPECT_EQ(tile(0), tile(1));
    EXPECT_EQ(tile(2), tile(3));
    EXPECT_NE(tile(0), tile(2));
}

TEST_F(EditorFileListTest, ThumbnailsComeFromTheLookup)
{
    model->addFiles({"/m/a.mp4", "/m/b.mp4"});
    const auto tile = [this](int index) { return row(index)->findChildren<QLabel*>().first()->pixmap().toImage(); };
    const QImage placeholder = tile(0);
    QImage red(160, 90, QImage::Format_RGB32);
    red.fill(Qt::red);
    QStringList asked;
    // Setting the lookup asks for the rows at once, in list order. An empty answer leaves the
    // placeholder where it was.
    list->setThumbnailLookup([&](const QString& path) -> std::optional<QImage> {
        asked << path;
        return path == "/m/b.mp4" ? std::optional(red) : std::nullopt;
    });
    EXPECT_EQ(asked, (QStringList{"/m/a.mp4", "/m/b.mp4"}));
    EXPECT_EQ(tile(0), placeholder);
    const QImage shown = tile(1);
    // Compares just the middle pixel, so scaling and the look of the tile's edges don't matter.
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));

    asked.clear();
    list->thumbnailsChanged();
    // Both rows are asked again, including the one that already has a picture.
    EXPECT_EQ(asked.size(), 2);
}
