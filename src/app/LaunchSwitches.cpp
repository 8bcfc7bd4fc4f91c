#include "app/LaunchSwitches.h"

namespace varnel {

LaunchSwitches::LaunchSwitches(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        m_arguments.append(QString::fromLocal8Bit(argv[i]));
}

LaunchSwitches::LaunchSwitches(QStringList arguments)
    : m_arguments(std::move(arguments))
{
}

bool LaunchSwitches::has(const QString& name) const
{
    return m_arguments.contains(name);
}

std::optional<QString> LaunchSwitches::valueAfter(const QString& name) const
{
    const qsizetype index = m_arguments.indexOf(name);
    if (index < 0 || index + 1 >= m_arguments.size())
        return std::nullopt;
    return m_arguments.at(index + 1);
}

QStringList LaunchSwitches::files() const
{
    QStringList out;
    for (qsizetype i = 0; i < m_arguments.size(); ++i) {
        const QString& argument = m_arguments.at(i);
        if (argument.startsWith(QLatin1Char('-'))) {
            // Switches that take a value swallow it.
            if (argument == QLatin1String("-prepare") || argument == QLatin1String("-editor-fixture")
                || argument == QLatin1String("-editor-mode") || argument == QLatin1String("-editor-snapshot")
                || argument == QLatin1String("-editor-snapshot-secure"))
                ++i;
            continue;
        }
        out.append(argument);
    }
    return out;
}

} // namespace varnel
