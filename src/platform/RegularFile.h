#pragma once

#include <QString>

namespace varnel {

// A file opened for reading only when it is a regular file, as decided on the opened
// descriptor: a FIFO, a device, a socket or a link to one of them is never read, and a name
// swapped after the check can't put one in its place. Opening never blocks (a FIFO without a
// writer would). Readers that must open by name read procPath(), which reaches this very
// file. Any thread; one owner.
class RegularFile {
public:
    explicit RegularFile(const QString& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;

    // False when the path can't be opened or isn't a regular file.
    bool isOpen() const { return m_descriptor >= 0; }
    // Read-only, close-on-exec; -1 when not open. Owned until takeDescriptor().
    int descriptor() const { return m_descriptor; }
    // Hands the descriptor to the caller, who closes it; -1 when not open.
    int takeDescriptor();
    // "/proc/self/fd/N": the opened file again, by a name only this process can use.
    QString procPath() const;

private:
    int m_descriptor = -1;
};

} // namespace varnel
