// Runs the kit sheet program headless and checks the sheet it writes under the build
// folder (screens/kit-sheet.png), where a reviewer opens it.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Fixed at configure time: the build folder, never the source tree.
QString sheetPath() { return QStringLiteral(OLVEX_KIT_SHEET_OUTPUT); }

TEST(KitSheetTest, RendersEveryComponentOntoOneSheet)
{
    const QString path = sheetPath();
    RecordProperty("sheet", path.toStdString());
    std::printf("kit sheet: %s\n", qPrintable(path));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile::remove(path);

    QProcess sheet;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    sheet.setProcessEnvironment(environment);
    sheet.start(QStringLiteral(OLVEX_KIT_SHEET_PROGRAM), {path});
    ASSERT_TRUE(sheet.waitForFinished(60000));
    EXPECT_EQ(sheet.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sheet.exitCode(), 0) << sheet.readAllStandardError().toStdString();

    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 1600);
    EXPECT_GE(image.height(), 1000);
    // A sheet of components has many colours; a blank or failed render has a handful.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 500);
}

TEST(KitSheetTest, RefusesToRunWithoutAnOutputPath)
{
    QProcess sheet;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    sheet.setProcessEnvironment(environment);
    sheet.start(QStringLiteral(OLVEX_KIT_SHEET_PROGRAM), {});
    ASSERT_TRUE(sheet.waitForFinished(60000));
    EXPECT_EQ(sheet.exitCode(), 2);
}

} // namespace
