#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

// The command line as the user gave it, captured before QApplication removes the switches
// it knows ("-style", "-platform" …), so "-serve" or "-prepare DIR" survive.
class LaunchSwitches {
public:
    LaunchSwitches(int argc, char** argv);
    explicit LaunchSwitches(QStringList arguments); // arguments without the program name

    bool has(const QString& name) const;
    // The argument right after `name`, when there is one.
    std::optional<QString> valueAfter(const QString& name) const;
    // Arguments that are not switches (files handed to the player).
    QStringList files() const;
    const QStringList& arguments() const { return m_arguments; }

private:
    QStringList m_arguments;
};

} // namespace varnel
