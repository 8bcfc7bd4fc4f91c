// Video playback against bare GStreamer on a 20 s 1080p30 H.264 clip:
// - frames per second reaching the frame slot with the clock off, against playbin into
//   unsynced fakesinks;
// - frames a 1280 × 720 VideoSurface paints per second in real-time playback, against the
//   clip's 30;
// - CPU time per second of that playback, against playbin into synced fakesinks;
// - queueing 2,000 videos to prepare, against as many realpath() calls (PrepareQueueBench).
#include "PrepareQueueBench.h"
#include "library/Track.h"
#include "platform/media/GstPlayer.h"
#include "support/BenchLine.h"
#include "video/VideoSession.h"
#include "video/VideoSurface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>

using namespace varnel;

namespace {

// Must agree with the durations and the rate=30 written out in makeClip(): 20 s at 30 frames a
// second is 600 frames.
constexpr double kClipSeconds = 20;
constexpr double kClipFrames = kClipSeconds * 30;

// User plus system time. RUSAGE_SELF covers all threads of this process; RUSAGE_CHILDREN counts
// only children that have ended and been waited for.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool makeClip(const QString& path)
{
    // Blocks until ffmpeg ends. A missing or crashed ffmpeg gives a negative result, so comparing
    // with 0 catches that as well.
    return QProcess::execute(QStringLiteral("ffmpeg"),
                             {"-y", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                              "testsrc2=size=1920x1080:rate=30:duration=20", "-f", "lavfi", "-i", "sine=duration=20",
                              "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", path})
        == 0;
}

// Seconds and CPU seconds of gst-launch playing the clip into fakesinks.
std::pair<double, double> bareRun(const QString& clip, bool synced)
{
    const QString sync = synced ? QStringLiteral("true") : QStringLiteral("false");
    // The children's total already holds ffmpeg's encoding and earlier runs, so only the
    // difference belongs to this one. It is complete because execute() waits for gst-launch to
    // end.
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    QProcess::execute(QStringLiteral("gst-launch-1.0"),
                      {"-q", "playbin", "uri=" + QUrl::fromLocalFile(clip).toString(),
                       "video-sink=fakesink sync=" + sync, "audio-sink=fakesink sync=" + sync});
    return {clock.elapsed() / 1000.0, cpuSeconds(RUSAGE_CHILDREN) - cpuBefore};
}

// Runs an event loop, so signals and painting go on while waiting. The condition is checked every
// 20 ms, so a return can come about that much late.
void waitUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(20);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        // The inner scope deletes the queued files before any video is measured.
        QTemporaryDir queueDir;
        if (!bench::reportPrepareQueueAppend(queueDir.path())) {
            std::fprintf(stderr, "couldn't make the files to queue\n");
            return 1;
        }
    }
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    if (!makeClip(clip)) {
        std::fprintf(stderr, "couldn't make the 1080p clip\n");
        return 1;
    }

    // Decode: the frame slot with the clock off.
    double oursFps = 0;
    // The better of two runs, each with a fresh player, just as the bare side below takes the
    // better of two.
    for (int run = 0; run < 2; ++run) {
        media::GstPlayer::Options options;
        options.silentAudio = true;
        options.unsynced = true;
        media::GstPlayer player(options);
        bool ended = false;
        QObject::connect(&player, &media::Player::endOfItem, [&] { ended = true; });
        QElapsedTimer clock;
        clock.start();
        player.setSource(clip);
        player.play();
        waitUntil([&] { return ended; });
        // The slot's serial serves as the frame count: 480 in 2 s gives 240 fps.
        oursFps = std::max(oursFps, double(player.frames().serial()) / (clock.elapsed() / 1000.0));
    }
    // Here the count is the clip's known length, so 600 frames in 2.5 s give 240 fps.
    const double bareFps = std::max(kClipFrames / bareRun(clip, false).first, kClipFrames / bareRun(clip, false).first);
    bench::report("video_decode_1080p", oursFps, bareFps, "fps", bench::Better::Higher);

    // Paint and CPU: real-time playback into a 1280 × 720 surface.
    VideoSession::Services services;
    // Unlike the decode runs, this player isn't asked to be unsynced, so playback keeps to the
    // clock.
    services.makePlayer = [] {
        media::GstPlayer::Options options;
        options.silentAudio = true;
        return std::make_unique<media::GstPlayer>(options);
    };
    VideoSession session(std::move(services));
    VideoSurface surface(session, VideoSurfaceRole::Main);
    surface.resize(1280, 720);
    surface.show();
    bool ended = false;
    Track track;
    track.id = clip;
    track.title = QStringLiteral("clip");
    // Taken once the surface is shown, so setting up the window isn't counted.
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer clock;
    clock.start();
    session.load(track, std::nullopt);
    QObject::connect(session.player(), &media::Player::endOfItem, [&] { ended = true; });
    waitUntil([&] { return ended; });
    const double seconds = clock.elapsed() / 1000.0;
    // 3 s of CPU time over 20 s gives 15. Several busy threads can push it past 100.
    const double cpuPercent = 100 * (cpuSeconds(RUSAGE_SELF) - cpuBefore) / seconds;
    bench::report("video_paint_1080p", double(surface.paintedFrames()) / seconds, 30.0, "fps", bench::Better::Higher);

    // Synced sinks hold the bare run to real time too; dividing by its own duration makes the two
    // percentages comparable.
    const auto [bareSeconds, bareCpu] = bareRun(clip, true);
    bench::report("video_cpu_1080p", cpuPercent, 100 * bareCpu / bareSeconds, "%cpu", bench::Better::Lower);
    return 0;
}
