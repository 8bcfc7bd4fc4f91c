/*
 * Drives the editor's model through its public calls and checks the file list, selection, split
 * points, trim range and measured facts it keeps. Most tests give it services from a fake that
 * answers inside the call or queues the callback, so a test can remove a file, clear the list or
 * destroy the model before the answer comes. Two tests use the system services on real folders,
 * one of them on a disk that has stopped answering. The secure mode tests announce a close through
 * the shared state object, which reaches the model without a direct call.
 */
#include "editor/EditorModel.h"

#include "library/SecureModeState.h"
#include "support/StoppedDiskWatchdog.h"
#include "support/StoppedMount.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

using namespace varnel;

namespace {

// Services whose answers wait until the test hands them out, so late and out-of-order
// results can be staged.
struct FakeServices {
    // A path missing here is answered with 0 bytes, so tests set a size just where they check it.
    QHash<QString, std::int64_t> sizes;
    // Length in seconds and picture size. A missing path answers with length 0 and an empty size,
    // which the model takes as unknown and looks further.
    QHash<QString, std::pair<double, PictureSize>> facts;
    QHash<QString, double> tags;
    QHash<QString, EditSource> probes;
    // Held callbacks in the order they were asked for. A test takes one out and calls it with an
    // answer of its own choosing.
    QList<std::pair<QString, EditorModel::Services::SourceDone>> pendingProbes;
    QList<std::pair<QString, EditorModel::Services::KeyframesDone>> pendingKeyframes;
    QList<std::pair<QStringList, EditorModel::Services::FilesDone>> pendingListings;
    QList<std::pair<QString, EditorModel::Services::FactsDone>> pendingFacts;
    // Logs the paths asked for, answered or not, so a test can tell that a read was not repeated.
    // tagReads does the same for the tags.
    QStringList keyframeReads;
    QStringList tagReads;
    // While false, the answer comes before the service call returns, so facts are in place as soon
    // as addFiles is back.
    bool holdProbes = false;
    bool holdFacts = false;

    // The callbacks point back at this object, so it must stay where it is and outlive the model's
    // calls. The tests declare it before the model for that reason.
    EditorModel::Services services()
    {
        EditorModel::Services s;
        s.fileSize = [this](const QString& path, auto done) { done(sizes.value(path)); };
        s.mediaFacts = [this](const QString& path, EditorModel::Services::FactsDone done) {
            if (holdFacts) {
                pendingFacts.append({path, std::move(done)});
                return;
            }
            const auto fact = facts.value(path);
            done(fact.first, fact.second);
        };
        s.tagDuration = [this](const QString& path, EditorModel::Services::DurationDone done) {
            tagReads << path;
            // No entry means no length at all, not a length of 0, which sends the model on to the
            // probe's length.
            done(tags.contains(path) ? std::optional(tags.value(path)) : std::nullopt);
        };
        s.probeSource = [this](const QString& path, EditorModel::Services::SourceDone done) {
            if (holdProbes) {
                pendingProbes.append({path, std::move(done)});
                return;
            }
            done(probes.contains(path) ? std::optional(probes.value(path)) : std::nullopt);
        };
        // Key frames are held whatever the flags say, so split points stay unsnapped until a test
        // delivers some.
        s.readKeyframes = [this](const QString& path, EditorModel::Services::KeyframesDone done) {
            keyframeReads << path;
            pendingKeyframes.append({path, std::move(done)});
        };
        s.listFolders = [this](const QStringList& folders, EditorModel::Services::FilesDone done) {
            pendingListings.append({folders, std::move(done)});
        };
        // This one answers at once but looks at the real disk, so a test that drops folders has to
        // create them first.
        s.findFolders = [](const QStringList& paths, EditorModel::Services::FilesDone done) {
            QStringList folders = paths;
            folders.removeIf([](const QString& path) { return !QFileInfo(path).isDir(); });
            done(folders);
        };
        return s;
    }
};

EditSource videoSource(const QString& path, double duration, PictureSize size)
{
    EditSource source;
    source.path = path;
    source.duration = duration;
    source.size = size;
    source.hasVideo = true;
    return source;
}

} // namespace

