/*
 * Downloads from a loopback server and checks the saved file, the progress fractions and the
 * failure texts. Each run ends in one result holding either a path or a failure text, and the
 * tests delete the files they get. Most tests go through a helper that blocks until the result
 * arrives; the concurrent one starts two runs itself and waits for both.
 */
#include "mediatools/StreamingDownload.h"

#include "LoopbackServer.h"
#include "MediaFixtures.h"
#include "platform/AppPaths.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace varnel;
using Response = test::LoopbackServer::Response;

namespace {

// What one download produced: its final result, and each fraction it reported, in the order of
// arrival.
struct Fetched {
    StreamingDownload::Result result;
    std::vector<double> progress;
};

Fetched fetch(const QUrl& url)
{
    Fetched fetched;
    bool finished = false;
    StreamingDownload::run(
        url, [&](double fraction) { fetched.progress.push_back(fraction); },
        [&](const StreamingDownload::Result& result) {
            fetched.result = result;
            finished = true;
        });
    EXPECT_TRUE(test::waitFor([&] { return finished; }));
    return fetched;
}

// Matches the file name prefix that finished downloads carry, so a listing taken before and after
// a run shows whether it left a file behind.
QStringList downloadsLeft()
{
    return QDir(AppPaths::privateTemp()).entryList({QStringLiteral("varnel-tool-*")}, QDir::Files);
}

QByteArray readAndRemove(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray data = file.readAll();
    file.remove();
    return data;
}

} // namespace

TEST(StreamingDownloadTest, SavesTheBodyAndReportsProgressUpToOne)
{
    test::LoopbackServer server;
    const QByteArray body(400'000, 'z');
    server.route(QStringLiteral("/tool.zip"), Response{200, body, true, std::nullopt, 250});
    const Fetched fetched = fetch(server.url(QStringLiteral("/tool.zip")));
    ASSERT_TRUE(fetched.result.path) << fetched.result.failure.toStdString();
    EXPECT_TRUE(QFileInfo(*fetched.result.path).fileName().startsWith(QStringLiteral("varnel-tool-")));
    EXPECT_EQ(readAndRemove(*fetched.result.path), body);
    // With at least two reports, the first and the last are different entries, so the checks below
    // can ask for one under 1.0 and one equal to it.
    ASSERT_GE(fetched.progress.size(), 2u);
    EXPECT_TRUE(std::is_sorted(fetched.progress.begin(), fetched.progress.end()));
    EXPECT_LT(fetched.progress.front(), 1.0);
    EXPECT_DOUBLE_EQ(fetched.progress.back(), 1.0);
}

TEST(StreamingDownloadTest, WithoutALengthOnlyTheFinalOneIsReported)
{
    test::LoopbackServer server;
    server.route(QStringLiteral("/a"), Response{200, QByteArray(50'000, 'a'), false, std::nullopt, 50});
    const Fetched fetched = fetch(server.url(QStringLiteral("/a")));
    ASSERT_TRUE(fetched.result.path);
    readAndRemove(*fetched.result.path);
    // With no announced length there is nothing to divide by, so the list must hold exactly one
    // entry, the closing 1.0.
    EXPECT_EQ(fetched.progress, std::vector<double>{1.0});
}

TEST(StreamingDownloadTest, ProgressNeverPassesOneWhenTheServerSendsMoreThanItAnnounced)
{
    test::LoopbackServer server;
    // The body is 40,000 bytes but the announced length is 20,000: an unclamped ratio of received
    // to announced could reach 2.0.
    server.route(QStringLiteral("/a"), Response{200, QByteArray(40'000, 'a'), true, 20'000, 50});
    const Fetched fetched = fetch(server.url(QStringLiteral("/a")));
    // Whether such a download succeeds is left open. Only the bound on progress is tested, and a
    // file is removed if there is one.
    if (fetched.result.path)
        readAndRemove(*fetched.result.path);
    for (double value : fetched.progress)
        EXPECT_LE(value, 1.0);
}

TEST(StreamingDownloadTest, FailuresLeaveNoFile)
{
    test::TempDir tmp;
    test::ScopedEnv env("TMPDIR", tmp.path());
    test::LoopbackServer server;
    server.route(QStringLiteral("/created"), Response{201, "made"});
    // The listing is compared with this earlier one, not with an empty list, so files already
    // there don't matter.
    const QStringList before = downloadsLeft();

    EXPECT_EQ(fetch(server.url(QStringLiteral("/missing"))).result.failure, QStringLiteral("HTTP 404"));
    // 201 is a success code in HTTP, yet it must fail here like the 404 does, with the status as
    // its text.
    EXPECT_EQ(fetch(server.url(QStringLiteral("/created"))).result.failure, QStringLiteral("HTTP 201"));
    // Nothing listens on port 1.
    const Fetched refused = fetch(QUrl(QStringLiteral("http://127.0.0.1:1/x")));
    EXPECT_FALSE(refused.result.path);
    // A refused connection has no HTTP status to report, so the test asks only that some text is
    // given.
    EXPECT_FALSE(refused.result.failure.isEmpty());
    EXPECT_EQ(downloadsLeft(), before);
}

TEST(StreamingDownloadTest, TwoDownloadsAtOnceKeepTheirOwnFiles)
{
    test::LoopbackServer server;
    server.route(QStringLiteral("/a"), Response{200, QByteArray(10'000, 'a'), true, std::nullopt, 50});
    server.route(QStringLiteral("/b"), Response{200, QByteArray(20'000, 'b'), true, std::nullopt, 10});
    std::optional<StreamingDownload::Result> a, b;
    // Both runs start before either is waited for. The empty progress callback shows that a caller
    // may leave it out.
    StreamingDownload::run(server.url(QStringLiteral("/a")), {}, [&](const auto& r) { a = r; });
    StreamingDownload::run(server.url(QStringLiteral("/b")), {}, [&](const auto& r) { b = r; });
    ASSERT_TRUE(test::waitFor([&] { return a && b; }));
    ASSERT_TRUE(a->path && b->path);
    // Different sizes and fill letters make a mix-up of the two bodies show in the comparisons
    // that follow.
    EXPECT_NE(*a->path, *b->path);
    EXPECT_EQ(readAndRemove(*a->path), QByteArray(10'000, 'a'));
    EXPECT_EQ(readAndRemove(*b->path), QByteArray(20'000, 'b'));
}
