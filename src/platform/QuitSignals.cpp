/*
 * Carries signals out of the handler, where hardly any call is allowed, into the event loop. The
 * handler writes the signal number as one byte to a socket pair, the notifier wakes on the other
 * end, and drain() emits quitRequested() for each byte.
 */
#include "platform/QuitSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace varnel {
namespace {

// The handler may only write to this descriptor (async-signal-safe); one instance per process.
int g_signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent)
{
    // The pair outlives the object, so a later instance reuses it.
    if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::drain);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    // With the default action back, a later signal ends the process at once.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

void QuitSignals::drain()
{
    unsigned char byte = 0;
    // The socket doesn't block, so read fails once it is empty and ends the loop.
    while (::read(g_signalPipe[0], &byte, 1) == 1)
        emit quitRequested(byte);
}

} // namespace varnel
