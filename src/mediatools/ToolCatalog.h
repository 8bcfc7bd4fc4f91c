#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace varnel {

// A tool the player can install itself into its managed folder. A plain value.
struct ManagedTool {
    enum class Payload {
        binary, // the download is the executable itself
        zip,    // the download is a zip archive holding the executable at its top level as `id`
    };

    QString id;          // "ffmpeg" or "ffprobe": file name in the managed folder and catalog key
    QString displayName; // shown to people
    QString purpose;     // one line beside the tool in the Tools sheet
    Payload payload = Payload::zip;
    qint64 minBytes = 0; // the smallest size a genuine executable of this tool can have

    friend bool operator==(const ManagedTool&, const ManagedTool&) = default;

    // ffmpeg, then ffprobe.
    static const QList<ManagedTool>& all();
    static std::optional<ManagedTool> named(const QString& id);
};

// The pinned builds the installer may download, keyed "<tool id>/<architecture key>".
// Built once on first use; read-only afterwards, so any thread may read it.
class ToolCatalog {
public:
    struct PinnedBuild {
        QString version;
        QUrl url;       // HTTPS address of the archive
        QString sha256; // 64 lower-case hex characters of the whole archive
        qint64 bytes = 0;

        friend bool operator==(const PinnedBuild&, const PinnedBuild&) = default;
    };

    // The shipped table. It is empty: the only builds published upstream are macOS builds,
    // and a pin is shipped only for an archive whose digest and size were verified, so on
    // Linux the lookup answers the system copy (Debian's /usr/bin/ffmpeg).
    static const QHash<QString, PinnedBuild>& builds();
    static std::optional<PinnedBuild> pinnedBuild(const QString& toolId, const QString& architectureKey);

    // "arm64" for the kernel machine names "arm64" and "aarch64", "amd64" for any other.
    static QString architectureKey(const QString& machine);
    // The key of this machine (uname's machine field).
    static QString architectureKey();
};

} // namespace varnel
