// The phone's web app in a real browser: varnel-server-harness serves its generated library on
// loopback and a headless Chromium, driven through chromedriver, pairs, lists and plays.
#include "WebDriverSession.h"

#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <functional>

#include <gtest/gtest.h>

namespace varnel::test {
namespace {

constexpr int kLimitMs = 180000; // generous: the machine may be busy with every core
// The web app's list rows, section titles left out.
const QString kRows = QStringLiteral("Array.from(document.querySelectorAll('#list li:not(.section)'))");

// Each test gets a fresh server process and a fresh browser. SetUp starts the harness, reads its
// pairing code and port from its output, and only then opens the browser session. Tests call
// pair() before they touch the list, except the one that types the code into the form itself. The
// page is then driven by scripts run through m_browser, and each helper works on whatever page the
// one before it left.
class BrowserEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip comes before any process starts. GoogleTest still calls TearDown after a
        // skipped SetUp, so TearDown has to cope with no browser and a harness that never ran.
        if (!WebDriverSession::chromium())
            GTEST_SKIP() << "Chromium is not installed (scripts/bootstrap installs it)";
        // The harness's error output goes straight to the test's own, while its standard output
        // stays readable here, where the code and port are looked for.
        m_harness.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_harness.start(QStringLiteral(VARNEL_SERVER_HARNESS), {m_dir.file("harness")});
        // Output can arrive in pieces, so it is gathered here and matched as a whole. Both
        // patterns end in a newline: a port 40123 read so far as "401" doesn't match until the
        // rest of its line is there.
        QByteArray out;
        static const QRegularExpression codeLine(QStringLiteral("VARNEL-SERVER pairing code: (\\S+)\n"));
        static const QRegularExpression portLine(QStringLiteral("harness port: (\\d+)\n"));
        ASSERT_TRUE(waitFor(
            [&] {
                // The wait also ends when the harness has exited, so an early death doesn't cost
                // the full limit.
                out += m_harness.readAllStandardOutput();
                return (codeLine.match(QString::fromUtf8(out)).hasMatch() && portLine.match(QString::fromUtf8(out)).hasMatch())
                    || m_harness.state() == QProcess::NotRunning;
            },
            kLimitMs));
        m_code = codeLine.match(QString::fromUtf8(out)).captured(1);
        m_base = QStringLiteral("http://127.0.0.1:") + portLine.match(QString::fromUtf8(out)).captured(1);
        // If the harness exited without printing a code, the capture is empty and the test stops
        // here, showing what was printed.
        ASSERT_EQ(m_code.size(), 6) << out.toStdString();
        // Lies below the folder given to the harness as its argument. Tests build the full paths
        // of library files from it.
        m_media = m_dir.file("harness/media");

        QString error;
        m_browser = WebDriverSession::start(m_dir.path(), &error);
        ASSERT_TRUE(m_browser) << error.toStdString();
    }

    void TearDown() override
    {
        // The browser goes first, while the server it talks to is still running. Resetting an
        // empty pointer does nothing, which covers a SetUp that stopped early.
        m_browser.reset();
        if (m_harness.state() != QProcess::NotRunning) {
            // Asks the harness to end and gives it a minute. One that is still running after that
            // is killed when the QProcess is destroyed.
            m_harness.terminate();
            m_harness.waitForFinished(60000);
        }
    }

    // Pairs through the form's own address and waits for the web app's first list.
    void pair()
    {
        // The address carries the code, so no typing is needed. Arriving at "/" isn't enough: the
        // rows are waited for too, because rowTitles() reads the list as it stands.
        ASSERT_TRUE(m_browser->navigate(m_base + QStringLiteral("/pair?code=") + m_code)) << error();
        ASSERT_TRUE(m_browser->waitUntil(QStringLiteral("location.pathname === '/' && %1.length > 0").arg(kRows), kLimitMs))
            << error();
    }

    // Taps the list row whose title is `title` (the first such row).
    void tap(const QString& title)
    {
        // The expression yields the row itself, or undefined while there is none, so it serves
        // first as the condition to wait for and then as the value to fetch. Both arguments go
        // into one arg() call, so a "%1" within a title is left alone. The title must match whole:
        // "Folder 1" doesn't find "Folder 10".
        const QString find = QStringLiteral("%1.find((li) => li.querySelector('.name > div').textContent === %2)")
                                 .arg(kRows, quoted(title));
        ASSERT_TRUE(m_browser->waitUntil(find, kLimitMs)) << error();
        const QJsonValue row = m_browser->execute(QStringLiteral("return ") + find + u';');
        ASSERT_TRUE(m_browser->click(row)) << title.toStdString() << ": " << error();
    }

