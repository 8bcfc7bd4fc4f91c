#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace varnel::test {

// A headless Chromium driven through chromedriver's WebDriver HTTP API on 127.0.0.1: no
// sandbox, media plays without a gesture, every host name but 127.0.0.1 fails to resolve, and
// the network events are logged so a test can read the statuses the page saw. Blocking calls,
// main thread.
class WebDriverSession {
public:
    // The browser, when installed; none means the test has nothing to drive.
    static std::optional<QString> chromium();

    // Starts chromedriver and a session with its profile in `folder`; none with `error` set.
    static std::unique_ptr<WebDriverSession> start(const QString& folder, QString* error);
    ~WebDriverSession();

    bool navigate(const QString& url);
    // The value of `script` (a function body) run in the page with `args`; an element comes
    // back as the WebDriver element object.
    QJsonValue execute(const QString& script, const QJsonArray& args = {});
    bool click(const QJsonValue& element);
    bool sendKeys(const QJsonValue& element, const QString& text);
    // Polls `condition` (a JavaScript expression) until it is true or `timeoutMs` passes.
    bool waitUntil(const QString& condition, int timeoutMs = 120000);
    // The URL and status of every response the page received so far, from the network events.
    QList<std::pair<QString, int>> responses();
    // The last failing command's message.
    QString lastError() const { return m_lastError; }

private:
    WebDriverSession() = default;
    std::optional<QJsonValue> command(const QByteArray& verb, const QString& path, const QJsonObject& body = {});

    QProcess m_driver;
    QNetworkAccessManager m_network;
    QString m_base; // "http://127.0.0.1:<port>"
    QString m_session;
    QString m_lastError;
    QList<QJsonObject> m_events; // the performance log read so far
};

} // namespace varnel::test
