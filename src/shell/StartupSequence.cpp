/*
 * Puts the start-up calls in order and keeps repeated events from repeating them.
 * mainContentShown() and setAccepted() may come in either order: both end in the same two guarded
 * starters, and whichever supplies the last missing condition sets the updater and the prepare run
 * going. The flags are set before the services are called, so a call that re-enters finds the step
 * already taken.
 */
#include "shell/StartupSequence.h"

#include <QTimer>

namespace varnel {

StartupSequence::StartupSequence(StartupServices& services, QStringList launchArguments, bool accepted, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_arguments(std::move(launchArguments))
    , m_accepted(accepted)
{
}

void StartupSequence::initialise()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_services.applyAppearance();
    m_services.retireArtworkCache();
    // The editor's hooks run after start-up returns, on a later turn of the event loop.
    QTimer::singleShot(0, this, [this] { m_services.runEditorLaunchHooks(); });
}

void StartupSequence::mainContentShown()
{
    if (!m_trayCreated) {
        m_trayCreated = true;
        m_services.createTrayItem();
    }
    // Read before the flag is set, so the self-test is queued on the first show only.
    const bool firstShow = !m_contentShown;
    m_contentShown = true;
    startUpdaterIfAccepted();
    startPrepareIfAccepted();
    if (firstShow && m_arguments.contains(QLatin1String(kToolSelfTestSwitch)))
        QTimer::singleShot(0, this, [this] { m_services.runToolSelfTest(); });
}

void StartupSequence::setAccepted(bool accepted)
{
    if (m_accepted == accepted)
        return;
    m_accepted = accepted;
    emit rootViewChanged(rootView());
    startUpdaterIfAccepted();
    startPrepareIfAccepted();
}

void StartupSequence::startPrepareIfAccepted()
{
    if (m_prepareStarted || !m_accepted || !m_contentShown)
        return;
    const qsizetype at = m_arguments.indexOf(QLatin1String(kPrepareSwitch));
    // The switch needs a value after it: with "-prepare" as the last argument, at + 1 equals the
    // size and no run starts.
    if (at < 0 || at + 1 >= m_arguments.size())
        return;
    m_prepareStarted = true;
    m_services.startPrepareRun(m_arguments.at(at + 1));
}

void StartupSequence::startUpdaterIfAccepted()
{
    // Once started the updater stays started, even should acceptance fall back.
    if (m_updaterStarted || !m_accepted || !m_contentShown)
        return;
    m_updaterStarted = true;
    m_services.startUpdater();
}

} // namespace varnel