TEST(EditorModelTest, AddFilesKeepsMediaOnceInNameOrder)
{
    FakeServices fake;
    EditorModel model(fake.services());
    EXPECT_EQ(model.mode(), EditorMode::Video);
    // The text file and the repeated clip are dropped. Numbers in names compare by value, so
    // Episode 2 comes before Episode 10, and the first file after sorting is selected, not the
    // first one passed.
    model.addFiles({"/m/Episode 10.mp4", "/m/notes.txt", "/m/Clip.MOV", "/m/Episode 2.mkv", "/m/Clip.MOV"});
    EXPECT_EQ(model.files(), (QStringList{"/m/Clip.MOV", "/m/Episode 2.mkv", "/m/Episode 10.mp4"}));
    EXPECT_EQ(model.selected(), QString("/m/Clip.MOV"));
    // Nothing measured: no trim range yet.
    EXPECT_EQ(model.trim(), std::nullopt);

    model.select(QString("/m/Episode 2.mkv"));
    // Both are already listed: "/m/./Clip.MOV" is the same path once tidied. Adding files also
    // leaves an existing selection alone.
    model.addFiles({"/m/Episode 2.mkv", "/m/./Clip.MOV"});
    EXPECT_EQ(model.files().size(), 3);
    EXPECT_EQ(model.selected(), QString("/m/Episode 2.mkv"));

    // Moved by hand: new files go to the end, in name order between themselves.
    model.move(2, 0);
    model.addFiles({"/m/b.mp3", "/m/a.mp3"});
    EXPECT_EQ(model.files(), (QStringList{"/m/Episode 10.mp4", "/m/Clip.MOV", "/m/Episode 2.mkv", "/m/a.mp3", "/m/b.mp3"}));
    model.sortByName();
    EXPECT_FALSE(model.isManuallyOrdered());
    EXPECT_EQ(model.files().first(), "/m/a.mp3");
}

