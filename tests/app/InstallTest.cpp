// `cmake --install` into a temporary prefix gives a program the desktop can start: the binary,
// a valid desktop entry, and an application icon the icon theme finds.
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace varnel {
namespace {

QString run(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        *exitCode = -1;
        return process.readAll();
    }
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

// The value of `key` in a desktop entry file.
QString entryValue(const QString& path, const char* key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray prefix = QByteArray(key) + '=';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size()));
    }
    return {};
}

TEST(InstallTest, InstallsTheProgramItsDesktopEntryAndItsIcon)
{
    test::TempDir dir;
    const QString prefix = dir.file("prefix");
    int exitCode = 0;
    const QString log = run(QStringLiteral(VARNEL_CMAKE_COMMAND),
        {QStringLiteral("--install"), QStringLiteral(VARNEL_BUILD_DIR), QStringLiteral("--prefix"), prefix}, &exitCode);
    ASSERT_EQ(exitCode, 0) << log.toStdString();

    const QFileInfo binary(prefix + QStringLiteral("/bin/varnel"));
    EXPECT_TRUE(binary.isFile() && binary.isExecutable());

    const QString entry = prefix + QStringLiteral("/share/applications/olvex-varnel.desktop");
    ASSERT_TRUE(QFileInfo::exists(entry));
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-utils is in scripts/packages.txt";
    const QString verdict = run(validator, {entry}, &exitCode);
    EXPECT_EQ(exitCode, 0) << verdict.toStdString();
    EXPECT_TRUE(verdict.trimmed().isEmpty()) << "no warnings either: " << verdict.toStdString();

    const QString iconName = entryValue(entry, "Icon");
    EXPECT_EQ(iconName, QStringLiteral("olvex-varnel"));
    EXPECT_EQ(entryValue(entry, "Exec"), QStringLiteral("varnel %F"));
    EXPECT_TRUE(entryValue(entry, "MimeType").startsWith(QStringLiteral("audio/mpeg;")));

    // The name resolves in the hicolor theme of the prefix, at the sizes installed.
    const QString icons = prefix + QStringLiteral("/share/icons");
    const QImage png(icons + QStringLiteral("/hicolor/256x256/apps/") + iconName + QStringLiteral(".png"));
    EXPECT_EQ(png.size(), QSize(256, 256));
    const QImage svg(icons + QStringLiteral("/hicolor/scalable/apps/") + iconName + QStringLiteral(".svg"));
    EXPECT_FALSE(svg.isNull());

    const QStringList savedPaths = QIcon::themeSearchPaths();
    const QString savedTheme = QIcon::themeName();
    // As a desktop looks it up: the prefix's icons with the system's hicolor index.
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/usr/share/icons/hicolor/index.theme")));
    QIcon::setThemeSearchPaths({icons, QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    const QIcon themed = QIcon::fromTheme(iconName);
    EXPECT_FALSE(themed.isNull());
    EXPECT_FALSE(themed.pixmap(64, 64).isNull());
    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedTheme);
}

} // namespace
} // namespace varnel
