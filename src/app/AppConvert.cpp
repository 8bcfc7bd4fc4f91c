#include "app/AppConvert.h"

#include "convert/ConvertModel.h"
#include "convert/PartialOutputs.h"
#include "mediatools/PartFiles.h"
#include "platform/UnjoinedPool.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <chrono>

namespace varnel {
namespace {

// How long the start waits for the sweep of what ended runs left before it goes on: the files
// may lie on a disk that stopped answering, and then the sweep ends in the background.
constexpr std::chrono::milliseconds kSweepWait{std::chrono::seconds(3)};

} // namespace

void wireConvertQueue()
{
    PartialOutputs& journal = PartialOutputs::shared();
    unjoined_pool::Pool* sweeper = unjoined_pool::make(QStringLiteral("partial-output-sweep"), 1);
    sweeper->start([&journal] { journal.sweep(); });
    sweeper->waitForDone(int(kSweepWait.count()));
    unjoined_pool::abandon(sweeper);
    // The decode cache's and the prepared copies' part files are listed with the conversions'.
    PartFiles::setJournal({[&journal](const QString& path) { journal.note(path); },
                           [&journal](const QString& path) { journal.forget(path); }});
    ConvertModel& queue = ConvertModel::shared();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &queue, [&queue] { queue.stopForQuit(); });
}

} // namespace varnel
