/*
 * Checks how half-written outputs are named and how a journal of them lets leftovers be deleted
 * without touching other files. The journal is a JSON array of path and pid entries under one key
 * of a UserDefaults file. The tests fill it through note(), or write the array directly when an
 * entry must carry another process's pid, then read the array back and look at the disk to see
 * what sweep() and forget() left. Each test that uses the journal has a temporary folder of its
 * own, so no entries carry over.
 */
#include "convert/PartialOutputs.h"

#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace varnel;

TEST(PartialOutputsTest, TemporaryNamesAreHiddenMarkedAndKeepTheExtension)
{
    EXPECT_EQ(PartialOutputs::temporaryPath("/m/Clip (trimmed).mp4"), "/m/.Clip (trimmed).olvex-varnel-part.mp4");
    // Only the last extension goes behind the marker: a.b.flac splits into the stem a.b and flac,
    // so the name still ends in .flac.
    EXPECT_EQ(PartialOutputs::temporaryPath("/m/a.b.flac"), "/m/.a.b.olvex-varnel-part.flac");
    // The form needs a leading dot, a stem, the marker and then one extension, which may be empty
    // as in the second row; a further .bak rules the name out.
    const struct {
        const char* name;
        bool temporary;
    } cases[] = {
        {".Clip (trimmed).olvex-varnel-part.mp4", true},
        {".notes 2.olvex-varnel-part.", true},
        {"Clip.olvex-varnel-part.mp4", false}, // not hidden
        {".olvex-varnel-part.mp4", false},     // no stem
        {".Clip.olvex-varnel-part.mp4.bak", false},
        {".Clip.part.mp4", false},
        {"Clip (trimmed).mp4", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PartialOutputs::isTemporaryName(QString::fromUtf8(c.name)), c.temporary) << c.name;
}

// The sweep deletes only what a process that is gone listed, and only files of the marked form.
TEST(PartialOutputsTest, SweepDeletesWhatDeadRunsListedAndNothingElse)
{
    test::TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    PartialOutputs journal(defaults);

    QProcess ended;
    ended.start("true");
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 deadPid = ended.processId(); // known until its end is read
    ASSERT_TRUE(ended.waitForFinished());
    QProcess running;
    // Sleeps far longer than the test needs, so that its pid still belongs to a live process when
    // sweep() runs.
    running.start("sleep", {"600"});
    ASSERT_TRUE(running.waitForStarted());

    const QString ownStale = dir.write(".mine.olvex-varnel-part.mp4", "cut");
    const QString deadRuns = dir.write(".dead.olvex-varnel-part.mkv", "cut");
    const QString liveRuns = dir.write(".live.olvex-varnel-part.mp4", "still being written");
    const QString usersFile = dir.write("holiday.mp4", "the user's");
    // Has the marked form but gets no journal entry: the name alone must not be enough to delete a
    // file.
    const QString unlisted = dir.write(".other.olvex-varnel-part.mp4", "not ours to judge");
    // The link's own name has the marked form and is listed for the ended process, yet it leads to
    // the user's file; both must survive.
    const QString link = dir.file(".link.olvex-varnel-part.mp4");
    ASSERT_TRUE(QFile::link(usersFile, link));

    // This process's own pid doesn't protect an entry: the sweep below deletes the file, so a
    // sweep has to come before the process notes outputs it is still writing.
    journal.note(ownStale); // an earlier run that had this process's number
    // Adds an entry straight to the stored array, since note() takes no pid and records the
    // current process's.
    const auto listFor = [&](qint64 pid, const QString& path) {
        QJsonArray entries = defaults.json(PartialOutputs::kJournalKey).toArray();
        entries.append(QJsonObject{{"path", path}, {"pid", pid}});
        defaults.setJson(PartialOutputs::kJournalKey, entries);
    };
    listFor(deadPid, deadRuns);
    listFor(running.processId(), liveRuns);
    listFor(deadPid, usersFile);
    listFor(deadPid, link);
    listFor(deadPid, dir.file(".gone.olvex-varnel-part.mp4"));

    const QStringList deleted = journal.sweep();
    // The result names only files really deleted, in journal order; the listed file that was
    // already gone isn't among them.
    EXPECT_EQ(deleted, (QStringList{ownStale, deadRuns}));
    EXPECT_FALSE(QFile::exists(ownStale));
    EXPECT_FALSE(QFile::exists(deadRuns));
    EXPECT_EQ(test::readFile(liveRuns), QByteArray("still being written"));
    EXPECT_EQ(test::readFile(usersFile), QByteArray("the user's"));
    EXPECT_TRUE(QFile::exists(unlisted));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // Only the running process's entry stays listed, for a later sweep.
    const QJsonArray left = defaults.json(PartialOutputs::kJournalKey).toArray();
    // Six entries went in. Those for the user's file and the link are dropped too, although both
    // stay on disk.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.at(0).toObject().value("path").toString(), liveRuns);

    running.kill();
    running.waitForFinished();
}

TEST(PartialOutputsTest, ForgetUnlistsOnlyThisProcesssEntry)
{
    test::TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    PartialOutputs journal(defaults);
    journal.note("/m/.a.olvex-varnel-part.mp4");
    journal.note("/m/.b.olvex-varnel-part.mp4");
    journal.forget("/m/.a.olvex-varnel-part.mp4");
    const QJsonArray left = defaults.json(PartialOutputs::kJournalKey).toArray();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.at(0).toObject().value("path").toString(), "/m/.b.olvex-varnel-part.mp4");
    // The stored pid is what a later sweep compares against the running processes.
    EXPECT_EQ(left.at(0).toObject().value("pid").toInteger(), QCoreApplication::applicationPid());
}

// Two processes keep one journal (the window and a `-prepare` beside it; here two settings
// objects that each read the file before the other wrote): an entry one lists or unlists
// never undoes the other's.
TEST(PartialOutputsTest, TwoWritersKeepEachOthersEntries)
{
    test::TempDir dir;
    const QString path = dir.file("defaults.json");
    UserDefaults windowDefaults(path);
    UserDefaults prepareDefaults(path);
    PartialOutputs window(windowDefaults);
    PartialOutputs prepare(prepareDefaults);
    // Reads through a new UserDefaults each time, so it shows what is in the file and not what
    // either writer holds in memory.
    const auto listed = [&] {
        QStringList paths;
        for (const QJsonValue& entry : UserDefaults(path).json(PartialOutputs::kJournalKey).toArray())
            paths << entry.toObject().value("path").toString();
        return paths;
    };

    window.note("/m/.a.olvex-varnel-part.mp4");
    prepare.note("/m/.b.olvex-varnel-part.mp4");
    EXPECT_EQ(listed(), (QStringList{"/m/.a.olvex-varnel-part.mp4", "/m/.b.olvex-varnel-part.mp4"}));
    window.note("/m/.c.olvex-varnel-part.mp4");
    // prepare last wrote before .c was added; writing back its own older view would lose that
    // entry.
    prepare.forget("/m/.b.olvex-varnel-part.mp4");
    EXPECT_EQ(listed(), (QStringList{"/m/.a.olvex-varnel-part.mp4", "/m/.c.olvex-varnel-part.mp4"}));
    window.forget("/m/.a.olvex-varnel-part.mp4");
    EXPECT_EQ(listed(), QStringList{"/m/.c.olvex-varnel-part.mp4"});
}
