#include "app/AppConvert.h"

#include "convert/ConvertModel.h"
#include "convert/PartialOutputs.h"

#include <QCoreApplication>

namespace varnel {

void wireConvertQueue()
{
    PartialOutputs::shared().sweep();
    ConvertModel& queue = ConvertModel::shared();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &queue, [&queue] { queue.stopForQuit(); });
}

} // namespace varnel
