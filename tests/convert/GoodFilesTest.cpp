// Real-world-shaped good files through every road that reads its output back: a tag write, a
// decode, a conversion, a lossless trim to the end, a split and a join. Each shape makes a
// container's own length a guess or lets it cover what the output doesn't carry (an ADTS or
// VBR MP3 estimate, a subtitle or chapter track past the media, a start offset, sound shorter
// or longer than the picture, very short parts). Every road must succeed, its output as long
// as the source's real sound and picture; a tag write only where the format keeps tags (ADTS
// keeps none: the write is refused and the file stays as it was).
#include "convert/ConvertModel.h"
#include "mediatools/FFmpegDecoder.h"
#include "mediatools/TagEditor.h"
#include "mediatools/TagReader.h"

#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <limits>

using namespace varnel;
using Kind = ConvertJob::State::Kind;

namespace {

constexpr double kSlackSeconds = 0.5;

// The span of `path`'s sound packets, or of its sound and picture (not cover art) packets.
double mediaSeconds(const QString& path, bool soundOnly)
{
    QProcess ffprobe;
    QStringList arguments{"-v", "error"};
    if (soundOnly)
        arguments << "-select_streams" << "a";
    else
        arguments << "-select_streams" << "V"; // V: pictures other than cover art
    arguments << "-show_entries" << "packet=pts_time,duration_time" << "-of" << "csv=p=0" << path;
    double first = std::numeric_limits<double>::infinity();
    double last = -first;
    const auto read = [&](const QStringList& list) {
        ffprobe.start(QStringLiteral("ffprobe"), list);
        ffprobe.waitForFinished(60000);
        for (const QByteArray& line : ffprobe.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.split(',');
            bool ok = false;
            const double start = fields.value(0).toDouble(&ok);
            if (!ok)
                continue;
            first = std::min(first, start);
            last = std::max(last, start + fields.value(1).toDouble());
        }
    };
    read(arguments);
    if (!soundOnly) {
        arguments[3] = QStringLiteral("a");
        read(arguments);
    }
    return last > first ? last - first : 0;
}

// The container's own figure, as the planners read it.
double containerSeconds(const QString& path)
{
    const std::optional<TrackMetadata> read = TagReader::readBlocking(path);
    return read ? read->durationSeconds : 0;
}

struct Shape {
    const char* name;
    const char* file;
    QStringList arguments; // the ffmpeg arguments that make it, before its path
    bool video;            // its picture is part of what the roads keep
    bool keepsTags = true; // its format keeps a title
};

const QString kTone = QStringLiteral("sine=frequency=440:duration=%1");
const QString kQuietTone = QStringLiteral("aevalsrc='if(lt(t,%2),0,sin(440*2*PI*t))':d=%1");
const QString kLoudStart = QStringLiteral("aevalsrc='if(lt(t,%2),random(0)*2-1,0.3*sin(440*2*PI*t))':d=%1");
const QString kPicture = QStringLiteral("testsrc=size=160x120:rate=25:duration=%1");

QStringList tone(double seconds)
{
    return {"-f", "lavfi", "-i", kTone.arg(seconds)};
}

QStringList picture(double seconds)
{
    return {"-f", "lavfi", "-i", kPicture.arg(seconds)};
}

const QStringList kH264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25"};

// The chapters (to 20 s) and subtitles (to 30 s) that run past the media, written into `folder`.
void writeSideFiles(const QString& folder)
{
    QFile chapters(folder + QStringLiteral("/chapters.txt"));
    if (chapters.open(QIODevice::WriteOnly))
        chapters.write(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=3000\ntitle=One\n"
                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=3000\nEND=20000\ntitle=Two\n");
    QFile subtitles(folder + QStringLiteral("/late.srt"));
    if (subtitles.open(QIODevice::WriteOnly))
        subtitles.write("1\n00:00:01,000 --> 00:00:02,000\nearly\n\n2\n00:00:25,000 --> 00:00:30,000\nlate\n");
}

std::vector<Shape> shapes(const QString& folder)
{
    const QString chapters = folder + QStringLiteral("/chapters.txt");
    const QString subtitles = folder + QStringLiteral("/late.srt");
    return {
        {"AdtsAacCbr", "tone.aac", tone(8) + QStringList{"-c:a", "aac", "-b:a", "128k"}, false, false},
        {"VbrMp3WithXing", "xing.mp3", QStringList{"-f", "lavfi", "-i", kQuietTone.arg(12).arg(4), "-c:a", "libmp3lame", "-q:a", "2"}, false},
        {"VbrMp3WithoutXingQuietStart", "noxing.mp3",
         QStringList{"-f", "lavfi", "-i", kQuietTone.arg(12).arg(5), "-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"},
         false},
        // Its first frames are loud and costly, so a length guessed from them is half the real one.
        {"VbrMp3WithoutXingLoudStart", "loud start.mp3",
         QStringList{"-f", "lavfi", "-i", kLoudStart.arg(12).arg(2), "-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"},
         false},
        {"SoundShorterThanPicture", "short sound.mp4",
         picture(4) + tone(2) + kH264 + QStringList{"-c:a", "aac"}, true},
        {"SoundLongerThanPicture", "long sound.mp4",
         picture(2) + tone(4) + kH264 + QStringList{"-c:a", "aac"}, true},
        {"ChapterTrackPastTheMedia", "chapters.mp4",
         picture(3) + tone(3) + QStringList{"-i", chapters, "-map", "0", "-map", "1", "-map_chapters", "2"} + kH264
             + QStringList{"-c:a", "aac"},
         true},
        {"SubtitlePastTheMedia", "subtitles.mkv",
         picture(3) + tone(3) + QStringList{"-i", subtitles, "-map", "0", "-map", "1", "-map", "2"} + kH264
             + QStringList{"-c:a", "aac", "-c:s", "srt"},
         true},
        {"StartOffset", "offset.mp4",
         picture(3) + tone(3) + kH264 + QStringList{"-c:a", "aac", "-output_ts_offset", "10"}, true},
        {"VeryShortPart", "short.mp3", tone(0.3) + QStringList{"-c:a", "libmp3lame", "-b:a", "128k"}, false},
        // Each part's packets carry the encoder's delay and padding, a tenth of its length.
        {"HalfSecondMp3", "half.mp3", tone(0.5) + QStringList{"-c:a", "libmp3lame", "-b:a", "128k"}, false},
    };
}

class GoodFilesTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        // Only this test's shape is made: CTest runs each shape in a process of its own.
        writeSideFiles(shapeFolder.path());
        made = test::makeMedia(QStringList{"-y"} + shape().arguments + QStringList{shapeFolder.file(shape().file)});
        auto services = ConvertModel::Services::real();
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        services.provideFFmpeg = [ffmpeg](ConvertModel::Services::ToolDone done) { done(ffmpeg, {}); };
        services.joinFolder = [this](QString*) { return work.file("Olvex Varnel Join"); };
        model = std::make_unique<ConvertModel>(services);
    }

