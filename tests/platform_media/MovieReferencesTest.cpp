// Which movies take their media from outside themselves: the box walk over crafted movies,
// and the checked file over real ones, which must all stay readable.
#include "platform/media/FrameGrabber.h"
#include "platform/media/GstPlayer.h"
#include "platform/media/LocalMediaInput.h"
#include "platform/media/MediaFacts.h"
#include "platform/media/MovieReferences.h"

#include "support/MovieFixtures.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>

namespace varnel::media {
namespace {

using test::movies::box;
using test::movies::u32;

bool pointsOutside(const QByteArray& bytes)
{
    return movie_references::pointsOutside(
        [&bytes](qint64 offset, char* into, qint64 length) -> qint64 {
            if (offset > bytes.size())
                return -1;
            const qint64 count = std::min(length, bytes.size() - offset);
            std::memcpy(into, bytes.constData() + offset, size_t(count));
            return count;
        },
        bytes.size());
}

const QByteArray kFileType = box("ftyp", "isom" + u32(0) + "isom");

// A movie box with one track whose data reference holds `entries` (their count as written).
QByteArray movieWithReferences(const QByteArray& entries, quint32 count = 1)
{
    const QByteArray dref = box("dref", u32(0) + u32(count) + entries);
    const QByteArray track = box("trak", box("tkhd", QByteArray(84, '\0'))
                                             + box("mdia", box("mdhd", QByteArray(24, '\0'))
                                                               + box("minf", box("dinf", dref) + box("stbl", {}))));
    return box("moov", box("mvhd", QByteArray(100, '\0')) + track);
}

QByteArray entry(const char (&type)[5], quint32 flags, const QByteArray& name = {})
{
    return box(type, u32(flags) + name);
}

// A compressed movie header ("moov{cmov{...}}") holding `movieBox`, as QuickTime writes it.
QByteArray compressed(const QByteArray& movieBox)
{
    return test::movies::compressedMovieBox(movieBox);
}

// A compressed movie header written by hand: "moov{cmov{<contents>}}".
QByteArray compressedHeader(const QByteArray& contents)
{
    return box("moov", box("cmov", contents));
}

// "cmvd" as QuickTime writes it for `movieBox`: its size, then its zlib stream.
QByteArray compressedData(const QByteArray& movieBox)
{
    return box("cmvd", qCompress(movieBox));
}

// A self-contained movie box whose contents inflate to `length` bytes in all.
QByteArray movieBoxOfLength(qint64 length)
{
    const QByteArray movie = movieWithReferences(entry("url ", 1));
    return box("moov", movie.mid(8) + box("free", QByteArray(int(length - movie.size() - 8), '\0')));
}

// A movie data box of `length` bytes written with a 64-bit size.
QByteArray largeMediaData(quint32 length)
{
    return u32(1) + "mdat" + u32(0) + u32(length) + QByteArray(int(length) - 16, '\0');
}

TEST(MovieReferences, MoviesThatTakeMediaFromElsewherePointOutside)
{
    const QByteArray ownSamples = entry("url ", 1);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"reference movie, absolute path", test::movies::referenceMovie("/media/red.mp4")},
        {"reference movie, file URL", test::movies::referenceMovie("file:///media/red.mp4", "qt  ")},
        {"reference movie, http address", test::movies::referenceMovie("http://example.org/red.mp4")},
        {"reference after a track", kFileType + box("moov", movieWithReferences(ownSamples).mid(8) + box("rmra", {}))},
        {"url entry naming another file", kFileType + movieWithReferences(entry("url ", 0, "file:///media/red.mp4"))},
        {"alias entry naming another file", kFileType + movieWithReferences(entry("alis", 0, QByteArray(64, 'a')))},
        {"handler entry", kFileType + movieWithReferences(entry("hndl", 1, "rtsp://example.org/red"))},
        {"resource entry", kFileType + movieWithReferences(entry("rsrc", 1))},
        {"entry too short for its flags", kFileType + movieWithReferences(box("url ", {}))},
        {"second entry elsewhere", kFileType + movieWithReferences(ownSamples + entry("url ", 0, "red.mp4"), 2)},
        {"after a 64-bit media data box", kFileType + largeMediaData(64) + movieWithReferences(entry("url ", 0, "red.mp4"))},
        {"in a second movie box", kFileType + movieWithReferences(ownSamples) + test::movies::referenceMovie("/red.mp4").mid(20)},
        {"movie box running to the end", kFileType + u32(0) + test::movies::referenceMovie("/red.mp4").mid(24)},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_TRUE(pointsOutside(bytes)) << name;
}

// A compressed movie header is inflated and what it holds is checked: a reference in it points
// outside, and so does a header that can't be inflated within the bound or whose shape the
// demuxers read differently (it can't be checked).
TEST(MovieReferences, CompressedHeadersHoldingReferencesOrUncheckablePointOutside)
{
    const QByteArray selfContained = movieWithReferences(entry("url ", 1));
    const QByteArray stream = qCompress(selfContained);
    const QByteArray reference = test::movies::referenceMovie("/red.mp4").mid(20);
    QByteArray damaged = compressedData(selfContained);
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    damaged[damaged.size() / 2 + 1] = char(damaged[damaged.size() / 2 + 1] ^ 0x55);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"compressed reference movie", test::movies::compressedReferenceMovie("/media/red.mp4")},
        {"compressed, url entry naming another file", kFileType + compressed(movieWithReferences(entry("url ", 0, "red.mp4")))},
        {"compressed, alias entry naming another file", kFileType + compressed(movieWithReferences(entry("alis", 0)))},
        // qtdemux walks the inflated bytes to their end, past the size the movie box gives.
        {"compressed, reference after the inflated movie box", kFileType + compressed(selfContained + box("rmra", {}))},
        {"compressed, movie box of size 0 holding a reference", kFileType + compressed(u32(0) + reference.mid(4))},
        {"compressed beside a self-contained track", kFileType + box("moov", selfContained.mid(8) + compressed(reference).mid(8))},
        {"second of two compressed headers", kFileType + compressed(selfContained) + compressed(reference)},
        {"unknown compressor", kFileType + test::movies::compressedMovieBox(selfContained, "lzo ")},
        {"damaged stream", kFileType + compressedHeader(box("dcom", "zlib") + damaged)},
        {"stream cut short", kFileType + compressedHeader(box("dcom", "zlib") + box("cmvd", stream.left(stream.size() - 6)))},
        {"stream with a preset dictionary", kFileType + compressedHeader(box("dcom", "zlib") + box("cmvd", u32(100) + "\x78\xbb" + u32(1)))},
        {"nothing to inflate", kFileType + compressedHeader(box("dcom", "zlib") + box("cmvd", u32(0)))},
        {"over the bound by a byte", kFileType + compressed(movieBoxOfLength(16 * 1024 * 1024 + 1))},
        {"over the bound together", kFileType + compressed(movieBoxOfLength(9 * 1024 * 1024)) + compressed(movieBoxOfLength(9 * 1024 * 1024))},
        {"compressed header inside another", kFileType + compressed(compressed(selfContained))},
        // qtdemux reads whatever box the header inflates to as the movie box: a track holding
        // a reference is followed.
        {"inflates to a track", kFileType + compressed(box("trak", box("rmra", {})))},
        {"inflates to less than a box", kFileType + compressed("moov")},
        {"inflated movie box with a 64-bit size", kFileType + compressed(u32(1) + selfContained.mid(4))},
        {"inflated movie box longer than its bytes", kFileType + compressed(u32(quint32(selfContained.size() + 1)) + selfContained.mid(4))},
        // ffmpeg reads "cmvd" 12 bytes into the box whatever "dcom"'s size; qtdemux by size.
        {"longer compressor box", kFileType + compressedHeader(box("dcom", "zlib" + u32(0)) + compressedData(selfContained))},
        {"data box first", kFileType + compressedHeader(compressedData(selfContained) + box("dcom", "zlib"))},
        {"data box not to the end", kFileType + compressedHeader(box("dcom", "zlib") + compressedData(selfContained) + box("free", {}))},
        {"no data box", kFileType + compressedHeader(box("dcom", "zlib"))},
        {"data box too short for its size", kFileType + compressedHeader(box("dcom", "zlib") + box("cmvd", "ab"))},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_TRUE(pointsOutside(bytes)) << name;
}

