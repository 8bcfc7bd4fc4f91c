// Which movies take their media from outside themselves: the box walk over crafted movies,
// and the checked file over real ones, which must all stay readable.
#include "platform/media/LocalMediaInput.h"
#include "platform/media/MovieReferences.h"

#include "MovieFixtures.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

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
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE(pointsOutside(bytes)) << name;
}

// Movies as ffmpeg writes them, in every layout its muxers have: each is read as itself, and
// the same movie box with its tracks' samples sent elsewhere is not.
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
        const local_input::CheckedFile file(path);
        EXPECT_TRUE(file.isReadable()) << path.toStdString() << ": " << file.refusal().toStdString();
        EXPECT_FALSE(file.uri().isEmpty());
        EXPECT_TRUE(pointsOutside(test::movies::linkedMovie(test::readFile(path), "/elsewhere.mp4"))) << path.toStdString();
    }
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
