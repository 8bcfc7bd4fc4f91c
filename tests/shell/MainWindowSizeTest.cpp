// The main window on laptop-sized screens: the probe program shows it on an offscreen screen of
// the size each case gives, first as the application opens it and then brought back by the
// keeper after it grew past the screen while away.

#include "shell/MainWindowSize.h"
#include "support/TempDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRect>

#include <gtest/gtest.h>

namespace varnel {
namespace {

struct ProbedWindow {
    QRect frame;
    QSize content;
};

// What the probe printed: the screen's usable area and the window after each step.
struct Probe {
    QRect available;
    QMap<QString, ProbedWindow> windows;
};

Probe runProbe(const test::TempDir& dir, const QSize& screen)
{
    const QString config = dir.file(QStringLiteral("screen.json"));
    QJsonObject geometry{{"name", "laptop"}, {"x", 0}, {"y", 0}, {"width", screen.width()}, {"height", screen.height()},
                         {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}};
    QFile file(config);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{geometry}}}).toJson());
    file.close();

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(VARNEL_MAIN_WINDOW_PROBE), {});
    EXPECT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();

    Probe result;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 5 && words[0] == "available")
            result.available = QRect(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt());
        else if (words.size() == 7)
            result.windows.insert(QString::fromLatin1(words[0]),
                                  {QRect(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt()),
                                   QSize(words[5].toInt(), words[6].toInt())});
    }
    return result;
}

TEST(MainWindowSize, TheWindowFitsTheScreenFirstAndWhenBroughtBackButNeverBelowTheMinimum)
{
    const QSize screens[] = {
        {1366, 768}, // the most common laptop: too short for the first size
        {1280, 720},
        {1920, 1080}, // room enough: the first size as it is
        {900, 600},   // smaller than the pages' minimum: the minimum
    };
    test::TempDir dir;
    for (const QSize& screen : screens) {
        SCOPED_TRACE(testing::Message() << screen.width() << " x " << screen.height());
        const Probe probe = runProbe(dir, screen);
        ASSERT_EQ(probe.available, QRect(QPoint(), screen));
        ASSERT_EQ(probe.windows.size(), 2);
        for (const QString& step : {QStringLiteral("first"), QStringLiteral("restored")}) {
            SCOPED_TRACE(step.toStdString());
            const ProbedWindow window = probe.windows.value(step);
            const QSize frame = window.frame.size() - window.content;
            // The restored window was made larger than the screen while it was hidden.
            const QSize wanted = step == QLatin1String("first") ? MainWindowSize::kFirstSize : screen;
            EXPECT_EQ(window.content, wanted.boundedTo(screen - frame).expandedTo(MainWindowSize::kMinimumSize));
            if (screen.width() >= MainWindowSize::kMinimumSize.width() + frame.width()
                && screen.height() >= MainWindowSize::kMinimumSize.height() + frame.height()) {
                EXPECT_TRUE(probe.available.contains(window.frame))
                    << window.frame.x() << "," << window.frame.y() << " " << window.frame.width() << " x "
                    << window.frame.height();
            }
        }
    }
}

} // namespace
} // namespace varnel
