#pragma once

#include <QString>
#include <QStringList>

namespace varnel {

class UserDefaults;

// Conversions and exports write under a temporary name beside their output and rename it
// when ffmpeg has succeeded, so a run that dies never leaves a cut-off file under the final
// name. The temporary name is hidden and marked: ".<stem>.olvex-varnel-part.<extension>"
// (the extension stays last, because ffmpeg picks the container by it).
//
// A temporary being written is listed in the journal (`varnelPartialOutputs` in the user
// defaults) with the process that writes it, and unlisted once it has been renamed or
// deleted. A start sweeps what a dead process left listed: only those exact paths, and only
// when the name still has the marked form, so nothing a user made is ever touched. Every
// change of the journal is one read-modify-write of the settings file under its lock, so
// the entries another process lists or unlists meanwhile stay as that process left them.
//
// The part files of the decode cache and the prepared copies (PartFiles) are listed in the same
// journal, and swept the same way.
//
// Any thread (the settings file is locked); `sweep` runs at start on a worker, since a listed
// file may lie on a disk that stopped answering.
class PartialOutputs {
public:
    static constexpr const char* kJournalKey = "varnelPartialOutputs";
    static constexpr const char* kMark = ".olvex-varnel-part.";

    explicit PartialOutputs(UserDefaults& defaults);

    // The application's journal, over UserDefaults::shared().
    static PartialOutputs& shared();

    // The temporary path a job with this output writes.
    static QString temporaryPath(const QString& output);
    // Whether a file name has the form temporaryPath() gives.
    static bool isTemporaryName(const QString& fileName);

    // Lists a temporary for this process before ffmpeg starts writing it.
    void note(const QString& path);
    // Unlists it once it was renamed into place or deleted.
    void forget(const QString& path);
    // Deletes the temporaries (and part files) listed by processes that are no longer running
    // (this process counts as one of them: sweep before the first conversion) and unlists them;
    // the entries of running processes stay, and so do entries listed while the files are
    // deleted. Blocks on the files' disks. Returns the deleted paths.
    QStringList sweep();

private:
    UserDefaults& m_defaults;
};

} // namespace varnel
