/*
 * Runs the editor, or its secure file picker, without showing it on screen, and saves pictures of
 * it, plus a JSON playback report for the editor. Each step schedules the next through a timer,
 * signal or future, so the event loop keeps running while the interface settles. An editor run
 * waits for the preview, checks playing and seeking, then poses and photographs the modes in turn;
 * a picker run reads the files' tags before building the dialog. Three process-wide values tie the
 * steps together: the held window, the started flag and the write-failure flag, which decides the
 * exit status.
 */
#include "editor/EditorSnapshotRun.h"

#include "convert/ConvertModel.h"
#include "editor/EditorModel.h"
#include "editor/EditorPage.h"
#include "editor/EditorSecurePicker.h"
#include "editor/EditorLaunchSwitches.h"
#include "editor/EditorSelfCheckOutput.h"
#include "library/Track.h"
#include "library/TrackMetadata.h"
#include "mediatools/TagReader.h"
#include "platform/NumberText.h"
#include "platform/ReportJson.h"
#include "sharedui/OlvexTheme.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace varnel {

namespace {

constexpr int kEditorWidth = 1320;
constexpr int kEditorHeight = 1000;
constexpr int kPickerWidth = 520;
constexpr int kPickerHeight = 620;
// With a look every 1000 ms, the wait for a preview ends after about three minutes at the latest.
constexpr int kPreviewLooks = 180;
constexpr int kPreviewLookMs = 1000;
constexpr int kAfterReadyMs = 3000;
constexpr int kPlayMs = 3000;
// How long a preview asked to play may take before its position first moves.
constexpr int kPlayStartLimitMs = 20000;
constexpr int kSeekSettleMs = 2000;
constexpr int kPoseSettleMs = 1500;
constexpr int kPickerSettleMs = 2000;

// The one snapshot window of the process; set by the first run of either kind.
QPointer<QWidget>& snapshotWindow()
{
    // The QPointer turns null when the window is destroyed, so a late step finds no window instead
    // of a dangling pointer.
    static QPointer<QWidget> window;
    return window;
}

// Whether a snapshot run of either kind has started in this process; none starts twice.
bool& runStarted()
{
    static bool started = false;
    return started;
}

// Whether any report or picture of this run failed to be written: the exit status says so.
bool& anyWriteFailed()
{
    static bool failed = false;
    return failed;
}

// A top-level window of `width` × `height` that is laid out and painted but never shown on a
// screen; it replaces any window held before and lives until the application quits.
void holdInSnapshotWindow(QWidget* window, int width, int height)
{
    window->setWindowFlag(Qt::FramelessWindowHint);
    // Must be set before show() below, which still gives the window its layout and lets it be
    // grabbed.
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->setFixedSize(width, height);
    delete snapshotWindow().data();
    // The window is also the context of the connection below. Deleting it earlier drops that
    // connection, so it can't be deleted a second time at quit.
    snapshotWindow() = window;
    // Gone before the application's own objects, while the event loop's objects still exist.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, window, [window] { delete window; });
    window->show();
}

void writePicture(const QString& folder, const QString& name)
{
    QWidget* window = snapshotWindow();
    if (!window)
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QString path = QDir(folder).filePath(name);
    // The PNG is encoded in memory first, so a picture that can't be drawn leaves no file behind.
    // Any failure only sets the flag, and the run goes on to the remaining pictures.
    if (!window->grab().toImage().save(&buffer, "PNG")) {
        std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("Couldn't draw %1.").arg(path)));
        anyWriteFailed() = true;
        return;
    }
    if (!writeSelfCheckFile(path, bytes))
        anyWriteFailed() = true;
}

void finishRun()
{
    // One failed write among many is enough for exit status 1, even when later ones succeed.
    quitSelfCheck(anyWriteFailed() ? 1 : 0);
}

// Seeks the preview exactly to `seconds`, with its clock there first.
void seekPreview(EditorPreview& preview, double seconds)
{
    preview.setElapsed(seconds);
    preview.player().seek(std::max(seconds, 0.0));
}

