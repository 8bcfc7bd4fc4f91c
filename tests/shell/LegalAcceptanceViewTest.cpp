/*
 * Drives the acceptance window with clicks and key presses, then checks what reached the defaults,
 * the disk and the hooks. The hooks replace the save dialog, the error message and quitting: they
 * read or write fixture members, so a test sets savePath before it clicks and looks at the
 * recorded calls afterwards. Stored records are counted from the raw JSON rather than through the
 * model, so the count doesn't depend on the model's own answer.
 */
#include "platform/UserDefaults.h"
#include "shell/LegalAcceptanceModel.h"
#include "shell/LegalAcceptanceView.h"
#include "shell/LegalDocumentReader.h"
#include "sharedui/OlvexSegmentBar.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

class LegalAcceptanceViewTest : public ::testing::Test {
protected:
    // The lambdas capture the fixture, which outlives the views because each view is a local of a
    // test body.
    LegalAcceptanceView::Hooks hooks()
    {
        LegalAcceptanceView::Hooks h;
        h.chooseSavePath = [this](const QString& proposed) {
            proposedNames << proposed;
            return savePath;
        };
        h.showError = [this](const QString& message) { errors << message; };
        h.quit = [this] { ++quits; };
        return h;
    }
    int storedRecords() const
    {
        // Bytes that don't parse give a null document, whose array is empty, so having no history
        // counts as 0.
        return QJsonDocument::fromJson(defaults.data(QStringLiteral("varnelLegalAcceptanceHistory"))).array().size();
    }

    // The order matters: the defaults need the folder's path and the model needs the defaults.
    test::TempDir dir;
    UserDefaults defaults{dir.file("defaults.json")};
    LegalAcceptanceModel model{defaults};
    QStringList proposedNames;
    QStringList errors;
    QString savePath;
    int quits = 0;
};

TEST_F(LegalAcceptanceViewTest, AcceptNeedsBothBoxesAndReturnRecordsOneAcceptance)
{
    LegalAcceptanceView view(model, hooks());
    view.show();
    ASSERT_FALSE(model.hasAcceptedCurrent());
    EXPECT_FALSE(view.acceptButton()->isEnabled());

    view.termsBox()->setChecked(true);
    EXPECT_FALSE(view.acceptButton()->isEnabled());
    // Return must obey the same condition as the button, or one ticked box would be enough from
    // the keyboard.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_FALSE(model.hasAcceptedCurrent());
    EXPECT_EQ(storedRecords(), 0);

    view.privacyBox()->setChecked(true);
    EXPECT_TRUE(view.acceptButton()->isEnabled());
    // Clearing a box again has to disable the button: its state follows both boxes at every
    // change.
    view.termsBox()->setChecked(false);
    EXPECT_FALSE(view.acceptButton()->isEnabled());
    view.termsBox()->setChecked(true);

    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(model.hasAcceptedCurrent());
    ASSERT_EQ(storedRecords(), 1);
    const QJsonObject record = QJsonDocument::fromJson(defaults.data(QStringLiteral("varnelLegalAcceptanceHistory"))).array().first().toObject();
    EXPECT_EQ(record.value(QStringLiteral("action")).toString(), QStringLiteral("accept_and_continue"));
}

TEST_F(LegalAcceptanceViewTest, SaveWritesTheThreeDocumentsAndRecordsNothing)
{
    LegalAcceptanceView view(model, hooks());
    savePath = dir.file("terms.txt");
    QTest::mouseClick(view.saveButton(), Qt::LeftButton);
    EXPECT_EQ(proposedNames, QStringList{"Olvex Varnel Media Player — Terms VARNEL-EULA-2026-11-10.txt"});
    QFile file(savePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(file.readAll());
    const QString separator = QStringLiteral("\n\n==========\n\n");
    using LegalDocuments::Document;
    EXPECT_EQ(saved, LegalDocuments::text(Document::Licence) + separator + LegalDocuments::text(Document::Privacy) + separator
                         + LegalDocuments::text(Document::Notices));
    // The schedule has no section of its own in the file, because the licence text already
    // contains it.
    EXPECT_TRUE(saved.contains(LegalDocuments::text(Document::Schedule)));
    EXPECT_EQ(storedRecords(), 0);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LegalAcceptanceViewTest, CancellingWritesNothingAndAFailedWriteIsReported)
{
    LegalAcceptanceView view(model, hooks());
    // An empty path from the hook means the dialog was cancelled, which is neither a save nor an
    // error.
    savePath.clear();
    QTest::mouseClick(view.saveButton(), Qt::LeftButton);
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.txt"}).isEmpty());
    EXPECT_TRUE(errors.isEmpty());

    // A path below a regular file can't be opened whatever the user's rights, so the write fails
    // on every machine.
    dir.write("blocked", "a file, not a folder");
    savePath = dir.file("blocked/terms.txt");
    QTest::mouseClick(view.saveButton(), Qt::LeftButton);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(QFile::exists(savePath));
}

TEST_F(LegalAcceptanceViewTest, QuitStoresNothingAndTheReaderStartsOnTheLicence)
{
    LegalAcceptanceView view(model, hooks());
    QTest::mouseClick(view.quitButton(), Qt::LeftButton);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(storedRecords(), 0);

    LegalDocumentReader* reader = view.reader();
    EXPECT_EQ(reader->selection(), LegalDocuments::Document::Licence);
    EXPECT_EQ(reader->textView()->toPlainText(), LegalDocuments::text(LegalDocuments::Document::Licence));
    const QList<QWidget*> pills = reader->segmentBar()->pills();
    ASSERT_EQ(pills.size(), 4);
    // Pills are picked by position, and index 2 is the privacy notice; reordering the bar means
    // changing this index.
    QTest::mouseClick(pills[2], Qt::LeftButton);
    EXPECT_EQ(reader->textView()->toPlainText(), LegalDocuments::text(LegalDocuments::Document::Privacy));
    EXPECT_EQ(view.minimumSize(), QSize(720, 640));
}

} // namespace
