// Where the filmstrip's frame source decodes: off Qt's global pool, whose end the application's
// destructor waits for, so a grab under way never holds up a quit.
#include "editor/EditorFrameSource.h"

#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnel;

TEST(EditorFrameSourceTest, AGrabThatHangsHoldsNoneOfTheGlobalPool)
{
    // Opening a FIFO for reading blocks until a writer comes: a file that hangs the grabber.
    test::TempDir dir;
    const QByteArray fifo = dir.file("clip.mp4").toLocal8Bit();
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    auto source = EditorFrameSource::grabber();
    bool answered = false;
    source->open(QString::fromLocal8Bit(fifo), [&answered](std::optional<double>) { answered = true; });

    // A writer can open without waiting once the grabber sits in its open.
    int writer = -1;
    ASSERT_TRUE(test::waitFor([&] {
        writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        return writer >= 0;
    }));
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);

    // The grab is left behind, as closing the editor leaves it; it ends with the process.
    source.reset();
    ::close(writer);
    EXPECT_FALSE(answered);
}