// Calls `next` after `milliseconds`, unless `context` is gone by then.
void after(QObject* context, int milliseconds, std::function<void()> next)
{
    QTimer::singleShot(milliseconds, context, std::move(next));
}

// Looks at the preview once a second until it is ready, at most kPreviewLooks times.
void waitForPreview(EditorPreview& preview, int looksLeft, std::function<void()> next)
{
    // Running out of looks isn't an error: the run continues, and the phase in the report shows
    // what state the preview was in.
    if (preview.phase().kind == EditorPreviewPhase::Kind::ready || looksLeft <= 0) {
        next();
        return;
    }
    after(&preview, kPreviewLookMs, [&preview, looksLeft, next = std::move(next)] {
        waitForPreview(preview, looksLeft - 1, next);
    });
}

// Photographs the mode at `index`, then calls itself for the next one from a timer. Each call
// returns to the event loop first, which lets the new mode be laid out and painted and keeps the
// stack from growing.
void photographModes(const QString& folder, EditorPreview& preview, EditorModel& model, std::size_t index)
{
    if (index >= EditorModes::kAll.size()) {
        finishRun();
        return;
    }
    const EditorMode mode = EditorModes::kAll.at(index);
    model.setMode(mode);
    poseEditor(mode, model, preview);
    after(&model, kPoseSettleMs, [folder, &preview, &model, mode, index] {
        writePicture(folder, snapshotPictureName(mode));
        photographModes(folder, preview, model, index + 1);
    });
}

QList<Track> sampleTracks(const QStringList& files, const QList<double>& durations)
{
    QList<Track> tracks;
    for (qsizetype i = 0; i < files.size(); ++i) {
        Track track;
        track.id = files.at(i);
        track.title = QFileInfo(files.at(i)).completeBaseName();
        track.artist = QStringLiteral("Unknown Artist");
        track.album = QStringLiteral("Unknown Album");
        // value() gives 0 for a position beyond the list, so a short list of durations is
        // harmless.
        track.durationSeconds = durations.value(i);
        track.addedAt = QDateTime::currentDateTimeUtc();
        tracks.append(track);
    }
    return tracks;
}

void showSecurePicker(const QString& folder, const QStringList& files, const QList<double>& durations)
{
    // The first file's folder plays the vault, which gives the picker its browse button and lets
    // files in that folder be labelled as vault files. Without files there is no vault.
    const std::optional<QString> vault =
        files.isEmpty() ? std::nullopt : std::optional(QFileInfo(files.first()).absolutePath());
    auto* picker = new EditorSecurePicker(sampleTracks(files, durations), vault, [](const QStringList&) {});
    // The dialog fills its own background with the theme's surface colour, so the picture doesn't
    // depend on the default window colour.
    QPalette palette = picker->palette();
    palette.setColor(QPalette::Window, olvex::OlvexTheme::surface(picker));
    picker->setPalette(palette);
    picker->setAutoFillBackground(true);
    holdInSnapshotWindow(picker, kPickerWidth, kPickerHeight);
    QDir().mkpath(folder);
    after(picker, kPickerSettleMs, [folder] {
        writePicture(folder, QStringLiteral("7-Secure-files.png"));
        finishRun();
    });
}

// Reads the tags of files[index…] one after another, then shows the picker.
void readSampleTags(const QString& folder, const QStringList& files, QList<double> durations)
{
    // The number of durations read so far is also the index of the next file: with one duration of
    // three, files.at(1) is next. An empty list goes straight to the picker.
    if (durations.size() == files.size()) {
        showSecurePicker(folder, files, durations);
        return;
    }
    // The application object as context brings the continuation to its thread, where the picker's
    // widgets must be made.
    TagReader::read(files.at(durations.size()))
        .then(QCoreApplication::instance(),
              [folder, files, durations](const std::optional<TrackMetadata>& tags) mutable {
                  // Unreadable tags still append a value. Without it the list wouldn't grow, and
                  // the same file would be read again without end.
                  durations.append(tags ? tags->durationSeconds : 0.0);
                  readSampleTags(folder, files, std::move(durations));
              });
}

} // namespace