    Shape shape() const { return shapes(shapeFolder.path()).at(size_t(GetParam())); }

    QString copy(const QString& as) const
    {
        const QString target = work.file(as);
        QFile::copy(shapeFolder.file(QString::fromLatin1(shape().file)), target);
        return target;
    }

    // Runs what `enqueue` queues and returns the jobs' outputs once all are done.
    QStringList throughQueue(const std::function<void()>& enqueue)
    {
        enqueue();
        const bool settled = test::waitFor([&] {
            return !model->jobs().isEmpty() && !model->isRunning() && model->probingOperations() == 0
                && std::none_of(model->jobs().begin(), model->jobs().end(), [](const ConvertJob& j) {
                       return j.state.is(Kind::Waiting) || j.state.is(Kind::Running);
                   });
        });
        EXPECT_TRUE(settled);
        QStringList outputs;
        for (const ConvertJob& job : model->jobs()) {
            EXPECT_TRUE(job.state.is(Kind::Done)) << job.label.toStdString() << ": " << job.state.text.toStdString();
            outputs.append(job.output);
        }
        model->clearFinished();
        return outputs;
    }

    test::TempDir shapeFolder;
    bool made = false;
    test::TempDir work;
    std::unique_ptr<ConvertModel> model;
};

TEST_P(GoodFilesTest, EveryRoadSucceedsWithTheWholeLength)
{
    ASSERT_TRUE(made) << "couldn't make " << shape().file;
    const QString source = copy(QString::fromLatin1(shape().file));
    const double media = mediaSeconds(source, !shape().video);
    const double sound = mediaSeconds(source, true);
    ASSERT_GT(media, 0.2);
    const auto expectLength = [](const QString& road, double seconds, double expected) {
        EXPECT_NEAR(seconds, expected, kSlackSeconds) << road.toStdString();
    };

    // The tag write keeps the file whole in its place. It works on a copy: ffmpeg's rewrite of
    // an MP3 adds the Xing header the other roads must do without.
    const QString retitled = copy(QStringLiteral("retitled ") + QString::fromLatin1(shape().file));
    const QByteArray beforeTags = test::readFile(retitled);
    std::optional<std::optional<TagEditor::TagError>> tagged;
    TagEditor::TagChanges changes;
    changes.title = QStringLiteral("Retitled");
    TagEditor::write(retitled, changes, [&](const std::optional<TagEditor::TagError>& error) { tagged = error; });
    ASSERT_TRUE(test::waitFor([&] { return tagged.has_value(); }));
    if (shape().keepsTags) {
        EXPECT_FALSE(tagged->has_value()) << (*tagged)->description().toStdString();
    } else {
        ASSERT_TRUE(tagged->has_value()) << "a write its format can't keep was reported as done";
        EXPECT_EQ((*tagged)->description(), QStringLiteral("Couldn't write tags: This file's format can't keep the title tag."));
        EXPECT_EQ(test::readFile(retitled), beforeTags);
    }
    expectLength(QStringLiteral("tag write"), mediaSeconds(retitled, !shape().video), media);

    // The decode holds the source's sound, however long its picture.
    std::optional<FFmpegDecoder::DecodeError> decodeError;
    std::optional<QString> decoded;
    bool decodeDone = false;
    FFmpegDecoder::decode(source, [&](const std::optional<QString>& path, const std::optional<FFmpegDecoder::DecodeError>& error) {
        decoded = path;
        decodeError = error;
        decodeDone = true;
    });
    ASSERT_TRUE(test::waitFor([&] { return decodeDone; }));
    ASSERT_TRUE(decoded) << (decodeError ? decodeError->description().toStdString() : "");
    expectLength(QStringLiteral("decode"), mediaSeconds(*decoded, true), sound);
    QFile::remove(*decoded);

    // A sound conversion holds the sound alone.
    const QStringList converted = throughQueue([&] { model->convertAudio({source}, AudioConvertFormat::M4a); });
    ASSERT_EQ(converted.size(), 1);
    expectLength(QStringLiteral("conversion"), mediaSeconds(converted.first(), true), sound);

    // The editor plans on the probe's length: the whole sound and picture, however wrong the
    // container's own figure.
    std::optional<std::optional<EditSource>> probed;
    model->probeSource(source, [&](const std::optional<EditSource>& read) { probed = read; });
    ASSERT_TRUE(test::waitFor([&] { return probed.has_value(); }));
    ASSERT_TRUE(probed->has_value());
    const double planned = (*probed)->duration;
    EXPECT_GE(planned, media - kSlackSeconds) << "the container says " << containerSeconds(source) << " s";

    // A trim from 0 to the file's end as planned.
    const QStringList trimmed = throughQueue([&] { model->trim(source, true, 0, planned); });
    ASSERT_EQ(trimmed.size(), 1);
    expectLength(QStringLiteral("trim to the end"), mediaSeconds(trimmed.first(), !shape().video), media);

    // A lossless split at the middle; together the parts hold the whole (a lossless part may
    // start at an earlier key frame).
    const QStringList parts = throughQueue([&] { model->splitClip(source, {planned / 2}, false); });
    double split = 0;
    for (const QString& part : parts)
        split += mediaSeconds(part, !shape().video);
    EXPECT_GE(split, media - kSlackSeconds);

    // A join of the file with a copy of itself.
    const QString again = copy(QStringLiteral("again ") + QString::fromLatin1(shape().file));
    const QStringList joined = throughQueue([&] { model->join({source, again}, true); });
    ASSERT_EQ(joined.size(), 1);
    // The second part starts where the first really ends: no gap, no overlap.
    EXPECT_NEAR(mediaSeconds(joined.first(), !shape().video), 2 * media, 2 * kSlackSeconds);

    // Sound alone is joined as sound, as the editor joins it: into an M4A, re-encoded when
    // the parts' codec doesn't go into one. A decoded part drops its encoder's padding.
    if (!shape().video) {
        const QStringList joinedSound = throughQueue([&] { model->join({source, again}, false); });
        ASSERT_EQ(joinedSound.size(), 1);
        EXPECT_NEAR(mediaSeconds(joinedSound.first(), true), 2 * sound, 2 * kSlackSeconds);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, GoodFilesTest, ::testing::Range(0, int(shapes(QString()).size())),
                         [](const auto& info) {
                             static const std::vector<Shape> all = shapes(QString());
                             return std::string(all.at(size_t(info.param)).name);
                         });

} // namespace

