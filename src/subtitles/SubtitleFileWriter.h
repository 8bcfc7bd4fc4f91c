#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace varnel {

// Writes a downloaded subtitle as "<video name without its last extension>.<language>.srt"
// beside the video, or, when that fails, under the same name in the converted-copies folder.
// Writes are atomic and replace a file of that name. Synchronous; any thread.
class SubtitleFileWriter {
public:
    struct Outcome {
        std::optional<QString> path; // where the file was written
        bool inFallbackFolder = false;
        QString error; // the last failure's description when nothing was written
    };

    // The language that names the file: the service's code when it looks like one
    // ("en", "pt-BR", "zh_CN"), otherwise `menuLanguage`, so a file name never takes a path
    // separator or other stray text from the service.
    static QString fileLanguage(const QString& serviceLanguage, const QString& menuLanguage);
    static QString fileName(const QString& videoPath, const QString& language);
    static Outcome save(const QByteArray& bytes, const QString& videoPath, const QString& language,
                        const QString& fallbackFolder);
};

} // namespace varnel