TEST(EditorModelTest, MoveBounds)
{
    FakeServices fake;
    EditorModel model(fake.services());
    model.addFiles({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
    // An index outside the list, as target or as source below, changes nothing and doesn't mark
    // the list as ordered by hand.
    model.move(0, 5);
    EXPECT_EQ(model.files(), (QStringList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
    EXPECT_FALSE(model.isManuallyOrdered());
    model.move(-1, 0);
    EXPECT_FALSE(model.isManuallyOrdered());
    // A move onto its own place keeps the order but still counts as ordering by hand, so files
    // added later would go to the end.
    model.move(0, 0);
    EXPECT_EQ(model.files(), (QStringList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
    EXPECT_TRUE(model.isManuallyOrdered());
    // The target is the place the file ends up at: a.mp3 goes from 0 to 2 and the other two shift
    // up.
    model.move(0, 2);
    EXPECT_EQ(model.files(), (QStringList{"/m/b.mp3", "/m/c.mp3", "/m/a.mp3"}));
}

TEST(EditorModelTest, SelectionOwnsCutsAndTrim)
{
    FakeServices fake;
    fake.facts["/m/a.mp4"] = {30, {1920, 1080}};
    fake.facts["/m/b.mp4"] = {20, {1920, 1080}};
    EditorModel model(fake.services());
    model.addFiles({"/m/a.mp4", "/m/b.mp4"});
    model.setChoices([] { EditorChoices c; c.lossless = false; return c; }());
    EXPECT_EQ(model.trim(), (EditorModel::TrimRange{0, 30}));
    ASSERT_TRUE(model.addSplit(10));
    // Too close to the point at 10, so it is refused with a notice, and the last added point stays
    // the earlier one.
    EXPECT_FALSE(model.addSplit(10.2));
    EXPECT_EQ(model.notice(), EditorSplitRules::kTakenNotice);
    EXPECT_EQ(model.lastAddedCut(), 10);
    // Selecting the current file again is no change and keeps its split points. Selecting another
    // one, below, drops them and sets the trim range to that file's full length.
    model.select(QString("/m/a.mp4"));
    EXPECT_EQ(model.cuts(), (QList<double>{10}));
    model.select(QString("/m/b.mp4"));
    EXPECT_TRUE(model.cuts().isEmpty());
    EXPECT_EQ(model.trim(), (EditorModel::TrimRange{0, 20}));

    // Removing the last file keeps the cuts; the selection goes.
    model.addSplit(5);
    // Removing a file that isn't selected leaves the point at 5 alone.
    model.remove("/m/a.mp4");
    model.remove("/m/b.mp4");
    EXPECT_TRUE(model.files().isEmpty());
    EXPECT_EQ(model.selected(), std::nullopt);
    EXPECT_EQ(model.cuts(), (QList<double>{5}));
}

TEST(EditorModelTest, TargetsAndMutedPositions)
{
    FakeServices fake;
    EditorModel model(fake.services());
    model.addFiles({"/m/a.mp4", "/m/b.mp4", "/m/c.mp4"});
    model.setMode(EditorMode::Crop);
    model.setApplyToAll(false);
    // With apply-to-all off, cropping targets the selected file, here the first. Trimming, below,
    // ignores the setting and targets the three of them.
    EXPECT_EQ(model.targets(), (QStringList{"/m/a.mp4"}));
    model.setMode(EditorMode::Trim);
    EXPECT_EQ(model.targets().size(), 3);

    model.toggleMute("/m/c.mp4");
    model.toggleMute("/m/a.mp4");
    // A path outside the list has no position, so it adds nothing to the indexes. Those are worked
    // out from the list order, not from the order of muting: c then a gives {0, 2}.
    model.toggleMute("/m/elsewhere.mp4");
    EXPECT_EQ(model.mutedClipIndexes(), (std::set<int>{0, 2}));
    model.toggleMute("/m/a.mp4");
    EXPECT_EQ(model.mutedClipIndexes(), (std::set<int>{2}));

    EditorChoices choices;
    choices.shape = CropShape::Square;
    model.setChoices(choices);
    model.setMode(EditorMode::Join);
    // Clearing empties what belongs to the files, mutes included, but keeps the user's settings:
    // mode, choices and apply-to-all.
    model.clear();
    EXPECT_TRUE(model.files().isEmpty());
    EXPECT_TRUE(model.mutedClips().isEmpty());
    EXPECT_EQ(model.mode(), EditorMode::Join);
    EXPECT_EQ(model.choices(), choices);
    EXPECT_FALSE(model.applyToAll());
}

TEST(EditorModelTest, SecureModeCloseDropsOnlyFilesUnderItsRoots)
{
    FakeServices fake;
    // The folder name starts with the closed one's. Comparing paths as plain text without a
    // separator would drop this file too.
    fake.facts["/media/u/Vault2/b.mp4"] = {40, {}};
    fake.probes["/media/u/Vault/a.mp4"] = videoSource("/media/u/Vault/a.mp4", 30, {1280, 720});
    EditorModel model(fake.services());
    model.addFiles({"/media/u/Vault/a.mp4", "/media/u/Vault2/b.mp4"});
    ASSERT_EQ(model.selected(), QString("/media/u/Vault/a.mp4"));
    ASSERT_TRUE(model.sources().contains("/media/u/Vault/a.mp4"));
    fake.pendingKeyframes.first().second({2, 4});

    // A close without roots covers no file, so both stay. The model has handled the announcement
    // by the time the call returns.
    SecureModeState::shared().announceWillClose({});
    EXPECT_EQ(model.files().size(), 2);

    SecureModeState::shared().announceWillClose({"/media/u/Vault"});
    EXPECT_EQ(model.files(), (QStringList{"/media/u/Vault2/b.mp4"}));
    EXPECT_FALSE(model.info().contains("/media/u/Vault/a.mp4"));
    EXPECT_FALSE(model.sources().contains("/media/u/Vault/a.mp4"));
    // Key frames are kept by path and outlast the file's place in the list, unlike its facts and
    // its source.
    EXPECT_TRUE(model.keyframes().contains("/media/u/Vault/a.mp4"));
    // The next first file is selected, with its trim from its length.
    EXPECT_EQ(model.selected(), QString("/media/u/Vault2/b.mp4"));
    EXPECT_EQ(model.trim(), (EditorModel::TrimRange{0, 40}));
}

TEST(EditorModelTest, ClipFactsFallBackInOrder)
{
    FakeServices fake;
    fake.sizes["/m/plain.mp4"] = 5000;
    fake.facts["/m/plain.mp4"] = {12, {1080, 1920}};
    // Values that differ from the framework's on purpose: had the probe won, the clip would show
    // 99 seconds and 640x480 instead of 12 and 1080x1920.
    fake.probes["/m/plain.mp4"] = videoSource("/m/plain.mp4", 99, {640, 480});
    // Unreadable to the media framework: the tags' length, the probe's picture.
    fake.tags["/m/tagged.mkv"] = 50;
    fake.probes["/m/tagged.mkv"] = videoSource("/m/tagged.mkv", 51, {720, 1280});
    // Neither framework nor tags: the probe's length.
    fake.probes["/m/probed.mkv"] = videoSource("/m/probed.mkv", 33, {1920, 1080});
    // Nothing at all.
    fake.facts["/m/song.mp3"] = {std::nan(""), {}};

    EditorModel model(fake.services());
    model.addFiles({"/m/plain.mp4", "/m/tagged.mkv", "/m/probed.mkv", "/m/song.mp3"});
    EXPECT_EQ(model.info().value("/m/plain.mp4"), (EditorClipInfo{12, 5000, {1080, 1920}}));
    EXPECT_EQ(model.info().value("/m/tagged.mkv"), (EditorClipInfo{50, 0, {720, 1280}}));
    EXPECT_EQ(model.info().value("/m/probed.mkv"), (EditorClipInfo{33, 0, {1920, 1080}}));
    // An entry with nothing in it still means the file has been looked at; a file not measured yet
    // has no entry.
    EXPECT_TRUE(model.info().contains("/m/song.mp3"));
    EXPECT_EQ(model.info().value("/m/song.mp3"), EditorClipInfo{});
    EXPECT_FALSE(model.sources().contains("/m/song.mp3"));
    // Loaded in list order, each once.
    EXPECT_EQ(fake.keyframeReads, (QStringList{"/m/plain.mp4", "/m/probed.mkv", "/m/song.mp3", "/m/tagged.mkv"}));
}

TEST(EditorModelTest, LateResultsAndKeyframesReadOnce)
{
    FakeServices fake;
    fake.holdProbes = true;
    fake.probes["/m/a.mp4"] = videoSource("/m/a.mp4", 10, {1280, 720});
    EditorModel model(fake.services());
    model.addFiles({"/m/a.mp4"});
    // The first file is selected before its length is known.
    EXPECT_EQ(model.selected(), QString("/m/a.mp4"));
    // The framework and the tags have given no length, so the trim range has to wait for the held
    // probe.
    EXPECT_EQ(model.trim(), std::nullopt);
    ASSERT_EQ(fake.pendingProbes.size(), 1);
    fake.pendingProbes.takeFirst().second(fake.probes["/m/a.mp4"]);
    EXPECT_EQ(model.currentInfo().duration, 10);
    EXPECT_EQ(model.trim(), (EditorModel::TrimRange{0, 10}));

    // Removed while its probe runs: the late result publishes nothing.
    fake.probes["/m/b.mp4"] = videoSource("/m/b.mp4", 8, {1280, 720});
    model.addFiles({"/m/b.mp4"});
    model.remove("/m/b.mp4");
    fake.pendingProbes.takeFirst().second(fake.probes["/m/b.mp4"]);
    EXPECT_FALSE(model.sources().contains("/m/b.mp4"));

    // Key frames arriving for the current file snap its split points (lossless by default).
    ASSERT_TRUE(model.addSplit(3.3));
    // Before key frames are known, a point stays exactly where it was put.
    EXPECT_EQ(model.lastAddedCut(), 3.3);
    ASSERT_EQ(fake.pendingKeyframes.size(), 2);
    fake.pendingKeyframes.takeFirst().second({0, 2, 4, 6});
    // 3.3 lies 1.3 from the key frame at 2 and 0.7 from the one at 4, so it moves to 4.
    EXPECT_EQ(model.cuts(), (QList<double>{4}));
    // Once key frames are known, an added point lands on one.
    ASSERT_TRUE(model.addSplit(6.4));
    EXPECT_EQ(model.lastAddedCut(), 6);

    // Listed again: facts read again, key frames not.
    fake.pendingKeyframes.takeFirst().second({0, 5});
    model.addFiles({"/m/b.mp4"});
    EXPECT_EQ(fake.keyframeReads, (QStringList{"/m/a.mp4", "/m/b.mp4"}));
    // The one request waiting is the new probe for b.mp4; its first one was answered above, after
    // the removal, and came to nothing.
    EXPECT_EQ(fake.pendingProbes.size(), 1);
}

TEST(EditorModelTest, FactsArrivingOutOfOrder)
{
    FakeServices fake;
    fake.holdFacts = true;
    auto model = std::make_unique<EditorModel>(fake.services());
    model->addFiles({"/m/a.mp4", "/m/b.mp4", "/m/c.mp4"});
    // The requests go out together, without one file waiting for another's answer, so answers can
    // arrive in any order.
    ASSERT_EQ(fake.pendingFacts.size(), 3);
    auto a = fake.pendingFacts.takeFirst().second;
    auto b = fake.pendingFacts.takeFirst().second;
    auto c = fake.pendingFacts.takeFirst().second;

    // A file that isn't current gets its facts and key frames, never the trim range.
    b(12, {640, 360});
    EXPECT_EQ(model->info().value("/m/b.mp4"), (EditorClipInfo{12, 0, {640, 360}}));
    EXPECT_EQ(model->trim(), std::nullopt);
    EXPECT_EQ(fake.keyframeReads, QStringList{"/m/b.mp4"});

    // Removed before its facts came: nothing published.
    model->remove("/m/c.mp4");
    // The callback is still called after the removal, and the model has to check that the path is
    // still listed before storing.
    c(5, {320, 240});
    EXPECT_FALSE(model->info().contains("/m/c.mp4"));

    // A length from the media framework: the tags aren't read.
    a(20, {1920, 1080});
    // b.mp4 and a.mp4 both had a length from the framework, so neither needed the slower fallback.
    EXPECT_TRUE(fake.tagReads.isEmpty());
    EXPECT_EQ(model->trim(), (EditorModel::TrimRange{0, 20}));

    // Key frames arriving after the model is gone store nothing and touch nothing.
    ASSERT_FALSE(fake.pendingKeyframes.isEmpty());
    // The callbacks outlive the model. Each one must notice that it is gone before touching any of
    // its members.
    model.reset();
    for (auto& pending : fake.pendingKeyframes)
        pending.second({0, 2});
}

TEST(EditorModelTest, FolderListings)
{
    test::TempDir dir;
    QDir().mkpath(dir.file("Vault"));
    QDir().mkpath(dir.file("Music"));
    const QString vault = dir.file("Vault");
    const QString music = dir.file("Music");

    FakeServices fake;
    EditorModel model(fake.services());
    // loose.mp3 was not created, so it is no folder and is added at once as a file. The two real
    // folders go into one listing, in the order they were dropped.
    model.addURLs({vault, dir.file("loose.mp3"), music});
    EXPECT_EQ(model.files(), (QStringList{dir.file("loose.mp3")}));
    EXPECT_TRUE(model.isReadingFolders());
    ASSERT_EQ(fake.pendingListings.size(), 1);
    EXPECT_EQ(fake.pendingListings.first().first, (QStringList{vault, music}));

    // Starts a second listing while the first is still waiting; it is the one answered after
    // clear() at the end.
    model.addURLs({music});
    // The close reaches files the running listings have yet to hand over.
    SecureModeState::shared().announceWillClose({vault});
    // The listing names a file under the closed root, which must stay out even though the close
    // came before the model knew of it. The song is held back until its real location is known.
    fake.pendingListings.takeFirst().second({vault + "/secret.mp4", music + "/song.mp3"});
    // The second listing hasn't answered yet, so the first one's end must not report the reading
    // as over.
    EXPECT_TRUE(model.isReadingFolders());
    // A file not spelled under the closed root is added once resolving tells it lies outside.
    EXPECT_TRUE(test::waitFor([&] { return model.files().size() == 2; }));
    EXPECT_EQ(model.files(), (QStringList{dir.file("loose.mp3"), music + "/song.mp3"}));

    // A listing started before clear() adds nothing.
    model.clear();
    // Clearing also ends the reading state, though the second listing is still under way. Its late
    // answer must not refill the emptied list.
    EXPECT_FALSE(model.isReadingFolders());
    fake.pendingListings.takeFirst().second({music + "/other.mp3"});
    EXPECT_TRUE(model.files().isEmpty());
}

TEST(EditorModelTest, SystemFolderListingAddsTheMediaFilesUnderIt)
{
    test::TempDir dir;
    dir.write("Shows/b.mkv", "");
    dir.write("Shows/Season 1/a.mp3", "");
    dir.write("Shows/notes.txt", "");
    dir.write("Shows/.hidden.mp4", "");

    EditorModel::Services services = EditorModel::Services::system();
    // An empty function means the service isn't there. The model has to check for that before
    // calling, and goes on with those that remain.
    services.tagDuration = {};
    services.probeSource = {};
    services.readKeyframes = {};
    EditorModel model(services);
    model.addURLs({dir.file("Shows")});
    ASSERT_TRUE(test::waitFor([&] { return !model.isReadingFolders(); }));
    // Subfolders are searched too, while hidden files and files that aren't media are left out.
    // b.mkv comes before a.mp3 in Season 1, so the order isn't by bare file name.
    EXPECT_EQ(model.files(), (QStringList{dir.file("Shows/b.mkv"), dir.file("Shows/Season 1/a.mp3")}));
    // Measured from disk alone: an empty file, nothing known of its length.
    EXPECT_EQ(model.info().value(dir.file("Shows/b.mkv")), EditorClipInfo{});
}

// Files added from a disk that stops answering (a gocryptfs mount under kill -STOP): a file's
// size, and which dropped paths are folders, are read without holding the window; they show
// once the disk answers.
TEST(EditorModelTest, FilesOnAStoppedDiskAreLookedAtOffTheMainThread)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    // Declared before the mount so that it is destroyed after it: the mount's folders lie inside
    // this one.
    test::TempDir dir;
    test::GocryptfsMount mount(dir, dir.file("cipher"), dir.file("Shared"));
    ASSERT_TRUE(mount.mounted());
    const QString clip = mount.point() + "/clip.mp4";
    {
        // The inner block closes the file, so its 1234 bytes are written out before the disk is
        // stopped.
        QFile file(clip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(1234, 'x')), 1234);
    }
    const QString shows = mount.point() + "/Shows";
    ASSERT_TRUE(QDir().mkpath(shows));
    // The temporary creates an empty file and closes it at the end of the statement.
    ASSERT_TRUE(QFile(shows + "/a.mp3").open(QIODevice::WriteOnly));

    struct Case {
        const char* name;
        bool dropped; // through the drop's folder test, else added as files
        QStringList paths;
        QStringList filesOnceAnswered;
        // A file added directly is listed by its path at once. A dropped path isn't listed until
        // the disk has told whether it is a folder, so a drop shows nothing yet.
        QStringList filesWhileStopped;
    };
    const Case cases[] = {
        {"a file added", false, {clip}, {clip}, {clip}},
        {"a file and a folder dropped", true, {clip, shows}, {clip, shows + "/a.mp3"}, {}},
    };
    for (const Case& c : cases) {
        // Size, folder test and folder listing stay real, as they are what is under test. The
        // others are emptied so that no other read of the clip takes part.
        EditorModel::Services services = EditorModel::Services::system();
        services.mediaFacts = {};
        services.tagDuration = {};
        services.probeSource = {};
        services.readKeyframes = {};
        EditorModel model(services);
        {
            test::StoppedDiskWatchdog stopped(mount, std::chrono::seconds(30));
            ASSERT_TRUE(stopped.stopped()) << c.name;
            ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(clip)) << c.name;
            // Started before the files are added, so a main thread blocked inside that call shows
            // up as a gap.
            test::MainThreadHeartbeat heartbeat;
            if (c.dropped)
                model.addURLs(c.paths);
            else
                model.addFiles(c.paths);
            // Runs the event loop, so an answer that had come in would be delivered before the
            // checks below.
            QTest::qWait(500);
            EXPECT_EQ(model.files(), c.filesWhileStopped) << c.name;
            // A drop counts as reading from the folder test on, before there is a listing to wait
            // for.
            EXPECT_EQ(model.isReadingFolders(), c.dropped) << c.name;
            EXPECT_FALSE(model.info().contains(clip)) << c.name;
            // Far below the 30 seconds given to the watchdog, so a main thread held for the whole
            // stop would fail, while a slow machine still passes.
            EXPECT_LT(heartbeat.longestGapMs(), 10000) << c.name;
        }
        // The clip's size and the folder listing arrive separately, so both are waited for, this
        // time with the disk answering again.
        ASSERT_TRUE(test::waitFor([&] { return model.info().contains(clip) && !model.isReadingFolders(); }, 60'000)) << c.name;
        EXPECT_EQ(model.files(), c.filesOnceAnswered) << c.name;
        EXPECT_EQ(model.info().value(clip).bytes, 1234) << c.name;
    }
}
