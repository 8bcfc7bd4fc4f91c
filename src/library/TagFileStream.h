#pragma once

#include <QString>

#include <memory>

namespace TagLib {
class IOStream;
}

namespace varnel {

// The stream TagLib reads a media file through: the file opened as a RegularFile, so a FIFO
// or a device (which TagLib would wait on or read for ever) is never handed over, and named
// after its own path so TagLib still picks its parser by the extension. Read-only. Any
// thread; one owner, which keeps it for as long as TagLib's file over it lives.
class TagFileStream {
public:
    explicit TagFileStream(const QString& path);
    ~TagFileStream();
    TagFileStream(const TagFileStream&) = delete;
    TagFileStream& operator=(const TagFileStream&) = delete;

    // Null when the path isn't a regular file or can't be opened.
    TagLib::IOStream* stream() const;

private:
    class NamedStream;
    std::unique_ptr<NamedStream> m_stream;
};

} // namespace varnel
