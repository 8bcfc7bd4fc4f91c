#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace varnel {

// What follows a switch on the command line.
enum class SwitchValues {
    None,             // "-serve"
    One,              // "-prepare FOLDER"
    FileList,         // "-editor-fixture FILE…": up to the next argument that begins with "-"
    TwoThenFileList,  // "-editor-run REPORT SCENARIO FILE…": two values taken as they are, then files
};

struct LaunchSwitch {
    const char* name;
    SwitchValues values;
};

// Every switch the program reads, and the toolkit's own switches that take a value, so that
// no switch value is ever taken for a file to play. Compared by whole-string equality.
std::span<const LaunchSwitch> launchSwitchTable();

// The command line as the user gave it, captured before QApplication removes the switches
// it knows ("-style", "-platform" …), so "-serve" or "-prepare DIR" survive.
class LaunchSwitches {
public:
    LaunchSwitches(int argc, char** argv);
    explicit LaunchSwitches(QStringList arguments); // arguments without the program name

    bool has(const QString& name) const;
    // The argument right after the first `name`, when there is one.
    std::optional<QString> valueAfter(const QString& name) const;
    // The arguments naming files to play: neither switches nor what the table says a switch
    // takes, nor names whose bytes don't survive the trip to text and back (those would name
    // another file, or none).
    QStringList files() const;
    // How many file arguments files() left out for their names.
    qsizetype unreadableFileNames() const;
    const QStringList& arguments() const { return m_arguments; }

private:
    QStringList m_arguments;
    // The bytes of each argument as given, when it came from argv.
    QByteArrayList m_rawArguments;

    // The positions of the file arguments, the unreadable ones included.
    QList<qsizetype> fileArgumentPositions() const;
    bool isReadable(qsizetype position) const;
};

} // namespace varnel
