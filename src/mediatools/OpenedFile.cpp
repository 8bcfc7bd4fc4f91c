#include "mediatools/OpenedFile.h"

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

QString OpenedFile::path() const
{
    return QStringLiteral("/dev/fd/") + QString::number(m_descriptor);
}

} // namespace varnel
