#pragma once

#include <QDBusMessage>
#include <QList>
#include <QObject>

namespace varnel::test {

// Collects the D-Bus signals a connection delivers to it.
class DBusSignalCatcher : public QObject {
    Q_OBJECT
public:
    QList<QDBusMessage> messages;

public slots:
    void onMessage(const QDBusMessage& message) { messages.append(message); }
};

} // namespace varnel::test
