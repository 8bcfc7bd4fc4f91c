/*
 * Drives a headless Chromium through chromedriver, with JSON over loopback HTTP. start() launches
 * the driver, waits until it reports ready and opens one browser session, whose id the later calls
 * put in their paths. Every request goes through command(), which blocks its caller in a nested
 * event loop and leaves the reason for a failure in m_lastError. Page checks are scripts run by
 * execute(), which waitUntil() repeats until one holds. The destructor closes the browser session
 * before it ends the driver.
 */
#include "WebDriverSession.h"

#include "support/TestTools.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTimer>

namespace varnel::test {

namespace {

// The key under which the WebDriver standard wraps an element's id in JSON.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";
constexpr int kCommandTimeoutMs = 180000;

// Port 0 lets the system choose; the probe gives the port up when it goes out of scope. Returns 0
// when listening fails.
quint16 freePort()
{
    QTcpServer probe; // free a moment ago; chromedriver binds it right after
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Gives an empty string for a value that is not an element, such as the null of a failed
// execute().
QString elementId(const QJsonValue& element)
{
    return element.toObject().value(QLatin1String(kElementKey)).toString();
}

// Lets the event loop run for `ms` between two polls of the page.
void pause(int ms)
{
    // A nested loop rather than a sleep, so sockets and timers of this thread are still served
    // meanwhile.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

std::optional<QString> WebDriverSession::chromium()
{
    for (const char* name : {"chromium", "chromium-browser"})
        if (const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name)); !found.isEmpty())
            return found;
    return std::nullopt;
}

// Returns null and fills `error`, which must not be null, when a step fails. Once the session
// object exists, an early return destroys it, and its destructor ends the driver.
std::unique_ptr<WebDriverSession> WebDriverSession::start(const QString& folder, QString* error)
{
    const std::optional<QString> browser = chromium();
    const QString driverPath = QStandardPaths::findExecutable(QStringLiteral("chromedriver"));
    if (!browser || driverPath.isEmpty()) {
        *error = QStringLiteral("chromedriver is missing (scripts/bootstrap installs chromium-driver)");
        return nullptr;
    }
    std::unique_ptr<WebDriverSession> session(new WebDriverSession);
    // The driver is on loopback, so a proxy set for the system must not get these requests.
    session->m_network.setProxy(QNetworkProxy::NoProxy);
    const quint16 port = freePort();
    session->m_base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    session->m_driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    session->m_driver.setStandardOutputFile(QProcess::nullDevice());
    session->m_driver.start(driverPath, {QStringLiteral("--port=%1").arg(port),
                                         QStringLiteral("--log-path=") + folder + QStringLiteral("/chromedriver.log")});
    const bool ready = waitFor(
        [&] {
            // A driver that has ended will never answer: true stops the wait early, and the state
            // is tested again below to tell this from ready.
            if (session->m_driver.state() == QProcess::NotRunning)
                return true;
            // Until the driver listens, the request fails and gives no value, which counts as not
            // ready and is asked again.
            const std::optional<QJsonValue> status = session->command("GET", QStringLiteral("/status"));
            return status && status->toObject().value("ready").toBool();
        },
        120000);
    if (!ready || session->m_driver.state() == QProcess::NotRunning) {
        *error = QStringLiteral("chromedriver did not get ready: ") + session->m_lastError;
        return nullptr;
    }

    const QJsonArray arguments{
        "--headless=new",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-dev-shm-usage",
        "--autoplay-policy=no-user-gesture-required",
        "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--mute-audio",
        "--window-size=412,900",
        QStringLiteral("--user-data-dir=") + folder + QStringLiteral("/profile"),
    };
    const QJsonObject options{{"binary", *browser}, {"args", arguments}};
    // The performance log has to be asked for here, when the session is made; responses() reads
    // it.
    const QJsonObject capabilities{
        {"alwaysMatch", QJsonObject{{"browserName", "chrome"},
                                    {"goog:chromeOptions", options},
                                    {"goog:loggingPrefs", QJsonObject{{"performance", "ALL"}}}}}};
    const std::optional<QJsonValue> made =
        session->command("POST", QStringLiteral("/session"), QJsonObject{{"capabilities", capabilities}});
    if (!made || made->toObject().value("sessionId").toString().isEmpty()) {
        *error = QStringLiteral("no browser session: ") + session->m_lastError;
        return nullptr;
    }
    session->m_session = made->toObject().value("sessionId").toString();
    return session;
}

WebDriverSession::~WebDriverSession()
{
    // The id is set only once a browser session was made. Deleting it comes first because it needs
    // a running driver, and it lets the browser close in order.
    if (!m_session.isEmpty())
        command("DELETE", QStringLiteral("/session/") + m_session);
    m_driver.terminate();
    if (!m_driver.waitForFinished(30000))
        m_driver.kill();
    m_driver.waitForFinished();
}

// Returns the answer's "value", which may be JSON null on success; only nullopt means failure. The
// body is ignored for GET, and an empty one is sent as "{}", since WebDriver expects an object
// with a POST.
std::optional<QJsonValue> WebDriverSession::command(const QByteArray& verb, const QString& path, const QJsonObject& body)
{
    QNetworkRequest request(QUrl(m_base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(kCommandTimeoutMs);
    QNetworkReply* reply = verb == "GET" ? m_network.get(request)
                                         : m_network.sendCustomRequest(request, verb, QJsonDocument(body).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    // Without an HTTP answer, as on a refused connection or a timeout, the attribute is missing
    // and this is 0, so it takes the failure path.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString networkError = reply->errorString();
    reply->deleteLater();
    if (status != 200) {
        const QJsonObject value = answer.value("value").toObject();
        // Prefers the driver's own error to the network's and keeps the first line of its message:
        // "timeout" with "too slow\nstack" becomes "timeout: too slow".
        m_lastError = value.isEmpty() ? networkError
                                      : value.value("error").toString() + QStringLiteral(": ")
                                            + value.value("message").toString().section(u'\n', 0, 0);
        return std::nullopt;
    }
    return answer.value("value");
}

bool WebDriverSession::navigate(const QString& url)
{
    return command("POST", QStringLiteral("/session/%1/url").arg(m_session), QJsonObject{{"url", url}}).has_value();
}

// The script is a function body, so it needs "return" to give a result, and finds `args` in
// `arguments`. A failed command gives null, just like a script that returns null.
QJsonValue WebDriverSession::execute(const QString& script, const QJsonArray& args)
{
    return command("POST", QStringLiteral("/session/%1/execute/sync").arg(m_session),
                   QJsonObject{{"script", script}, {"args", args}})
        .value_or(QJsonValue());
}

bool WebDriverSession::click(const QJsonValue& element)
{
    return command("POST", QStringLiteral("/session/%1/element/%2/click").arg(m_session, elementId(element)))
        .has_value();
}

bool WebDriverSession::sendKeys(const QJsonValue& element, const QString& text)
{
    return command("POST", QStringLiteral("/session/%1/element/%2/value").arg(m_session, elementId(element)),
                   QJsonObject{{"text", text}})
        .has_value();
}

// `condition` must be a JavaScript expression, as it is put inside !!( ). The time is checked only
// between polls, so a slow command can overrun `timeoutMs`, and a timeout of 0 polls nothing.
bool WebDriverSession::waitUntil(const QString& condition, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < timeoutMs) {
        // A page still loading answers with an error; the next poll asks again.
        if (execute(QStringLiteral("try { return !!(%1); } catch (e) { return false; }").arg(condition)).toBool())
            return true;
        pause(100);
    }
    m_lastError = QStringLiteral("never true: ") + condition;
    return false;
}

// Reading the log empties it in the driver, so the responses found are added to m_events and each
// call returns those of the whole session. If the read fails, the earlier ones are still returned.
QList<std::pair<QString, int>> WebDriverSession::responses()
{
    const std::optional<QJsonValue> log =
        command("POST", QStringLiteral("/session/%1/se/log").arg(m_session), QJsonObject{{"type", "performance"}});
    for (const QJsonValue& entry : log.value_or(QJsonValue()).toArray()) {
        // Each entry's "message" is JSON held in a string, so it is parsed again; the event is the
        // "message" object inside that.
        const QJsonObject message =
            QJsonDocument::fromJson(entry.toObject().value("message").toString().toUtf8()).object().value("message").toObject();
        if (message.value("method").toString() == QLatin1String("Network.responseReceived"))
            m_events.append(message.value("params").toObject().value("response").toObject());
    }
    QList<std::pair<QString, int>> responses;
    for (const QJsonObject& response : std::as_const(m_events))
        responses.append({response.value("url").toString(), response.value("status").toInt()});
    return responses;
}

} // namespace varnel::test
