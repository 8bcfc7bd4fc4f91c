// A file whose read doesn't return (a disk that stopped answering): the player's end never
// waits for it.
#include "platform/audio/AudioFile.h"
#include "platform/audio/Graph.h"
#include "platform/audio/NullOutput.h"

#include "support/TestTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

using namespace varnel;

namespace {

// Reads nothing until `answer` is set, as a read on a stopped disk.
class HeldFile : public audio::AudioFile {
public:
    explicit HeldFile(std::shared_future<void> answer)
        : AudioFile(QStringLiteral("/held.wav"), audio::AudioFormat{44100.0, 2}, 44100 * 60)
        , m_answer(std::move(answer))
    {
    }
    bool seekToFrame(std::int64_t) override { return true; }
    std::int64_t readFrames(float*, std::int64_t) override
    {
        ++reads;
        m_answer.wait();
        ++answered;
        return 0;
    }
    std::atomic<int> reads = 0;
    std::atomic<int> answered = 0;

private:
    std::shared_future<void> m_answer;
};

} // namespace

TEST(StalledRead, TheGraphsEndLeavesADecodeThreadHeldInARead)
{
    std::promise<void> answer;
    auto file = std::make_shared<HeldFile>(answer.get_future().share());
    auto graph = std::make_unique<audio::Graph>(std::make_unique<audio::NullOutput>(audio::NullOutput::Mode::Manual));
    bool completed = false;
    graph->player(0).scheduleSegment(file, 0, file->lengthFrames(), [&completed] { completed = true; });
    ASSERT_TRUE(test::waitFor([&] { return file->reads > 0; }));

    // A hang guard far above the graph's own bound of about a second.
    EXPECT_TRUE(test::endsWithin([&graph] { graph.reset(); }, 30000));

    // Once the read answers, the thread left behind ends without touching what went.
    answer.set_value();
    ASSERT_TRUE(test::waitFor([&] { return file->answered > 0; }));
    EXPECT_TRUE(test::waitFor([&] { return file.use_count() == 1; })) << "the left thread still holds the file";
    EXPECT_FALSE(completed);
}
