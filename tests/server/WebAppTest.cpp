// The web app's routes over loopback, and the page's promises that a browser enforces.
#include "MediaServerFixture.h"

#include "platform/Crypto.h"
#include "server/WebAppPage.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

namespace varnel::test {
namespace {

using WebApp = MediaServerFixture;

// Builds the source expression a Content-Security-Policy uses for inline code. The single quotes
// belong to the token, and the base64 is of the raw digest, not of its hex form.
QString hashOf(const QByteArray& text)
{
    return "'sha256-" + QString::fromLatin1(crypto::sha256(text).toBase64()) + "'";
}

// The closing mark is searched for only after the opening one, so an earlier one is ignored. In
// "a<style>b</style>", the opening mark is at 1 and 7 bytes long, so the text starts at 8, the
// closing mark is at 9, and the result is "b".
QByteArray between(const QByteArray& text, const QByteArray& open, const QByteArray& close)
{
    const qsizetype start = text.indexOf(open) + open.size();
    return text.mid(start, text.indexOf(close, start) - start);
}

TEST_F(WebApp, PageNeedsPairingAndCarriesItsPolicy)
{
    start();
    EXPECT_EQ(get(port(), "/").status, 401);
    EXPECT_EQ(get(port(), "/index.html").status, 401);
    const QString cookie = pair();
    const ServerAnswer page = get(port(), "/", cookie);
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(get(port(), "/index.html", cookie).body, page.body);
    EXPECT_TRUE(page.body.startsWith("<!doctype html><html><head>"));
    EXPECT_TRUE(page.body.contains("<title>Olvex Varnel Media Player</title>"));
    // Names are set as text, never parsed as mark-up.
    EXPECT_FALSE(page.body.contains("innerHTML"));

    const QString policy = page.header("Content-Security-Policy");
    // A browser hashes the exact bytes between the tags, so the expected hash is taken from the
    // body as served: one changed space in the script without a new hash would block it.
    EXPECT_TRUE(policy.contains("script-src " + hashOf(between(page.body, "<script>", "</script>"))));
    EXPECT_TRUE(policy.contains("style-src " + hashOf(between(page.body, "<style>", "</style>"))));
    // Whatever no other directive names falls back to this one, so each kind of load the page
    // needs has to be listed.
    EXPECT_TRUE(policy.startsWith("default-src 'none'"));
    for (const char* part : {"img-src 'self'", "media-src 'self'", "connect-src 'self'", "manifest-src 'self'",
                             "form-action 'self'", "frame-ancestors 'none'"})
        EXPECT_TRUE(policy.contains(part)) << part;

    // The pairing page shares the frame and style sheet and has no script.
    const ServerAnswer pairing = get(port(), "/pair");
    EXPECT_FALSE(pairing.body.contains("<script"));
    EXPECT_EQ(between(pairing.body, "<style>", "</style>"), between(page.body, "<style>", "</style>"));
    EXPECT_FALSE(pairing.header("Content-Security-Policy").contains("script-src"));
}

// Browsers fetch a manifest without cookies unless the page asks otherwise, so no cookie is passed
// here.
TEST_F(WebApp, ManifestAndIconAnswerWithoutPairing)
{
    start();
    const ServerAnswer manifest = get(port(), "/manifest.webmanifest");
    ASSERT_EQ(manifest.status, 200);
    EXPECT_EQ(manifest.header("Content-Type"), "application/manifest+json; charset=utf-8");
    EXPECT_EQ(manifest.body.count('\n'), 2);
    const QJsonObject object = QJsonDocument::fromJson(manifest.body).object();
    EXPECT_EQ(object["name"].toString(), "Olvex Varnel Media Player");
    EXPECT_EQ(object["short_name"].toString(), "Varnel");
    EXPECT_EQ(object["display"].toString(), "standalone");
    // Three keys are checked by value; the count catches one added or dropped among the rest.
    EXPECT_EQ(object.keys().size(), 7);

    const ServerAnswer icon = get(port(), "/icon.png");
    ASSERT_EQ(icon.status, 200);
    EXPECT_EQ(icon.header("Content-Type"), "image/png");
    // Bytes that don't decode as PNG give a null image, whose size fails the next check.
    const QImage image = QImage::fromData(icon.body, "PNG");
    EXPECT_EQ(image.size(), QSize(180, 180));
    EXPECT_EQ(WebAppPage::iconPNG(180), icon.body); // made once, kept
}

} // namespace
} // namespace varnel::test
