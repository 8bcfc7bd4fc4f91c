/*
 * Measures what the equaliser in the player's audio path does to real sound. Sine files are played
 * unsynced through a GstPlayer that captures its output to a WAV, and the level of a run with
 * gains is compared in decibels with that of a run whose gains are all zero. The flat run is the
 * baseline rather than the source file, so whatever else the path does to the level cancels out.
 * The player gets a pointer to the TestFeed, which therefore has to outlive it.
 */
#include "platform/audio/AudioFile.h"
#include "platform/audio/Equalizer.h"
#include "platform/media/GstPlayer.h"

#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace varnel::media {
namespace {

constexpr double kRate = 44100;
constexpr std::array<double, 10> kCentres{32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

// Settings a test changes between runs; each change is a new version.
class TestFeed final : public EqualizerFeed {
public:
    void set(std::array<double, 10> gains, double globalGainDb)
    {
        std::lock_guard guard(m_lock);
        m_settings.frequenciesHz = kCentres;
        m_settings.gainsDb = gains;
        m_settings.globalGainDb = globalGainDb;
        ++m_version;
    }
    // The reader keeps its own `seen`, so one feed can serve several players in turn. A reader
    // starting at 0 gets nothing before the first set(), when the version is 0 too, and gets the
    // settings once it is 1.
    bool takeIfChanged(quint64& seen, EqualizerSettings& settings) const override
    {
        std::lock_guard guard(m_lock);
        if (seen == m_version)
            return false;
        seen = m_version;
        settings = m_settings;
        return true;
    }

private:
    mutable std::mutex m_lock;
    EqualizerSettings m_settings;
    quint64 m_version = 0;
};

// Level of the left channel over a half-open window cut off at the end of the sound: 0.3 to 1.2 s
// is frames 13230 to 52919. An empty window gives 0.
double rms(const std::vector<float>& stereo, double fromSeconds, double toSeconds)
{
    double sum = 0;
    size_t count = 0;
    for (auto frame = size_t(fromSeconds * kRate); frame < size_t(toSeconds * kRate) && 2 * frame < stereo.size(); ++frame) {
        sum += double(stereo[2 * frame]) * stereo[2 * frame];
        ++count;
    }
    return count ? std::sqrt(sum / double(count)) : 0;
}

double decibels(double ratio)
{
    return 20 * std::log10(ratio);
}

class EqualizerTap : public testing::Test {
protected:
    QString sine(double frequency)
    {
        const QString path = dir.file(QStringLiteral("sine-%1.wav").arg(frequency));
        EXPECT_TRUE(test::makeMedia({"-f", "lavfi", "-i", QStringLiteral("sine=frequency=%1:duration=1.5").arg(frequency),
                                     "-ar", "44100", "-ac", "2", path}));
        return path;
    }

    // The sound of `source` after the player's tap, as stereo frames.
    std::vector<float> throughPlayer(const QString& source, const EqualizerFeed& feed)
    {
        // The counter gives each run its own file, as a test makes several captures in one folder.
        const QString capture = dir.file(QStringLiteral("capture-%1.wav").arg(++m_captures));
        {
            // The player is destroyed at the end of this block, before the capture is opened for
            // reading.
            GstPlayer::Options options;
            options.equalizer = &feed;
            options.audioCapturePath = capture;
            options.unsynced = true;
            GstPlayer player(options);
            QSignalSpy ended(&player, &Player::endOfItem);
            player.setSource(source);
            player.play();
            EXPECT_TRUE(test::waitFor([&] { return !ended.isEmpty(); }));
        }
        auto file = audio::AudioFile::open(capture);
        EXPECT_TRUE(file);
        if (!file)
            return {};
        std::vector<float> frames(size_t(file->lengthFrames()) * 2);
        // Cut to the frames really read, so that a short read leaves no trailing zeros to lower
        // the RMS.
        frames.resize(size_t(file->readFrames(frames.data(), file->lengthFrames())) * 2);
        return frames;
    }

    // The gain the player's own equaliser gives the same sound, in dB.
    static double referenceGain(std::vector<float> frames, int band, double gainDb)
    {
        audio::Equalizer equalizer(kRate);
        for (int i = 0; i < 10; ++i)
            equalizer.setBand(i, float(kCentres[size_t(i)]), 1.0f, i == band ? float(gainDb) : 0.0f, false);
        // process() works in place, so the input is kept aside for the ratio.
        const std::vector<float> before = frames;
        equalizer.process(frames.data(), int(frames.size() / 2));
        return decibels(rms(frames, 0.3, 1.2) / rms(before, 0.3, 1.2));
    }

    test::TempDir dir;
    int m_captures = 0;
};

TEST_F(EqualizerTap, MatchesTheMusicEqualizerAtAndBetweenCentres)
{
    // 1000 Hz is the centre of band 5; 1414.2 Hz is half an octave up, midway to band 6 at 2000
    // Hz.
    for (double frequency : {1000.0, 1414.2}) {
        const QString source = sine(frequency);
        TestFeed flatFeed;
        flatFeed.set({}, 0);
        const std::vector<float> flat = throughPlayer(source, flatFeed);
        TestFeed boosted;
        std::array<double, 10> gains{};
        gains[5] = 6;
        boosted.set(gains, 0);
        const std::vector<float> equalised = throughPlayer(source, boosted);
        ASSERT_FALSE(flat.empty());
        const double measured = decibels(rms(equalised, 0.3, 1.2) / rms(flat, 0.3, 1.2));
        EXPECT_NEAR(measured, referenceGain(flat, 5, 6), 0.5) << frequency;
    }
}

TEST_F(EqualizerTap, BoostsByTheGlobalGainAndEqualisesEachPlayerFromItsFirstBuffer)
{
    const QString source = sine(440);
    TestFeed flatFeed;
    flatFeed.set({}, 0);
    const std::vector<float> flat = throughPlayer(source, flatFeed);

    TestFeed feed;
    // 20 * log10(1.5) is 3.52 dB, the value expected below.
    feed.set({}, decibels(1.5));
    const std::vector<float> first = throughPlayer(source, feed);
    EXPECT_NEAR(decibels(rms(first, 0.3, 1.2) / rms(flat, 0.3, 1.2)), 3.52, 0.1);
    // A second player over the same, unchanged settings is boosted from its start too.
    const std::vector<float> second = throughPlayer(source, feed);
    // A boost that set in late would pull down the level of these first 0.1 s.
    EXPECT_NEAR(decibels(rms(second, 0.0, 0.1) / rms(flat, 0.0, 0.1)), 3.52, 0.1);
}

} // namespace
} // namespace varnel::media
