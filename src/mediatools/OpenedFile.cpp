#include "mediatools/OpenedFile.h"

#include "platform/RegularFile.h"
#include "platform/UnjoinedPool.h"


#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace varnel {

OpenedFile::OpenedFile(int descriptor)
    : m_descriptor(descriptor)
{
}

OpenedFile::~OpenedFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

namespace {

// Moves a descriptor that took a standard number (0, 1, 2: one the program was started
// without) above them; -1 when that fails.
int aboveStandard(int descriptor)
{
    if (descriptor < 0 || descriptor > STDERR_FILENO)
        return descriptor;
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(descriptor);
    return moved;
}

} // namespace

std::shared_ptr<const OpenedFile> OpenedFile::openChecked(const QString& path)
{
    RegularFile file(path);
    const int descriptor = aboveStandard(file.takeDescriptor());
    if (descriptor < 0)
        return nullptr;
    return std::make_shared<const OpenedFile>(descriptor);
}

std::shared_ptr<const OpenedFile> OpenedFile::inMemory(const QByteArray& bytes)
{
    const int descriptor = aboveStandard(::memfd_create("varnel-input", MFD_CLOEXEC));
    if (descriptor < 0)
        return nullptr;
    auto file = std::make_shared<const OpenedFile>(descriptor);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t more = ::write(descriptor, bytes.constData() + written, size_t(bytes.size() - written));
        if (more <= 0)
            return nullptr;
        written += more;
    }
    return file;
}

void letGoOff(OpenedFiles files)
{
    if (files.isEmpty())
        return;
    // A few threads: each close that waits on a stopped disk holds one until it answers.
    static unjoined_pool::Pool* const closers = unjoined_pool::make(QStringLiteral("opened-file-close"), 4);
    closers->start([files = std::move(files)]() mutable { files.clear(); });
}

QString OpenedFile::path() const
{
    return QStringLiteral("/dev/fd/") + QString::number(m_descriptor);
}

} // namespace varnel
