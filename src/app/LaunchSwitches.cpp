/*
 * Reads the command line into an argument list and picks out the arguments that name files to
 * play. The table says how many arguments each switch takes; fileArgumentPositions() walks the
 * list with it, and files() and unreadableFileNames() split the resulting positions by whether the
 * name is readable. Decoded text and raw bytes sit in two lists with the same indexes, so a
 * position found in one can be checked in the other. Nothing is cached: each query works on the
 * stored lists afresh.
 */
#include "app/LaunchSwitches.h"

#include "editor/EditorLaunchSwitches.h"
#include "library/MediaFiles.h"

#include <QFile>

#include <algorithm>
#include <iterator>

namespace varnel {

namespace {

constexpr LaunchSwitch kLaunchSwitches[] = {
    // The program's own.
    {"-serve", SwitchValues::None},
    {"-prepare", SwitchValues::One},
    {"-toolsetup-test", SwitchValues::None},
    {"-tools-managed-only", SwitchValues::None},
    {"-editor-run", SwitchValues::TwoThenFileList},
    {"-editor-fixture", SwitchValues::FileList},
    {"-editor-mode", SwitchValues::One},
    {"-editor-snapshot", SwitchValues::One},
    {"-editor-snapshot-secure", SwitchValues::None},
    // Qt's, which QApplication takes out later together with their values.
    {"-platform", SwitchValues::One},
    {"-platformpluginpath", SwitchValues::One},
    {"-platformtheme", SwitchValues::One},
    {"-plugin", SwitchValues::One},
    {"-qmljsdebugger", SwitchValues::One},
    {"-style", SwitchValues::One},
    {"-stylesheet", SwitchValues::One},
    {"-session", SwitchValues::One},
    {"-display", SwitchValues::One},
    {"-geometry", SwitchValues::One},
    {"-qwindowgeometry", SwitchValues::One},
    {"-qwindowicon", SwitchValues::One},
    {"-qwindowtitle", SwitchValues::One},
    {"-name", SwitchValues::One},
    {"-title", SwitchValues::One},
};

// The match is exact, so a joined form such as "-style=fusion" finds no entry. The walk then
// treats it as a switch without a value, which fits, as its value is inside the same argument.
const LaunchSwitch* findSwitch(const QString& argument)
{
    const auto found = std::find_if(std::begin(kLaunchSwitches), std::end(kLaunchSwitches),
        [&](const LaunchSwitch& entry) { return argument == QLatin1String(entry.name); });
    return found == std::end(kLaunchSwitches) ? nullptr : found;
}

} // namespace

std::span<const LaunchSwitch> launchSwitchTable()
{
    return kLaunchSwitches;
}

LaunchSwitches::LaunchSwitches(int argc, char** argv)
{
    // Starts at 1 to leave out the program name. Both lists must grow together, because
    // isReadable() uses a position in m_arguments to index m_rawArguments.
    for (int i = 1; i < argc; ++i) {
        m_rawArguments.append(QByteArray(argv[i]));
        m_arguments.append(QFile::decodeName(argv[i]));
    }
}

// Leaves m_rawArguments empty, so isReadable() accepts every position and unreadableFileNames() is
// 0.
LaunchSwitches::LaunchSwitches(QStringList arguments)
    : m_arguments(std::move(arguments))
{
}

bool LaunchSwitches::has(const QString& name) const
{
    return m_arguments.contains(name);
}

// The value is returned as it stands, even when it begins with "-". A name that is missing, or is
// the last argument, gives nullopt.
std::optional<QString> LaunchSwitches::valueAfter(const QString& name) const
{
    const qsizetype index = m_arguments.indexOf(name);
    if (index < 0 || index + 1 >= m_arguments.size())
        return std::nullopt;
    return m_arguments.at(index + 1);
}

QList<qsizetype> LaunchSwitches::fileArgumentPositions() const
{
    QList<qsizetype> positions;
    const qsizetype count = m_arguments.size();
    const auto isSwitchLike = [&](qsizetype i) { return m_arguments.at(i).startsWith(u'-'); };
    // The editor's switches are read each on its own ("-editor-snapshot" takes even a switch
    // for its folder, and the fixture list after it still counts), so what they take is
    // left out whatever the walk below makes of it.
    const QSet<qsizetype> editorArguments = editorSwitchArgumentPositions(m_arguments);
    // For "-editor-run r s a.mp4 -serve b.mp3" the walk goes from 0 to 2 over the two values, then
    // to 3 over the file list, and stops there because 4 is a switch. "-serve" takes nothing, so 5
    // is the one position the walk itself leaves as a file.
    for (qsizetype i = 0; i < count; ++i) {
        if (!isSwitchLike(i)) {
            if (!editorArguments.contains(i))
                positions.append(i);
            continue;
        }
        const LaunchSwitch* entry = findSwitch(m_arguments.at(i));
        if (!entry)
            continue; // a switch of no value
        switch (entry->values) {
        case SwitchValues::None:
            break;
        case SwitchValues::One:
            // A switch at the very end has no value to skip. Otherwise the next argument is passed
            // over even if it begins with "-".
            if (i + 1 < count)
                ++i;
            break;
        case SwitchValues::TwoThenFileList:
            // Clamped to the last index when values are missing: with "-editor-run r" alone, count
            // is 2 and i becomes 1 instead of 2. The file list case then skips whatever plain
            // arguments follow.
            i = std::min(i + 2, count - 1);
            [[fallthrough]];
        case SwitchValues::FileList:
            while (i + 1 < count && !isSwitchLike(i + 1))
                ++i;
            break;
        }
    }
    return positions;
}

bool LaunchSwitches::isReadable(qsizetype position) const
{
    // The size test comes first, since a list built without argv has no bytes to check and at()
    // needs a valid index.
    return position >= m_rawArguments.size() || isReadableFileName(m_rawArguments.at(position));
}

QStringList LaunchSwitches::files() const
{
    QStringList out;
    for (const qsizetype position : fileArgumentPositions()) {
        if (isReadable(position))
            out.append(m_arguments.at(position));
    }
    return out;
}

qsizetype LaunchSwitches::unreadableFileNames() const
{
    // Counts over the same positions as files(), so the two results together add up to the number
    // of file arguments found.
    const QList<qsizetype> positions = fileArgumentPositions();
    return std::count_if(positions.begin(), positions.end(), [this](qsizetype position) { return !isReadable(position); });
}

} // namespace varnel
