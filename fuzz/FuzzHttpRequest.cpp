// libFuzzer entry for a media-server request as a phone could send it: the text must parse
// without crashing; every byte range lies inside its file; a path the path rule accepts
// leads, links resolved, into a served root and outside the excluded one; and a head
// written from what the request carried never holds a line break inside a line.
#include "server/HTTPRequest.h"
#include "server/HTTPResponse.h"
#include "server/ServedPaths.h"

#include <QByteArray>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

void checkHead(const std::optional<QByteArray>& head)
{
    if (!head)
        return;
    if (!head->endsWith("\r\n\r\n"))
        std::abort();
    const QByteArray lines = head->chopped(4);
    for (const QByteArray& line : lines.split('\n')) {
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        if (text.contains('\r') || text.contains('\n') || text.isEmpty())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace varnel;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return 0; // the server answers 400 before parsing
    const std::optional<HTTPRequest> request = HTTPRequest::parse(text);
    if (!request)
        return 0;
    if (request->method != request->method.toUpper())
        std::abort();

    for (const qint64 fileSize : {qint64(0), qint64(1), qint64(1000), std::numeric_limits<qint64>::max()}) {
        const std::optional<HTTPRequest::ByteRange> range = request->byteRange(fileSize);
        if (range && !(range->start >= 0 && range->start <= range->end && range->end <= fileSize - 1))
            std::abort();
        // What "/file" answers: a partial answer is always a range inside the file.
        const HTTPRequest::RangeAnswer answer = request->rangeAnswer(fileSize);
        if (answer.kind == HTTPRequest::RangeAnswer::Kind::partial && !(range && *range == answer.range))
            std::abort();
        // A range that can be served is never refused as unsatisfiable.
        if (answer.kind == HTTPRequest::RangeAnswer::Kind::unsatisfiable && range)
            std::abort();
    }
    const std::map<QString, QString> cookies = request->cookies();
    for (const auto& [name, value] : cookies)
        if (name.contains(u';') || value.contains(u';'))
            std::abort();

    const QStringList served{QStringLiteral("/usr/share")};
    const QStringList excluded{QStringLiteral("/usr/share/doc")};
    for (const QString& path : {request->path, request->query.contains("path") ? request->query.at("path") : QString()}) {
        const std::optional<QString> resolved = served_paths::resolveServedPath(path, served, excluded);
        if (!resolved)
            continue;
        const QString real = served_paths::realPath(*resolved);
        if (!served_paths::isServedRealPath(real, served, excluded) || served_paths::isUnder(real, "/usr/share/doc")
            || !(real == "/usr/share" || served_paths::isUnder(real, "/usr/share")))
            std::abort();
    }

    // Whatever the request carried, echoed into a head, either stays inside its lines or is refused.
    std::map<QString, QString> echoed;
    for (const auto& [name, value] : request->headers)
        echoed[QStringLiteral("X-") + name] = value;
    echoed[QStringLiteral("Location")] = request->path;
    checkHead(HTTPResponse::head(200, request->header("accept"), 0, echoed));
    return 0;
}