// Puts the editor into a repeatable state for its picture, using fractions of the current file's
// length. For 100 seconds, the preview stands at 40; Trim selects 20 to 70 and stands at 20; Split
// cuts at 30 and 65 and stands at 30. The preview thus rests on the start of the trim or on the
// first cut.
void poseEditor(EditorMode mode, EditorModel& model, EditorPreview& preview)
{
    const double d = model.currentInfo().duration;
    double t = 0.4 * d;
    if (mode == EditorMode::Trim) {
        model.setTrim(EditorModel::TrimRange{0.2 * d, 0.7 * d});
        t = 0.2 * d;
    } else if (mode == EditorMode::Split) {
        // Cuts already in the model are removed first, so the picture shows just the two added
        // below.
        while (!model.cuts().isEmpty())
            model.removeSplit(0);
        model.addSplit(0.3 * d);
        model.addSplit(0.65 * d);
        t = 0.3 * d;
    }
    seekPreview(preview, t);
}

QString snapshotPictureName(EditorMode mode)
{
    // Pictures are numbered from 1 in the order of kAll, so they sort by name in that order and a
    // reordering of kAll renames them.
    const auto position = std::find(EditorModes::kAll.begin(), EditorModes::kAll.end(), mode) - EditorModes::kAll.begin();
    return QStringLiteral("%1-%2.png").arg(position + 1).arg(EditorModes::rawValue(mode));
}

QString previewPhaseText(const EditorPreviewPhase& phase)
{
    switch (phase.kind) {
    case EditorPreviewPhase::Kind::empty:
        return QStringLiteral("empty");
    case EditorPreviewPhase::Kind::ready:
        return QStringLiteral("ready");
    case EditorPreviewPhase::Kind::preparing: {
        QString progress = machineNumber(phase.progress);
        // A progress text without a decimal point gets one: "1" is written as "1.0".
        if (!progress.contains(u'.'))
            progress += QStringLiteral(".0");
        return QStringLiteral("preparing(") + progress + u')';
    }
    case EditorPreviewPhase::Kind::unavailable:
        return QStringLiteral("unavailable(\"") + phase.message + QStringLiteral("\")");
    }
    return {};
}

namespace {

// Calls `next` with the position at which the preview really began to play: the first one past
// `from` it publishes. A busy machine may take a while to start a player, and that time is no
// playing time. A preview that doesn't move within kPlayStartLimitMs is measured from then.
void whenPlaying(EditorPreview& preview, double from, std::function<void(double start)> next)
{
    // The position signal and the time limit can both call `begin`. The shared flag lets only the
    // first through, so `next` runs once.
    auto begun = std::make_shared<bool>(false);
    // The handle is shared because the callback that disconnects it has to exist before connect()
    // returns it.
    auto moving = std::make_shared<QMetaObject::Connection>();
    const auto begin = [&preview, begun, moving, next = std::move(next)] {
        if (*begun)
            return;
        *begun = true;
        QObject::disconnect(*moving);
        next(preview.elapsed());
    };
    *moving = QObject::connect(&preview, &EditorPreview::elapsedChanged, &preview, [begin, from](double seconds) {
        // Strictly greater: a repeat of the starting position doesn't count as movement. From 5.0,
        // an update to 5.0 is ignored and one to 5.2 starts the measurement.
        if (seconds > from)
            begin();
    });
    after(&preview, kPlayStartLimitMs, begin);
}

} // namespace

