/*
 * Wires the options to the fixture's own members in the constructor, builds the server from them
 * in start(), and trades the pairing code for a cookie in pair(), which needs a running server.
 */
#include "MediaServerFixture.h"

#include <QDir>

namespace varnel::test {

MediaServerFixture::MediaServerFixture()
{
    media = temp.file("media");
    outside = temp.file("outside");
    vault = temp.file("vault");
    for (const QString& folder : {media, outside, vault})
        QDir().mkpath(folder);
    options.port = 0;
    options.keychain = &keychain;
    options.clockMs = [this] { return clock; };
    options.machineName = QStringLiteral("studio");
    options.sources.servedRoots = [this] { return QStringList{media}; };
    options.sources.excludedRoots = [this] { return QStringList{vault}; };
    options.sources.secureModeActive = [] { return false; };
}

void MediaServerFixture::TearDown()
{
    // Members of derived fixtures are destroyed before this class's own, and the server's
    // callbacks may use them, so it has to go first.
    server.reset();
}

void MediaServerFixture::start()
{
    server = std::make_unique<MediaServer>(options);
    server->start();
    ASSERT_TRUE(server->isRunning()) << server->lastError().value_or(QString()).toStdString();
}

QString MediaServerFixture::pair()
{
    const ServerAnswer answer = get(port(), "/pair?code=" + server->pairingCode());
    EXPECT_EQ(answer.status, 302);
    const QString cookie = answer.header("Set-Cookie");
    // Drops the cookie's attributes, keeping name=value.
    return cookie.left(cookie.indexOf(u';'));
}

} // namespace varnel::test
