#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace varnel {

// Where playable copies of videos (and their extracted subtitles) live and what they are
// called. A copy is found by computing its name from the source and looking in a short list
// of folders; there is no index.
//
// Folders: ".Olvex Varnel Converted" at the root of the source's volume when the user can
// write there, else "Olvex Varnel/Converted" in the data folder; "Olvex Varnel/VideoCache"
// (older copies) is searched and emptied, never written.
//
// Every call is synchronous, works on the file system directly and is safe from any thread.
class ConvertedCopyStore {
public:
    static constexpr const char* kVolumeFolderName = ".Olvex Varnel Converted";
    static constexpr const char* kOriginalsFolderName = ".Olvex Varnel Originals";

    // 24 hex digits from the source's standardised path and modification time.
    static QString key(const QString& source);
    // key.extension in the first candidate folder that holds it.
    static std::optional<QString> existingCopy(const QString& source, const QString& extension);
    // key.extension in the source's volume folder, which is created (a failure is ignored).
    static QString outputURL(const QString& source, const QString& extension);

    struct ReplaceResult {
        std::optional<QString> newPath; // the copy's new location on success
        QString error;                  // the file system's description otherwise
    };
    // Puts the copy beside the original under the original's stem with ".mp4" (never over an
    // existing file), moves the copy's subtitles along, and moves the original into the
    // originals folder. The originals folder is created before anything moves; if moving the
    // original fails, the copy is moved back, so a failure never leaves both in the library.
    static ReplaceResult replaceOriginal(const QString& original, const QString& copy);

    // Byte total of the top-level files of every candidate folder of the sources.
    static qint64 totalSize(const QStringList& sources);
    // Deletes every candidate folder of the sources with its content. Originals stay.
    static void removeAll(const QStringList& sources);

    static QString appSupportDirectory();
    static QString volumeDirectory(const QString& source);
    static std::optional<QString> legacyDirectory();
    static QStringList candidateDirectories(const QStringList& sources);
    // stem.ext when free, else "stem N.ext" for N in 2…99, else "stem XXXXXX.ext" with six
    // characters of a new UUID.
    static QString uniqueURL(const QString& folder, const QString& stem, const QString& extension);

    // Set for every test program (and the programs they start), so no test writes outside its
    // own folders, such as into a writable "/" when tests run as root: the folder it names is
    // the only volume root; any other path's volume is unknown (empty: every volume is).
    static constexpr const char* kTestVolumeRootVariable = "VARNEL_TEST_VOLUME_ROOT";

    // The mount point that holds `path`, none when the path can't be read. Tests replace the
    // lookup to stand for removable disks, or set kTestVolumeRootVariable; nothing else does.
    using VolumeRootLookup = std::function<std::optional<QString>(const QString& path)>;
    static std::optional<QString> volumeRoot(const QString& path);
    static void setVolumeRootLookupForTesting(VolumeRootLookup lookup);
};

} // namespace varnel