// Tests the player in two steps and writes the result as JSON. It switches the player to the
// opposite state, records how far the position moves in three seconds, then pauses, seeks to 80%
// of the file and records where the player stands two seconds later. `done` receives whether the
// report was written; the measured values themselves aren't judged here.
void runPreviewCheck(EditorModel& model, EditorPreview& preview, const QString& reportPath,
                     std::function<void(bool written)> done)
{
    const auto measure = [&model, &preview, reportPath, done = std::move(done)](double t0) {
        after(&preview, kPlayMs, [&model, &preview, reportPath, t0, done] {
            const double played = preview.elapsed() - t0;
            // Paused before the seek, so that playback doesn't carry the position past the target
            // while it settles.
            preview.player().pause();
            // For a 200 second file the target is 160, and the report lists it beside the position
            // actually reached.
            const double target = 0.8 * model.currentInfo().duration;
            seekPreview(preview, target);
            after(&preview, kSeekSettleMs, [&model, &preview, reportPath, played, target, done] {
                // The player answers 0 when it holds no item.
                const double landed = preview.player().currentTime();
                const std::optional<QString> current = model.current();
                const std::optional<QString>& media = preview.media();
                const QJsonObject report{{"file", current ? QFileInfo(*current).fileName() : QString()},
                                         {"media", media ? QFileInfo(*media).fileName() : QString()},
                                         {"phase", previewPhaseText(preview.phase())},
                                         {"playedSeconds", played},
                                         {"seekTarget", target},
                                         {"seekLanded", landed}};
                done(writeSelfCheckFile(reportPath, reportJson(report)));
            });
        });
    };
    // A stopped player is started, and playedSeconds should come near 3. One already playing is
    // paused instead and measured at once, so a value near 0 shows that the pause held.
    if (preview.player().rate() == 0) {
        preview.player().play();
        whenPlaying(preview, preview.elapsed(), measure);
    } else {
        preview.player().pause();
        measure(preview.elapsed());
    }
}

void runEditorSnapshots(const QString& folder, EditorPreview& preview, EditorModel& model)
{
    // The folder is made here because writeSelfCheckFile refuses to write into one that doesn't
    // exist.
    QDir().mkpath(folder);
    waitForPreview(preview, kPreviewLooks, [folder, &preview, &model] {
        after(&preview, kAfterReadyMs, [folder, &preview, &model] {
            runPreviewCheck(model, preview, QDir(folder).filePath(QStringLiteral("preview-check.json")),
                            [folder, &preview, &model](bool written) {
                                // A failed report is remembered for the exit status but doesn't
                                // keep the pictures from being taken.
                                if (!written)
                                    anyWriteFailed() = true;
                                photographModes(folder, preview, model, 0);
                            });
        });
    });
}

void runSecurePickerSnapshot(const QString& folder)
{
    const std::optional<QStringList> files = editorFixtureFiles(QCoreApplication::arguments(), QDir::currentPath());
    if (!files)
        return;
    // Set only once the fixture files are known, so a call that finds none doesn't use up the
    // process's single run.
    runStarted() = true;
    readSampleTags(folder, *files, {});
}

void startEditorSnapshotsIfRequested()
{
    const std::optional<QString> folder = editorSnapshotDirectory();
    // Without a requested folder nothing happens, and a repeated call can't start a second run
    // over the same window.
    if (!folder || runStarted())
        return;
    const QStringList arguments = QCoreApplication::arguments();
    // The picker switch is tested first and wins: the editor page isn't built in that run.
    if (arguments.contains(QStringLiteral("-editor-snapshot-secure"))) {
        runSecurePickerSnapshot(*folder);
        return;
    }
    const std::optional<QStringList> files = editorFixtureFiles(arguments, QDir::currentPath());
    if (!files)
        return;
    runStarted() = true;
    auto* page = new EditorPage(ConvertModel::shared());
    // The page gets its fixed size and is shown before the files are added, so they load into a
    // window that is already laid out. From here on it is the holder that deletes the page.
    holdInSnapshotWindow(page, kEditorWidth, kEditorHeight);
    page->model().addURLs(*files);
    runEditorSnapshots(*folder, page->preview(), page->model());
}

} // namespace varnel
