// The desktop entry that lets the file manager open media with the player.
#include <QFile>
#include <QMimeDatabase>
#include <QSettings>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// Reads the entry from the program's Qt resources. A missing file and a missing MimeType line both
// give an empty list, which the caller must reject.
QStringList desktopMimeTypes()
{
    QFile file(QStringLiteral(":/app/olvex-varnel.desktop"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
        // "MimeType=" is 9 characters long, hence mid(9). The list may end in a semicolon, and
        // skipping empty parts keeps that from adding an empty type.
        if (line.startsWith("MimeType="))
            return QString::fromUtf8(line.mid(9)).split(u';', Qt::SkipEmptyParts);
    }
    return {};
}

TEST(DesktopEntryTest, ClaimsEveryPlayableExtensionTheSystemKnows)
{
    const QStringList claimed = desktopMimeTypes();
    ASSERT_FALSE(claimed.isEmpty());
    const QStringList playable{"mp3", "m4a", "m4b", "aac", "flac", "wav", "aiff", "aif", "caf", "ogg", "oga", "opus",
        "ape", "wv", "mpc", "wma", "mka", "tta", "shn", "spx", "dsf", "dff", "mp4", "mov", "m4v", "mkv", "avi", "webm",
        "wmv", "flv", "mpg", "mpeg", "ts", "3gp"};
    const QMimeDatabase database;
    for (const QString& extension : playable) {
        // Matches by name alone, so no file called "x.mp3" has to exist.
        const QMimeType type = database.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
        if (type.isDefault())
            continue; // the system's database has no type for it
        if (type.name() == QLatin1String("text/vnd.trolltech.linguist"))
            continue; // ".ts" is also Qt's translation files; video/mp2t is claimed
        // The system may know a type under another name than the one the entry claims, so a
        // claimed alias counts too.
        bool covered = claimed.contains(type.name());
        for (const QString& alias : type.aliases())
            covered = covered || claimed.contains(alias);
        EXPECT_TRUE(covered) << extension.toStdString() << " is " << type.name().toStdString();
    }
}

TEST(DesktopEntryTest, OpensFilesWithTheProgram)
{
    QFile file(QStringLiteral(":/app/olvex-varnel.desktop"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The line breaks on both sides make this match the whole line, not part of a longer one. %F
    // hands over all selected files as separate arguments.
    EXPECT_TRUE(text.contains("\nExec=varnel %F\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
}

} // namespace
} // namespace varnel
