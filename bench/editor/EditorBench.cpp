// The editor's filmstrip and timeline:
// - one filmstrip run (12 frames) over a generated 2-hour clip (160 × 90, 2 fps, a key frame
//   every 2 s), against 12 ffmpeg runs grabbing one scaled frame each at the same times;
// - 2,000 paints of the Split-mode timeline (12 frames, playhead, 20 split points) into a
//   1180 × 70 image, against 2,000 passes drawing the same 12 frames already scaled.
#include "editor/EditorFilmstrip.h"
#include "editor/EditorModel.h"
#include "editor/EditorPreview.h"
#include "editor/EditorTimeline.h"
#include "platform/media/TestPlayer.h"
#include "support/BenchLine.h"

#include <QApplication>
#include <QPainter>
#include <QProcess>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace varnel;

namespace {

constexpr double kClipSeconds = 7200;
constexpr int kFrames = 12;
constexpr int kPaints = 2000;
const QSize kPaintSize(1180, 70);

bool makeLongClip(const QString& path)
{
    // At 2 fps a group of 4 frames is 2 s. The equal -g and -keyint_min together with
    // -sc_threshold 0 keep that spacing even, since scene cuts then add no key frames of their
    // own.
    return QProcess::execute(QStringLiteral("ffmpeg"),
                             {"-y", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                              QStringLiteral("testsrc2=size=160x90:rate=2:duration=%1").arg(kClipSeconds), "-c:v",
                              "libx264", "-preset", "ultrafast", "-g", "4", "-keyint_min", "4", "-sc_threshold", "0",
                              "-pix_fmt", "yuv420p", path})
        == 0;
}

// The middle of each of 12 equal spans: 7200 / 12 = 600 s per span, so index 0 gives 300 s and
// index 11 gives 6900 s, never the very end of the clip.
double sampleTime(int index)
{
    return (index + 0.5) * kClipSeconds / kFrames;
}

void filmstripBench(const QString& folder)
{
    const QString clip = folder + QStringLiteral("/long.mp4");
    if (!makeLongClip(clip)) {
        std::fprintf(stderr, "couldn't make the 2-hour clip\n");
        return;
    }
    bool complete = true;
    const double ours = bench::bestSeconds([&] {
        // A new strip for each run, so no run starts with the frames of the last one; making and
        // destroying it is part of the time.
        EditorFilmstrip strip;
        QEventLoop loop;
        // The first change signal ends the wait, so a run counts as complete only if all 12 frames
        // are there by then.
        QObject::connect(&strip, &EditorFilmstrip::changed, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit); // a stuck run ends the wait
        strip.load(clip, true, kFrames);
        loop.exec();
        // One short run leaves this false for good, whatever the later runs give.
        complete = strip.frames().size() == kFrames && complete;
    });
    if (!complete)
        std::fprintf(stderr, "the filmstrip didn't publish %d frames\n", kFrames);
    const double anchor = bench::bestSeconds([&] {
        for (int i = 0; i < kFrames; ++i) {
            // With -ss before -i ffmpeg seeks in the input instead of decoding from the start. The
            // -2 keeps the aspect with an even height: 160 × 90 becomes 220 × 124, the size
            // StillFrames hands out.
            QProcess::execute(QStringLiteral("ffmpeg"),
                              {"-y", "-nostdin", "-loglevel", "error", "-ss", QString::number(sampleTime(i)), "-i", clip,
                               "-frames:v", "1", "-vf", "scale=220:-2", folder + QStringLiteral("/frame.png")});
        }
    });
    bench::report(QStringLiteral("editor-filmstrip-2h"), ours, anchor, QStringLiteral("s"));
}

// A frame source answering at once with the same picture at every time.
class StillFrames final : public EditorFrameSource {
public:
    void open(const QString&, DurationDone done) override { done(60.0); }
    void frameAt(double seconds, double, FrameDone done) override
    {
        // Only the hue changes with the time: 15 s gives 0.25. QColor takes hues from 0 to 1, so
        // times must stay within the 60 s that open() reports.
        QImage frame(220, 124, QImage::Format_ARGB32_Premultiplied);
        frame.fill(QColor::fromHsvF(seconds / 60, 0.6, 0.8));
        done(frame);
    }
};

void paintBench()
{
    EditorModel::Services services;
    // These services call back before they return, so the model has its answers without an event
    // loop. The 60 s here must match StillFrames::open().
    services.fileSize = [](const QString&, auto done) { done(std::int64_t(1 << 20)); };
    services.mediaFacts = [](const QString&, EditorModel::Services::FactsDone done) { done(60, PictureSize{1280, 720}); };
    services.tagDuration = [](const QString&, EditorModel::Services::DurationDone done) { done(std::nullopt); };
    services.probeSource = [](const QString&, EditorModel::Services::SourceDone done) { done(std::nullopt); };
    // Key frames and folder listings are never answered.
    services.readKeyframes = [](const QString&, EditorModel::Services::KeyframesDone) {};
    services.listFolders = [](const QStringList&, EditorModel::Services::FilesDone) {};
    EditorModel model(std::move(services));
    EditorPreview::Services previewServices = EditorPreview::Services::system();
    previewServices.makePlayer = [] { return std::make_unique<media::TestPlayer>(); };
    EditorPreview preview(std::move(previewServices));
    EditorFilmstrip::Services stripServices = EditorFilmstrip::Services::system();
    stripServices.openSource = [] { return std::make_unique<StillFrames>(); };
    EditorFilmstrip strip(std::move(stripServices));

    const QString file = QStringLiteral("/clips/bench.mp4");
    model.addFiles({file});
    model.setMode(EditorMode::Split);
    // Splits from 2.8 s to 56 s, all inside the 60 s clip.
    for (int i = 1; i <= 20; ++i)
        model.addSplit(i * 2.8);
    EditorTimeline timeline(model, preview, strip, EditorTimeline::Sizes{});
    strip.load(file, true, kFrames);
    preview.setElapsed(31.4);
    // Looked up by object name, so renaming the area in EditorTimeline means changing this text
    // too.
    auto* area = timeline.findChild<QWidget*>(QStringLiteral("editor-timeline-area"));
    area->resize(kPaintSize);

    QImage target(kPaintSize, QImage::Format_ARGB32_Premultiplied);
    const double ours = bench::bestSeconds([&] {
        for (int i = 0; i < kPaints; ++i)
            area->render(&target, QPoint(), QRegion(), QWidget::RenderFlags()); // the area alone, no backdrop
    });

    // The 12 frames scaled once to their cells, then only drawn.
    const double cellWidth = (kPaintSize.width() - 24 - (kFrames - 1)) / double(kFrames);
    // A cell is (1180 - 24 - 11) / 12 = 95.4 wide: 12 px of margin at each side and 1 px between
    // cells. A 220 × 124 frame scales to about 95 × 54 and keeps its top 46 rows.
    QList<QImage> cells;
    for (const QImage& frame : strip.frames())
        cells << frame.scaled(QSize(int(cellWidth), 46), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                     .copy(0, 0, int(cellWidth), 46);
    const double anchor = bench::bestSeconds([&] {
        for (int i = 0; i < kPaints; ++i) {
            QPainter painter(&target);
            for (qsizetype c = 0; c < cells.size(); ++c)
                painter.drawImage(QPointF(12 + double(c) * (cellWidth + 1), 20), cells[c]);
        }
    });
    bench::report(QStringLiteral("editor-timeline-paint"), ours, anchor, QStringLiteral("s"));
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin while being constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    paintBench();
    filmstripBench(dir.path());
    return 0;
}