TEST(MovieReferences, SelfContainedMoviesAndOtherFilesDont)
{
    const QByteArray reference = test::movies::referenceMovie("/red.mp4");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"url entry, self-contained", kFileType + movieWithReferences(entry("url ", 1))},
        {"alias entry, self-contained", kFileType + movieWithReferences(entry("alis", 1))},
        {"urn entry, self-contained", kFileType + movieWithReferences(entry("urn ", 1, "urn:x\0"))},
        {"no entries", kFileType + movieWithReferences({}, 0)},
        {"movie box after media data", kFileType + box("mdat", QByteArray(500, 'x')) + movieWithReferences(entry("url ", 1))},
        {"reference box outside the movie box", kFileType + box("rmra", {}) + movieWithReferences(entry("url ", 1))},
        {"empty file", {}},
        {"not boxes", QByteArray("ID3\x04\0\0\0\0\0\0", 10) + QByteArray(300, '\xff')},
        // Past a size that can't be, demuxers read no further, and neither does the walk.
        {"reference past a broken top-level box", kFileType + u32(4) + "free" + reference},
        {"reference past a broken child", kFileType + box("moov", u32(3) + "free" + reference.mid(28))},
        {"compressed self-contained movie", kFileType + compressed(movieWithReferences(entry("url ", 1)))},
        {"compressed, no tracks", kFileType + compressed(box("moov", box("mvhd", QByteArray(100, '\0'))))},
        // The size declared is never trusted; what the stream gives is read.
        {"compressed, declared size too large", kFileType + test::movies::compressedMovieBox(movieWithReferences(entry("url ", 1)), "zlib", 1u << 31)},
        {"compressed, declared size too small", kFileType + test::movies::compressedMovieBox(movieWithReferences(entry("url ", 1)), "zlib", 8)},
        {"compressed, padding after the stream", kFileType + compressedHeader(box("dcom", "zlib") + box("cmvd", qCompress(movieWithReferences(entry("url ", 1))) + QByteArray(40, '\0')))},
        {"compressed, movie box of size 0", kFileType + compressed(u32(0) + movieWithReferences(entry("url ", 1)).mid(4))},
        {"compressed, exactly the bound", kFileType + compressed(movieBoxOfLength(16 * 1024 * 1024))},
        {"compressed before media data", kFileType + compressed(movieWithReferences(entry("url ", 1))) + box("free", QByteArray(20, '\0')) + box("mdat", QByteArray(500, 'x'))},
        {"compressed reference past a broken top-level box", kFileType + u32(4) + "free" + test::movies::compressedReferenceMovie("/red.mp4")},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE(pointsOutside(bytes)) << name;
}

