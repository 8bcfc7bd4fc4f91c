/*
 * Finds the editor's switches in an argument list by position and leaves the list unchanged. Each
 * reader takes the first occurrence of its switch and makes the file and folder values behind it
 * absolute against a working directory; the overloads without parameters supply the process's own
 * arguments. editorSwitchArgumentPositions marks the places the switches occupy, so its spans must
 * stay in step with what the readers consume.
 */
#include "editor/EditorLaunchSwitches.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace varnel {

namespace {

const QString kRun = QStringLiteral("-editor-run");
const QString kSnapshot = QStringLiteral("-editor-snapshot");
const QString kFixture = QStringLiteral("-editor-fixture");
const QString kMode = QStringLiteral("-editor-mode");
const QString kSnapshotSecure = QStringLiteral("-editor-snapshot-secure");

QString absolutePath(const QString& path, const QString& workingDirectory)
{
    return QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(path));
}

// The end (exclusive) of the file list that starts at `from`.
qsizetype fileListEnd(const QStringList& arguments, qsizetype from)
{
    // A leading "-" ends the list, so a file named that way has to be given as "./-a.mov". A
    // `from` beyond the arguments comes back unchanged, which yields an empty list.
    qsizetype end = from;
    while (end < arguments.size() && !arguments.at(end).startsWith(u'-'))
        ++end;
    return end;
}

QStringList absolutePaths(const QStringList& arguments, qsizetype from, qsizetype to, const QString& workingDirectory)
{
    QStringList paths;
    for (qsizetype i = from; i < to; ++i)
        paths.append(absolutePath(arguments.at(i), workingDirectory));
    return paths;
}

} // namespace

std::optional<EditorRunRequest> editorRunRequest(const QStringList& arguments, const QString& workingDirectory)
{
    const qsizetype at = arguments.indexOf(kRun);
    // Both values must be there, while the files may be missing: with the switch at 1, four
    // arguments are the least that pass. The second value is passed on as plain text, not as a
    // path.
    if (at < 0 || at + 2 >= arguments.size())
        return std::nullopt;
    const qsizetype filesFrom = at + 3;
    return EditorRunRequest{absolutePath(arguments.at(at + 1), workingDirectory), arguments.at(at + 2),
                            absolutePaths(arguments, filesFrom, fileListEnd(arguments, filesFrom), workingDirectory)};
}

std::optional<QString> editorSnapshotDirectory(const QStringList& arguments, const QString& workingDirectory)
{
    const qsizetype at = arguments.indexOf(kSnapshot);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return absolutePath(arguments.at(at + 1), workingDirectory);
}

std::optional<QString> editorSnapshotDirectory()
{
    return editorSnapshotDirectory(QCoreApplication::arguments(), QDir::currentPath());
}

bool isEditorSnapshotRun(const QStringList& arguments)
{
    // The folder's text is not looked at, so any working directory gives the same answer.
    return editorSnapshotDirectory(arguments, QDir::rootPath()).has_value();
}

bool isEditorSnapshotRun()
{
    return isEditorSnapshotRun(QCoreApplication::arguments());
}

std::optional<QStringList> editorFixtureFiles(const QStringList& arguments, const QString& workingDirectory)
{
    const qsizetype at = arguments.indexOf(kFixture);
    if (at < 0)
        return std::nullopt;
    // A switch without files gives an empty list, which callers can tell from the absent switch
    // above.
    return absolutePaths(arguments, at + 1, fileListEnd(arguments, at + 1), workingDirectory);
}

QSet<qsizetype> editorSwitchArgumentPositions(const QStringList& arguments)
{
    QSet<qsizetype> taken;
    const qsizetype count = arguments.size();
    // Cut at the end of the list, as a switch standing last may lack its values.
    const auto takeUpTo = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < std::min(to, count); ++i)
            taken.insert(i);
    };
    for (qsizetype i = 0; i < count; ++i) {
        const QString& argument = arguments.at(i);
        // In "app -editor-run a b c.mov -x" the switch is at 1 and the files end at 5, so 1 … 4
        // are taken. The loop still visits those values afterwards; the set absorbs repeats.
        if (argument == kRun)
            takeUpTo(i, fileListEnd(arguments, i + 3));
        else if (argument == kFixture)
            takeUpTo(i, fileListEnd(arguments, i + 1));
        else if (argument == kSnapshot || argument == kMode)
            takeUpTo(i, i + 2);
        else if (argument == kSnapshotSecure)
            taken.insert(i);
    }
    return taken;
}

} // namespace varnel