    void clickDone()
    {
        ASSERT_TRUE(m_browser->click(m_browser->execute(QStringLiteral("return document.getElementById('done');"))))
            << error();
    }

    // Picks from the browser's recorded responses the status of each one whose address passes the
    // test, in the order they were recorded.
    QList<int> statusesOf(const std::function<bool(const QString&)>& matches)
    {
        QList<int> statuses;
        for (const auto& [url, status] : m_browser->responses())
            if (matches(url))
                statuses.append(status);
        return statuses;
    }

    // Takes the titles at this moment, without waiting, so a caller first waits for the list it
    // wants. Inside a folder the "Back" row is among them.
    QStringList rowTitles()
    {
        const QJsonArray titles = m_browser
                                      ->execute(QStringLiteral("return %1.map((li) => li.querySelector('.name > div')"
                                                               ".textContent);")
                                                    .arg(kRows))
                                      .toArray();
        QStringList list;
        for (const QJsonValue& title : titles)
            list << title.toString();
        return list;
    }

    // GET `target` from inside the page (with its cookie); the status and text, polled for.
    std::pair<int, QString> pageFetch(const QString& target)
    {
        // The script only starts the request. Its answer lands in window.fetched later, which is
        // cleared first so that an earlier answer can't end the wait. A request that fails
        // outright is stored as status 0 with the error's text.
        m_browser->execute(QStringLiteral("window.fetched = null;"
                                          "fetch(%1).then(async (r) => { window.fetched = [r.status, await r.text()]; },"
                                          "(e) => { window.fetched = [0, String(e)]; });")
                               .arg(quoted(target)));
        // An ASSERT can't be used in a function that returns a value. If the wait runs out, the
        // array below is empty and the result is status 0 with no text.
        EXPECT_TRUE(m_browser->waitUntil(QStringLiteral("window.fetched !== null"), kLimitMs)) << error();
        const QJsonArray fetched = m_browser->execute(QStringLiteral("return window.fetched;")).toArray();
        return {fetched.at(0).toInt(), fetched.at(1).toString()};
    }

    static QString quoted(const QString& text)
    {
        // Makes a JavaScript string literal. A JSON document needs an array or object at its top,
        // so the text is wrapped in an array and the brackets are cut off again: a"b becomes
        // ["a\"b"] and then "a\"b".
        return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    }
    std::string error() const { return m_browser->lastError().toStdString(); }

    // Members are destroyed from the last to the first, so the browser session goes before the
    // harness process, and both before the folder they were given.
    TempDir m_dir;
    QProcess m_harness;
    QString m_code;
    QString m_base;
    QString m_media;
    std::unique_ptr<WebDriverSession> m_browser;
};

// Goes through the form by hand instead of calling pair(), so that the refusal and the second
// attempt are both seen.
TEST_F(BrowserEndToEndTest, PairsWithThePrintedCodeAfterAWrongOneAndKeepsTheCookieFromScripts)
{
    ASSERT_TRUE(m_browser->navigate(m_base + u'/')) << error();
    ASSERT_TRUE(m_browser->waitUntil(QStringLiteral("document.querySelector('form input[name=code]')"), kLimitMs))
        << error();
    // An unpaired browser gets the form with status 401, and the root was asked for just once so
    // far.
    EXPECT_EQ(statusesOf([&](const QString& url) { return url == m_base + u'/'; }), QList<int>{401});
    // There is no error mark before the first attempt, so the one waited for below must come from
    // the wrong code.
    EXPECT_FALSE(m_browser->execute(QStringLiteral("return !!document.querySelector('.wrong');")).toBool());

    QJsonValue input = m_browser->execute(QStringLiteral("return document.querySelector('input[name=code]');"));
    ASSERT_TRUE(m_browser->sendKeys(input, QStringLiteral("1234567"))) << error(); // never a code: too long
    ASSERT_TRUE(m_browser->click(m_browser->execute(QStringLiteral("return document.querySelector('button.pair');"))));
    ASSERT_TRUE(m_browser->waitUntil(QStringLiteral("document.querySelector('.wrong')"), kLimitMs)) << error();
    EXPECT_EQ(m_browser->execute(QStringLiteral("return document.querySelector('.wrong').textContent;")).toString(),
              QStringLiteral("That code didn't match. Check the computer and try again."));

    // The field is looked up again because a WebDriver element reference belongs to the document
    // it was found in and is of no use after a page load.
    input = m_browser->execute(QStringLiteral("return document.querySelector('input[name=code]');"));
    ASSERT_TRUE(m_browser->sendKeys(input, m_code)) << error();
    ASSERT_TRUE(m_browser->click(m_browser->execute(QStringLiteral("return document.querySelector('button.pair');"))));
    ASSERT_TRUE(m_browser->waitUntil(QStringLiteral("location.pathname === '/' && %1.length > 0").arg(kRows), kLimitMs))
        << error();
    EXPECT_EQ(rowTitles(), QStringList{QStringLiteral("media")}); // the served folder
    // The token cookie is HttpOnly: no script on the page can read it.
    EXPECT_EQ(m_browser->execute(QStringLiteral("return document.cookie;")).toString(), QString());
}

