// Subtitle files crafted to be costly, each within the read limit: whatever they hold, the
// cue line draws a few lines inside the picture, and the file is read while the window runs.
#include "SessionFixture.h"

#include "video/SubtitleCue.h"
#include "video/SubtitleFile.h"
#include "video/VideoSubtitleLine.h"

#include "support/TestTools.h"

#include <QFontMetrics>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>

namespace varnel {
namespace {

// Keeps every thread of the global pool busy until destroyed, so work queued there waits.
class GlobalPoolHold {
public:
    GlobalPoolHold()
        : m_gate(std::make_shared<QSemaphore>())
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        m_threads = pool->maxThreadCount();
        auto running = std::make_shared<QSemaphore>();
        for (int i = 0; i < m_threads; ++i) {
            pool->start([running, gate = m_gate] {
                running->release();
                gate->acquire();
            });
        }
        running->acquire(m_threads);
    }
    ~GlobalPoolHold() { m_gate->release(m_threads); }
    GlobalPoolHold(const GlobalPoolHold&) = delete;
    GlobalPoolHold& operator=(const GlobalPoolHold&) = delete;

private:
    std::shared_ptr<QSemaphore> m_gate;
    int m_threads = 0;
};

// One cue shown for the first hour.
QByteArray oneCue(const QByteArray& text)
{
    return "1\n00:00:00,000 --> 01:00:00,000\n" + text + '\n';
}

QByteArray shortWords(int count)
{
    QByteArray words;
    words.reserve(qsizetype(count) * 6);
    for (int i = 0; i < count; ++i)
        words += i ? " abcde" : "abcde";
    return words;
}

// 43,878 cues of 95 or 96 bytes (4.19 MB), all shown in the first second.
QByteArray manyCuesAtOnce()
{
    QByteArray file;
    file.reserve(4'200'000);
    for (int i = 1; i <= 43'878; ++i) {
        file += QByteArray::number(i).rightJustified(6, '0') + "\n00:00:00,000 --> 00:00:01,000\n";
        file += QByteArray("words ").repeated(9) + (i % 2 ? "ok." : "ok") + "\n\n";
    }
    return file;
}

struct HostileFileCase {
    const char* name;
    std::function<QByteArray()> srt;
};

class HostileSubtitleFiles : public test::SessionFixture, public testing::WithParamInterface<HostileFileCase> {};

TEST_P(HostileSubtitleFiles, DrawAFewLinesInsideThePictureAndLoadWhileTheWindowRuns)
{
    const QByteArray srt = GetParam().srt();
    ASSERT_LE(srt.size(), subtitle_file::kMaxBytes);
    dir.write(QStringLiteral("Clip.srt"), srt);
    {
        // The file is read and parsed on the pool: while the pool is held, the main thread
        // runs its events and has no cues yet.
        GlobalPoolHold hold;
        session->load(track(QStringLiteral("Clip.mp4")), std::nullopt);
        bool answered = false;
        QTimer::singleShot(0, [&answered] { answered = true; });
        ASSERT_TRUE(test::waitFor([&] { return answered; }));
        EXPECT_TRUE(session->cues().isEmpty());
    }
    ASSERT_TRUE(test::waitFor([&] { return !session->cues().isEmpty(); }));
    for (const SubtitleCue& cue : session->cues().cues())
        ASSERT_LE(cue.text.size(), SubtitleCue::kMaxTextLength);
    player()->advance(0.25);
    ASSERT_TRUE(session->currentCueText());
    EXPECT_LE(session->currentCueText()->size(), SubtitleCue::kMaxTextLength);

    QWidget picture;
    picture.resize(640, 360);
    picture.show(); // so a resize reaches the line at once
    auto* cue = new VideoSubtitleLine(*session, &picture);
    ASSERT_TRUE(cue->isVisibleTo(&picture));
    ASSERT_TRUE(picture.rect().contains(cue->geometry())) << "the line reaches outside the picture";
    ASSERT_FALSE(cue->lines().isEmpty());
    EXPECT_LE(cue->lines().size(), VideoSubtitleLine::kMaxLines);
    EXPECT_TRUE(cue->lines().last().endsWith(QChar(0x2026))) << "the cut text ends without \"…\"";
    const QFontMetrics metrics(cue->font());
    for (const QString& line : cue->lines())
        EXPECT_LE(metrics.horizontalAdvance(line), cue->width() - 2 * VideoSubtitleLine::kSidePadding) << line.toStdString();
    EXPECT_EQ(picture.grab().size(), picture.size());

    // A picture lower than the lines: fewer lines, still inside.
    picture.resize(160, 90);
    ASSERT_TRUE(cue->isVisibleTo(&picture));
    EXPECT_TRUE(picture.rect().contains(cue->geometry()));
    EXPECT_EQ(cue->lines().size(), 1);
    EXPECT_EQ(picture.grab().size(), picture.size());
}

const HostileFileCase kHostileFileCases[] = {
    {"OneWordOf20000Characters", [] { return oneCue(QByteArray(20'000, 'a')); }},
    {"EightyThousandShortWords", [] { return oneCue(shortWords(80'000)); }},
    {"OneWordOf4000000Characters", [] { return oneCue(QByteArray(4'000'000, 'a')); }},
    {"ManyCuesAtOnce", manyCuesAtOnce},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostileSubtitleFiles, testing::ValuesIn(kHostileFileCases),
                         [](const testing::TestParamInfo<HostileFileCase>& info) { return info.param.name; });

} // namespace
} // namespace varnel
