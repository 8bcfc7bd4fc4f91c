#include "library/TagFileStream.h"

#include "platform/RegularFile.h"

#include <QFile>

#include <taglib/tfilestream.h>

#include <unistd.h>

namespace varnel {

// TagLib's own file stream over the opened descriptor (which it then closes), answering to
// the path's name in place of the empty one a descriptor gives.
class TagFileStream::NamedStream : public TagLib::FileStream {
public:
    NamedStream(int descriptor, QByteArray name)
        : TagLib::FileStream(descriptor, true)
        , m_name(std::move(name))
    {
    }
    TagLib::FileName name() const override { return m_name.constData(); }

private:
    const QByteArray m_name;
};

TagFileStream::TagFileStream(const QString& path)
{
    RegularFile file(path);
    if (!file.isOpen())
        return;
    const int descriptor = file.takeDescriptor();
    auto stream = std::make_unique<NamedStream>(descriptor, QFile::encodeName(path));
    if (!stream->isOpen()) {
        ::close(descriptor); // not taken over when the stream couldn't use it
        return;
    }
    m_stream = std::move(stream);
}

TagFileStream::~TagFileStream() = default;

TagLib::IOStream* TagFileStream::stream() const
{
    return m_stream.get();
}

} // namespace varnel