TEST_F(BrowserEndToEndTest, ListsFoldersInTheDesktopsOrderGoesBackAndShowsMarkupInNamesAsText)
{
    pair();
    tap(QStringLiteral("media"));
    // The title tells when the new folder is shown. Without this wait rowTitles() could still read
    // the list that was tapped.
    ASSERT_TRUE(m_browser->waitUntil(QStringLiteral("document.getElementById('title').textContent === 'media'"), kLimitMs))
        << error();
    const QStringList titles = rowTitles();
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_EQ(titles.first(), QStringLiteral("Back"));
    // Numbers in names count by value. Compared letter by letter, "Folder 10" would come before
    // "Folder 2".
    EXPECT_EQ(titles.mid(1, 3), (QStringList{"Folder 2", "Folder 9", "Folder 10"}));
    EXPECT_TRUE(titles.contains(QStringLiteral("<b>&x"))) << titles.join(u'|').toStdString();
    // The name was found as text above, and here no b element may exist in the list: the markup
    // wasn't taken as HTML.
    EXPECT_FALSE(m_browser->execute(QStringLiteral("return !!document.querySelector('#list b');")).toBool());

    tap(QStringLiteral("Folder 2"));
    ASSERT_TRUE(m_browser->waitUntil(QStringLiteral("document.getElementById('title').textContent === 'Folder 2'"),
                                     kLimitMs))
        << error();
    EXPECT_EQ(m_browser->execute(QStringLiteral("return document.querySelector('.empty').textContent;")).toString(),
              QStringLiteral("Nothing playable in here."));
    tap(QStringLiteral("Back"));
    ASSERT_TRUE(m_browser->waitUntil(QStringLiteral("document.getElementById('title').textContent === 'media'"), kLimitMs))
        << error();
    // One more step up from the served folder leads to the list of roots, which has its own
    // heading and, as checked below, no "Back" row.
    tap(QStringLiteral("Back"));
    ASSERT_TRUE(
        m_browser->waitUntil(QStringLiteral("document.getElementById('crumb').textContent === 'Your folders'"), kLimitMs))
        << error();
    EXPECT_EQ(rowTitles(), QStringList{QStringLiteral("media")});
}