namespace {

// ffmpeg repeats the input's and output's paths and every tag value in its listing, a path's
// line breaks as they are: a phrase of its own error lines there is the user's text, never a
// failure.
class WordsInNamesTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(WordsInNamesTest, NeitherTheNameNorATagFailsARun)
{
    test::TempDir work;
    const QString song = work.file(QString::fromUtf8(GetParam().first));
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "libvorbis", "-metadata",
                                 QStringLiteral("title=%1").arg(QString::fromUtf8(GetParam().second)), song}));

    std::optional<std::optional<TagEditor::TagError>> tagged;
    TagEditor::TagChanges changes;
    changes.artist = QString::fromUtf8(GetParam().second);
    TagEditor::write(song, changes, [&](const std::optional<TagEditor::TagError>& error) { tagged = error; });
    ASSERT_TRUE(test::waitFor([&] { return tagged.has_value(); }));
    EXPECT_FALSE(tagged->has_value()) << (*tagged)->description().toStdString();

    std::optional<QString> decoded;
    std::optional<FFmpegDecoder::DecodeError> decodeError;
    bool decodeDone = false;
    FFmpegDecoder::decode(song, [&](const std::optional<QString>& path, const std::optional<FFmpegDecoder::DecodeError>& error) {
        decoded = path;
        decodeError = error;
        decodeDone = true;
    });
    ASSERT_TRUE(test::waitFor([&] { return decodeDone; }));
    EXPECT_TRUE(decoded) << (decodeError ? decodeError->description().toStdString() : "");
    if (decoded)
        QFile::remove(*decoded);

    auto services = ConvertModel::Services::real();
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    services.provideFFmpeg = [ffmpeg](ConvertModel::Services::ToolDone done) { done(ffmpeg, {}); };
    ConvertModel model(services);
    model.convertAudio({song}, AudioConvertFormat::Flac);
    ASSERT_TRUE(test::waitFor([&] {
        return !model.jobs().isEmpty() && !model.isRunning() && model.probingOperations() == 0
            && std::none_of(model.jobs().begin(), model.jobs().end(), [](const ConvertJob& j) {
                   return j.state.is(Kind::Waiting) || j.state.is(Kind::Running);
               });
    }));
    EXPECT_TRUE(model.jobs().first().state.is(Kind::Done)) << model.jobs().first().state.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Phrases, WordsInNamesTest,
                         ::testing::Values(std::pair{"Error closing file.ogg", "No space left on device"},
                                           std::pair{"No space left on device.ogg", "Error closing file"},
                                           std::pair{"av_interleaved_write_frame().ogg", "Error writing trailer of x: y"},
                                           // ffmpeg's listing breaks at the name's line break: the
                                           // rest stands unindented on a line of its own.
                                           std::pair{"song\nError closing file.ogg", "Tone"},
                                           std::pair{"song\nav_interleaved_write_frame(): No space left on device.ogg",
                                                     "a\nError writing trailer of x: y"}));

} // namespace