// Movies as ffmpeg writes them, in every layout its muxers have: each is read as itself, and
// the same movie box with its tracks' samples sent elsewhere is not; and the same again with
// the movie box compressed, as QuickTime could write each.
TEST(MovieReferences, RealMoviesAreReadableTheirLinkedCopiesAreNot)
{
    test::TempDir dir;
    const QStringList layouts[] = {
        {"plain.mp4"},
        {"-movflags", "+faststart", "faststart.mp4"},
        {"-movflags", "frag_keyframe+empty_moov", "fragmented.mp4"},
        {"quicktime.mov"},
        {"phone.3gp"},
    };
    // One run of ffmpeg writes them all, and a sound-only m4a.
    QStringList arguments{"-f", "lavfi", "-i", "testsrc=size=128x96:rate=10:duration=1", "-f", "lavfi", "-i", "sine=duration=1"};
    QStringList movies;
    for (const QStringList& layout : layouts) {
        arguments << QStringList{"-map", "0", "-map", "1", "-c:v", "mpeg4", "-c:a", "aac"} << layout.mid(0, layout.size() - 1)
                  << dir.file(layout.last());
        movies << dir.file(layout.last());
    }
    arguments << QStringList{"-map", "1", "-c:a", "aac"} << dir.file(QStringLiteral("sound.m4a"));
    movies << dir.file(QStringLiteral("sound.m4a"));
    ASSERT_TRUE(test::makeMedia(arguments));
    for (const QString& path : movies) {
        const QByteArray movie = test::readFile(path);
        const QByteArray linked = test::movies::linkedMovie(movie, "/elsewhere.mp4");
        const QString compressed = dir.write(QStringLiteral("compressed-") + QFileInfo(path).fileName(),
                                             test::movies::compressedMovie(movie));
        for (const QString& readable : {path, compressed}) {
            const local_input::CheckedFile file(readable);
            EXPECT_TRUE(file.isReadable()) << readable.toStdString() << ": " << file.refusal().toStdString();
            EXPECT_FALSE(file.uri().isEmpty());
        }
        EXPECT_TRUE(pointsOutside(linked)) << path.toStdString();
        EXPECT_TRUE(pointsOutside(test::movies::compressedMovie(linked))) << path.toStdString();
    }
}

