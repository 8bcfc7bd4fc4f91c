// Where the filmstrip's frame source decodes: off Qt's global pool, whose end the application's
// destructor waits for, so a grab under way never holds up a quit.
#include "editor/EditorFrameSource.h"

#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <optional>

using namespace varnel;

TEST(EditorFrameSourceTest, AGrabHoldsNoneOfTheGlobalPool)
{
    // The grabber refuses a FIFO or a device at once, so a real clip keeps a grab under way for
    // a while; the global pool is looked at all along.
    test::TempDir dir;
    const QString clip = dir.file("clip.mp4");
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=2", "-c:v", "mpeg4", clip}));

    auto source = EditorFrameSource::grabber();
    std::optional<double> length;
    bool answered = false;
    source->open(clip, [&](std::optional<double> seconds) {
        length = seconds;
        answered = true;
    });
    ASSERT_TRUE(test::waitFor([&] {
        EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
        return answered;
    }));
    EXPECT_TRUE(length.has_value());
}
