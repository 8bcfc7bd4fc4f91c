#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace varnel {

// A file the caller opened and checked, handed to a tool as "/dev/fd/<n>": the tool then
// reads the very file that was checked, whatever its name points at by then (a regular
// file reopened through /dev/fd is seekable). The descriptor is closed when the last holder
// lets go, so a run still starting keeps it open. Any thread; holders share no other state.
class OpenedFile {
public:
    // Takes ownership of `descriptor`, which is close-on-exec: only the child of a run that
    // names it inherits it (tool_children::prepare).
    explicit OpenedFile(int descriptor);
    // `path` opened without blocking when it is a regular file (RegularFile), else null. The
    // descriptor is kept above the standard ones, which a child's set-up replaces.
    static std::shared_ptr<const OpenedFile> openChecked(const QString& path);
    // A file of `bytes` that lives only in memory, nothing on disk; null when it can't be made.
    static std::shared_ptr<const OpenedFile> inMemory(const QByteArray& bytes);
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    int descriptor() const { return m_descriptor; }
    // "/dev/fd/<n>", the name a child reads it by.
    QString path() const;

private:
    const int m_descriptor;
};

using OpenedFilePtr = std::shared_ptr<const OpenedFile>;
// The files one run reads. A runner holds them until its child has started (the child then
// has its own copies) and lets go of them with `letGoOff`.
using OpenedFiles = QList<OpenedFilePtr>;

// Drops the caller's references to `files` on a worker nobody waits for (unjoined_pool), so a
// descriptor whose last holder this was is closed there. Closing a file on a disk that stopped
// answering waits until it answers (a FUSE or network file system flushes at every close), and
// so would the program's own exit if the descriptor were still open: a runner lets go of its
// inputs this way as soon as the child holds its own copies. Any thread; never blocks.
void letGoOff(OpenedFiles files);

} // namespace varnel