TEST_F(BrowserEndToEndTest, PlaysAnMp4ByRangeAndAnMkvReachesItsPlaylist)
{
    pair();
    tap(QStringLiteral("media"));
    tap(QStringLiteral("Clip"));
    // A time past half a second shows that the clip really plays, not only that play was asked
    // for.
    ASSERT_TRUE(m_browser->waitUntil(QStringLiteral("!video.paused && video.currentTime > 0.5"), kLimitMs)) << error();
    EXPECT_TRUE(m_browser->execute(QStringLiteral("return video.error === null;")).toBool());
    // The media element asked for the file by ranges and got parts of it.
    EXPECT_TRUE(statusesOf([](const QString& url) { return url.contains(QLatin1String("/file?path=")); }).contains(206));
    clickDone();
    // The player has to be gone before the next row is tapped.
    ASSERT_TRUE(m_browser->waitUntil(QStringLiteral("document.getElementById('player').style.display === 'none'"),
                                     kLimitMs))
        << error();

    tap(QStringLiteral("Film"));
    // Any address ends this wait, so one left over from the clip would fail the check that
    // follows.
    ASSERT_TRUE(m_browser->waitUntil(QStringLiteral("video.getAttribute('src') || ''"), kLimitMs)) << error();
    EXPECT_TRUE(m_browser->execute(QStringLiteral("return video.getAttribute('src');")).toString().startsWith("/hls?path="));
    clickDone();

    // The stream starts anew: its playlist is "converting" (503) until ffmpeg writes it.
    m_browser->execute(QStringLiteral(
                           "window.stream = null;"
                           "(async () => {"
                           "  const first = await fetch(%1);"
                           "  const statuses = [first.status];"
                           "  let text = await first.text();"
                           "  while (statuses[statuses.length - 1] === 503) {"
                           "    await new Promise((r) => setTimeout(r, 100));"
                           "    const next = await fetch(first.url);"
                           "    statuses.push(next.status);"
                           "    text = await next.text();"
                           "  }"
                           "  window.stream = {statuses, url: first.url, text};"
                           "})().catch((e) => { window.stream = {statuses: [], url: '', text: String(e)}; });")
                           .arg(quoted(QStringLiteral("/hls?t=0&path=") + QString::fromLatin1(QUrl::toPercentEncoding(m_media + "/Film.mkv")))));
    ASSERT_TRUE(m_browser->waitUntil(QStringLiteral("window.stream !== null"), kLimitMs)) << error();
    // The script's statuses read like 503, 503, 200: one for the first request, then one for each
    // retry 100 ms apart. The retries go to first.url, the address after redirects, so they stay
    // on the same stream.
    const QJsonObject stream = m_browser->execute(QStringLiteral("return window.stream;")).toObject();
    const QJsonArray statuses = stream.value("statuses").toArray();
    // Needs at least one "converting" answer and the one that ended the loop. An error in the
    // script leaves the list empty, so it fails here with the error's text shown.
    ASSERT_GE(statuses.size(), 2) << QJsonDocument(stream).toJson().toStdString();
    EXPECT_EQ(statuses.first().toInt(), 503);
    EXPECT_EQ(statuses.last().toInt(), 200);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/hls/[^/]+/index\\.m3u8$")).match(stream.value("url").toString()).hasMatch());
    EXPECT_TRUE(stream.value("text").toString().startsWith(QStringLiteral("#EXTM3U")));
}

TEST_F(BrowserEndToEndTest, ALongMp3LeftWithDoneResumesThereAndIsOfferedToCarryOn)
{
    pair();
    EXPECT_FALSE(rowTitles().contains(QStringLiteral("Long Talk"))); // the history holds it at 0 s
    tap(QStringLiteral("media"));
    tap(QStringLiteral("Long Talk"));
    ASSERT_TRUE(m_browser->waitUntil(QStringLiteral("!video.paused && video.currentTime > 0"), kLimitMs)) << error();
    // Paused before the jump, so the position stays at 120 s and the saved value can be compared
    // exactly.
    m_browser->execute(QStringLiteral("video.pause(); video.currentTime = 120;"));
    ASSERT_TRUE(m_browser->waitUntil(QStringLiteral("!video.seeking && Math.floor(video.currentTime) === 120"), kLimitMs))
        << error();
    clickDone();

    const QString resume = QStringLiteral("/api/resume?path=")
                           + QString::fromLatin1(QUrl::toPercentEncoding(m_media + "/Long Talk.mp3"));
    // Leaving the player and storing the position needn't be finished when the click returns, so
    // the server is asked anew until it answers with exactly this text.
    ASSERT_TRUE(waitFor([&] { return pageFetch(resume).second == QStringLiteral("{\"position\":120}"); }, kLimitMs))
        << pageFetch(resume).second.toStdString();

    tap(QStringLiteral("Back"));
    // kRows leaves section titles out, so this looks for the heading among the sections directly.
    ASSERT_TRUE(m_browser->waitUntil(
        QStringLiteral("Array.from(document.querySelectorAll('#list li.section')).some((s) => s.textContent === "
                       "'Carry on watching')"),
        kLimitMs))
        << error();
    EXPECT_EQ(rowTitles().first(), QStringLiteral("Long Talk"));
    // 8:01 is 481 s, which with the 120 s already heard makes a recording of 601 s.
    EXPECT_EQ(m_browser->execute(QStringLiteral("return document.querySelector('#list li .sub').textContent;")).toString(),
              QStringLiteral("8:01 left"));
    tap(QStringLiteral("Long Talk"));
    // At least 120, not exactly: playback moves on while the condition is being checked.
    ASSERT_TRUE(m_browser->waitUntil(QStringLiteral("video.currentTime >= 120"), kLimitMs)) << error();
}

} // namespace
} // namespace varnel::test
