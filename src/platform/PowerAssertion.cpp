/*
 * An inhibitor lock here is just an open descriptor returned by logind's Inhibit call, so storing
 * it keeps the lock and overwriting it with an empty one gives it up. Both setters go through
 * inhibit() and call the bus only while they hold nothing valid. Separately, the constructor
 * subscribes to PrepareForSleep, whose start is passed on as sleepImminent().
 */
#include "platform/PowerAssertion.h"

#include <QDBusMessage>
#include <QDBusReply>

namespace varnel {

namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";
constexpr const char* kWho = "Olvex Varnel Media Player";

} // namespace

PowerAssertion::PowerAssertion(QObject* parent)
    : PowerAssertion(QDBusConnection::systemBus(), QString::fromLatin1(kService), parent)
{
}

PowerAssertion::PowerAssertion(const QDBusConnection& bus, const QString& service, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_service(service)
{
    if (m_bus.isConnected())
        m_bus.connect(m_service, QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                      QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
}

QDBusUnixFileDescriptor PowerAssertion::inhibit(const QString& what, const QString& why, const QString& mode)
{
    if (!m_bus.isConnected())
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Inhibit"));
    // Inhibit takes its four strings by position: what, who, why, mode.
    call << what << QString::fromLatin1(kWho) << why << mode;
    // logind answers at once; a bus without it answers with an error just as fast.
    const QDBusReply<QDBusUnixFileDescriptor> reply = m_bus.call(call, QDBus::Block, 5000);
    // An error or a timeout (5000 ms) gives an invalid descriptor, so a later call with true asks
    // again.
    return reply.isValid() ? reply.value() : QDBusUnixFileDescriptor();
}

void PowerAssertion::setIdleSleepBlocked(bool blocked, const QString& reason)
{
    // While a block is held, another call with true changes nothing, its new reason included.
    if (!blocked)
        m_idleBlock = {};
    else if (!m_idleBlock.isValid())
        m_idleBlock = inhibit(QStringLiteral("idle"), reason, QStringLiteral("block"));
}

void PowerAssertion::setSleepDelayed(bool delayed, const QString& reason)
{
    if (!delayed)
        m_sleepDelay = {};
    else if (!m_sleepDelay.isValid())
        m_sleepDelay = inhibit(QStringLiteral("sleep"), reason, QStringLiteral("delay"));
}

void PowerAssertion::onPrepareForSleep(bool starting)
{
    // The signal comes again with false after waking, which is not passed on.
    if (starting)
        emit sleepImminent();
}

} // namespace varnel
