/*
 * Checks the tool setup sheet at two levels. A parameterised test hands single rows to the static
 * statusLine and buttonTitle, while the widget tests show a whole sheet over a FakeToolSetup whose
 * rowList is filled before the sheet is built. Those tests call settle() after showing the sheet
 * or clicking an install button and only then read its labels and buttons. What the sheet asked of
 * its model is read from the fake's refreshes and installs.
 */
#include "ShellTestSupport.h"
#include "shell/ToolSetupView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QTextDocument>

#include <QFontMetricsF>
#include <QLabel>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

ToolSetupRow row(const QString& id, const ToolStatus& status)
{
    // The result of named() is dereferenced without a check, so id has to be one that it knows.
    return ToolSetupRow{*ManagedTool::named(id), status};
}

struct LineCase {
    const char* name;
    ToolSetupRow row;
    QString line;
    QString button;
};

class ToolSetupLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ToolSetupLineTest, StatusLineAndButtonFollowTheStatus)
{
    EXPECT_EQ(ToolSetupView::statusLine(GetParam().row), GetParam().line);
    EXPECT_EQ(ToolSetupView::buttonTitle(GetParam().row), GetParam().button);
}

// The percentage is cut, not rounded: 0.426 is 42.6 percent and shows as 42%, where rounding would
// give 43%. An empty button string means the row offers no action.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ToolSetupLineTest,
    ::testing::Values(LineCase{"found", row("ffmpeg", ToolFound{"/usr/bin/ffmpeg", "system", "ffmpeg version 6.1"}),
                               "ffmpeg version 6.1 · system: /usr/bin/ffmpeg", ""},
                      LineCase{"downloadingCutsToWhole", row("ffmpeg", ToolDownloading{0.426}), "Downloading… 42%", ""},
                      LineCase{"downloadingDone", row("ffmpeg", ToolDownloading{1.0}), "Downloading… 100%", ""},
                      LineCase{"failed", row("ffprobe", ToolFailed{"Download failed: HTTP 404"}), "Download failed: HTTP 404", "Retry"},
                      LineCase{"missing", row("ffprobe", ToolMissing{}), "Reads tags and duration for those formats", "Install"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolSetupViewTest, ShowsOneRowPerToolAndInstallsOnlyWhatIsMissing)
{
    FakeToolSetup model;
    model.rowList = {row("ffmpeg", ToolFailed{"Couldn't unpack the download."}), row("ffprobe", ToolMissing{})};
    ToolSetupView sheet(model);
    sheet.show();
    settle();
    EXPECT_EQ(model.refreshes, 1); // showing the sheet refreshes the model
    ASSERT_EQ(sheet.statusLabels().size(), 2);
    EXPECT_EQ(sheet.statusLabels()[0]->text(), QStringLiteral("Couldn't unpack the download."));
    ASSERT_TRUE(sheet.installMissingButton()->isVisible());

    QTest::mouseClick(sheet.installMissingButton(), Qt::LeftButton);
    settle();
    // ffmpeg is absent although it isn't installed either: the common button takes the missing
    // rows and leaves a failed one to its own Retry.
    EXPECT_EQ(model.installs, QStringList{"ffprobe"});
    EXPECT_EQ(sheet.statusLabels()[1]->text(), QStringLiteral("Downloading… 0%"));
    // A row without an action keeps a null entry, so an index into rowButtons() still names the
    // same row as in statusLabels().
    EXPECT_EQ(sheet.rowButtons()[1], nullptr);

    // Retry turns the failed row into a downloading one.
    ASSERT_NE(sheet.rowButtons()[0], nullptr);
    QTest::mouseClick(sheet.rowButtons()[0], Qt::LeftButton);
    settle();
    EXPECT_EQ(model.installs, (QStringList{"ffprobe", "ffmpeg"}));
    EXPECT_EQ(sheet.statusLabels()[0]->text(), QStringLiteral("Downloading… 0%"));
    EXPECT_FALSE(sheet.installMissingButton()->isVisible());
}

TEST(ToolSetupViewTest, WithBothToolsFoundDoneIsTheOnlyButtonAndLongLinesAreCut)
{
    FakeToolSetup model;
    // The path is 5 + 200 + 7 = 212 characters, far more than the label's two lines can take
    // together with the version text.
    const QString longPath = QStringLiteral("/opt/") + QString(200, QLatin1Char('x')) + QStringLiteral("/ffmpeg");
    model.rowList = {row("ffmpeg", ToolFound{longPath, "app-managed", "ffmpeg version 9.0.2 Copyright (c) 2000-2026 the FFmpeg developers"}),
                     row("ffprobe", ToolFound{"/usr/bin/ffprobe", "system", "ffprobe version 6"})};
    ToolSetupView sheet(model);
    sheet.show();
    settle();
    EXPECT_FALSE(sheet.installMissingButton()->isVisible());
    EXPECT_EQ(sheet.rowButtons(), (QList<QAbstractButton*>{nullptr, nullptr}));
    EXPECT_LE(sheet.statusLabels()[0]->text().count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(sheet.statusLabels()[0]->text().endsWith(QStringLiteral("…")));
    // Without a button the line runs to the row's end, not to a button's edge.
    const QLabel* status = sheet.statusLabels()[0];
    // The cut text may carry its own line feed, so the part before it is the first line as drawn,
    // measured in the label's own font.
    const double firstLine = QFontMetricsF(status->font()).horizontalAdvance(status->text().section(QLatin1Char('\n'), 0, 0));
    EXPECT_GT(firstLine, 330) << status->text().toStdString();
    EXPECT_LE(status->geometry().right(), status->parentWidget()->contentsRect().right());
    EXPECT_TRUE(ToolSetupView::explanation().contains(QStringLiteral("For the long tail — OGG, Opus, APE, WavPack — Varnel uses ffmpeg.")));
    QTest::mouseClick(sheet.doneButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
}

// A failure message is tool output: its tooltip shows it as written, markup and all.
TEST(ToolSetupViewTest, FailureTooltipShowsToolOutputAsPlainText)
{
    FakeToolSetup model;
    const QString message = QStringLiteral("<b>unpack</b> failed: <missing> & gone");
    model.rowList = {row("ffmpeg", ToolFailed{message}), row("ffprobe", ToolMissing{})};
    ToolSetupView sheet(model);
    sheet.show();
    settle();
    QTextDocument shown;
    // Reading the tooltip back as HTML gives the message only if its markup was escaped: a bare
    // <b> would be taken as a tag and vanish from the plain text.
    shown.setHtml(sheet.statusLabels()[0]->toolTip());
    EXPECT_EQ(shown.toPlainText(), message);
}

} // namespace