// A self-contained movie whose header is compressed plays to its end, gives its frames and
// its facts, as qtdemux reads it; the same with its samples elsewhere is refused.
TEST(MovieReferences, ACompressedSelfContainedMoviePlaysAndGivesFrames)
{
    test::TempDir dir;
    const QString source = dir.file(QStringLiteral("source.mov"));
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc=size=128x96:rate=10:duration=2", "-f", "lavfi", "-i",
                                 "sine=duration=2", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", source}));
    const QByteArray movie = test::readFile(source);
    const QString path = dir.write(QStringLiteral("Compressed.mov"), test::movies::compressedMovie(movie));
    ASSERT_NE(test::readFile(path).indexOf("cmov"), -1);

    GstPlayer player(GstPlayer::Options{.silentAudio = true});
    QSignalSpy ended(&player, &Player::endOfItem);
    QSignalSpy failed(&player, &Player::failed);
    player.setSource(path);
    player.play();
    ASSERT_TRUE(test::waitFor([&] { return !ended.isEmpty() || !failed.isEmpty(); }));
    ASSERT_TRUE(failed.isEmpty()) << failed.first().at(0).toString().toStdString();
    ASSERT_TRUE(player.duration().has_value());
    EXPECT_NEAR(*player.duration(), 2.0, 0.1);
    EXPECT_NEAR(player.currentTime(), *player.duration(), 0.15);
    EXPECT_EQ(player.naturalSize(), QSize(128, 96));

    FrameGrabber grabber;
    QString error;
    ASSERT_TRUE(grabber.open(path, &error)) << error.toStdString();
    EXPECT_EQ(grabber.frameAt(1.0).size(), QSize(128, 96));
    EXPECT_EQ(videoDecodes(path), std::optional<bool>(true));
    const MediaFacts facts = MediaFacts::discover(path);
    EXPECT_NEAR(facts.durationSeconds, 2.0, 0.1);

    const QString linked = dir.write(QStringLiteral("Linked.mov"),
                                     test::movies::compressedMovie(test::movies::linkedMovie(movie, QFile::encodeName(source))));
    FrameGrabber refused;
    EXPECT_FALSE(refused.open(linked, &error));
    EXPECT_EQ(error.toStdString(), local_input::kReferenceRefused);
}

TEST(MovieReferences, ACheckedFileRefusesAMovieElsewhereInPlainWords)
{
    test::TempDir dir;
    const local_input::CheckedFile reference(dir.write("Trailer.mov", test::movies::referenceMovie("/red.mp4", "qt  ")));
    EXPECT_FALSE(reference.isReadable());
    EXPECT_EQ(reference.refusal(), QString::fromUtf8(local_input::kReferenceRefused));
    const local_input::CheckedFile missing(dir.file("Gone.mp4"));
    EXPECT_FALSE(missing.isReadable());
    EXPECT_EQ(missing.refusal(), QStringLiteral("The file doesn't exist."));
}

} // namespace
} // namespace varnel::media
