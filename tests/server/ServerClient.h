#pragma once

#include <QByteArray>
#include <QString>

#include <map>

namespace varnel::test {

// One answer of the media server as a client received it.
struct ServerAnswer {
    bool answered = false; // false when the server closed without a byte
    int status = 0;
    std::map<QString, QString> headers; // names as sent
    QByteArray body;
    QByteArray raw;

    QString header(const QString& name) const;
};

// Sends `pieces` to 127.0.0.1:`port` one after another (each its own write, the event loop
// turning between them), half-closes when `endSending`, and reads until the server closes.
// Runs the event loop meanwhile, so an in-process server answers.
ServerAnswer exchange(quint16 port, const QList<QByteArray>& pieces, bool endSending = false);
// A GET of `target` with an optional cookie header value and Host.
ServerAnswer get(quint16 port, const QString& target, const QString& cookie = {}, const QByteArray& extraHeaders = {});

} // namespace varnel::test
