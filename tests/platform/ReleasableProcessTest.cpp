#include "platform/ReleasableProcess.h"

#include "support/TestTools.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace varnel;

namespace {

// A process that still holds its /proc entry: alive, or a zombie nobody collected.
bool listed(qint64 pid)
{
    return QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

struct LetGo {
    const char* name;
    std::function<void(std::unique_ptr<ReleasableProcess>&)> letGo;
};

} // namespace

// A child let go is killed and, once it ends, collected: no zombie stays behind for the rest of
// the run, whichever way it was let go.
TEST(ReleasableProcessTest, AChildLetGoLeavesNoZombie)
{
    const LetGo cases[] = {
        {"released", [](std::unique_ptr<ReleasableProcess>& process) { process->release(); }},
        {"destroyed", [](std::unique_ptr<ReleasableProcess>& process) { process.reset(); }},
    };
    for (const LetGo& row : cases) {
        SCOPED_TRACE(row.name);
        auto process = std::make_unique<ReleasableProcess>();
        process->start(QStringLiteral("sleep"), {QStringLiteral("300")});
        ASSERT_TRUE(process->waitForStarted(60000));
        const qint64 pid = process->processId();
        ASSERT_GT(pid, 0);
        row.letGo(process);
        if (process) {
            EXPECT_EQ(process->state(), QProcess::NotRunning);
        }
        EXPECT_TRUE(test::waitFor([pid] { return !listed(pid); }, 60000)) << "pid " << pid << " stays listed";
    }
}
