#pragma once

#include "convert/EditSource.h"
#include "editor/EditorChoices.h"
#include "editor/EditorClipInfo.h"
#include "editor/EditorMode.h"
#include "editor/EditorSizeEstimate.h"
#include "editor/EditorSplitRules.h"
#include "editor/EditorZoom.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace varnel {

// The state of one editor: the listed files (absolute, standardised paths), the one being
// edited, the mode and choices, the trim range and split points of the current file, the clips
// muted in a join, what is known of each file, and the timeline's zoom. The views observe
// `changed` and call the operations; nothing here reports an error: unusable input is skipped
// and a refused edit sets `notice`.
//
// Main thread only. Work that leaves it (folder listings, probes, key-frame reads) comes back
// through the services' callbacks, which must run on the main thread; each callback holds the
// model by QPointer and does nothing once it is gone.
class EditorModel : public QObject {
    Q_OBJECT
public:
    using ClipInfo = EditorClipInfo;
    using TrimRange = std::pair<double, double>; // seconds, low ≤ high

    // What the model uses of the world; tests hand in fakes answering when they choose.
    struct Services {
        using FactsDone = std::function<void(double duration, PictureSize size)>;
        using DurationDone = std::function<void(std::optional<double> seconds)>;
        using SourceDone = std::function<void(std::optional<EditSource>)>;
        using KeyframesDone = std::function<void(QList<double> secondsAscending)>;
        using FilesDone = std::function<void(QStringList files)>;
        using SizeDone = std::function<void(std::int64_t bytes)>;

        // The file's size in bytes; 0 when unreadable.
        std::function<void(const QString& path, SizeDone)> fileSize;
        // The media framework's length and displayed picture size; 0 and a zero size on any
        // failure. Empty: the probe alone measures the file.
        std::function<void(const QString& path, FactsDone)> mediaFacts;
        // The tags' length, the fallback when the media framework gives none.
        std::function<void(const QString& path, DurationDone)> tagDuration;
        // The conversion queue's ffprobe reading of the file.
        std::function<void(const QString& path, SourceDone)> probeSource;
        // The first video stream's key frames; empty when they can't be read.
        std::function<void(const QString& path, KeyframesDone)> readKeyframes;
        // The media files under the folders, in any order (listed off the main thread).
        std::function<void(const QStringList& folders, FilesDone)> listFolders;
        // Which of the paths are folders (a look at each path's disk, made off the main
        // thread). Empty: every path is taken for a file.
        std::function<void(const QStringList& paths, FilesDone)> findFolders;

        // MediaFacts, TagReader, ConvertModel::shared()'s probe, KeyframeReader and
        // collectMediaFiles.
        static Services system();
    };

    explicit EditorModel(Services services = Services::system(), QObject* parent = nullptr);
    ~EditorModel() override;

    // ---- State ------------------------------------------------------------------------------
    EditorMode mode() const { return m_mode; }
    void setMode(EditorMode mode);
    const QStringList& files() const { return m_files; }
    const std::optional<QString>& selected() const { return m_selected; }
    const QHash<QString, ClipInfo>& info() const { return m_info; }
    const EditorChoices& choices() const { return m_choices; }
    void setChoices(const EditorChoices& choices);
    const std::optional<TrimRange>& trim() const { return m_trim; }
    void setTrim(std::optional<TrimRange> trim);
    const QList<double>& cuts() const { return m_cuts; }
    const QSet<QString>& mutedClips() const { return m_mutedClips; }
    bool isManuallyOrdered() const { return m_isManuallyOrdered; }
    bool isReadingFolders() const { return !m_listings.empty(); }
    const std::optional<QString>& notice() const { return m_notice; }
    void setNotice(std::optional<QString> notice);
    bool applyToAll() const { return m_applyToAll; }
    void setApplyToAll(bool applyToAll);
    const QHash<QString, EditSource>& sources() const { return m_sources; }
    const QHash<QString, QList<double>>& keyframes() const { return m_keyframes; }
    const std::optional<int>& armedPart() const { return m_armedPart; }
    void setArmedPart(std::optional<int> part);
    // The time the last successful addSplit stored (its key frame when lossless); the timeline
    // seeks there.
    double lastAddedCut() const { return m_lastAddedCut; }
    double zoom() const { return m_zoom.zoom; }
    double viewStart() const { return m_zoom.viewStart; }
    // The timeline's panning writes the window directly.
    void setZoomWindow(double zoom, double viewStart);

    // The selected file, else the first listed one.
    std::optional<QString> current() const;
    // The current file's entry; all zero without a current file or entry.
    ClipInfo currentInfo() const;
    // The files a run acts on outside Join: the current file alone when the mode can act on
    // every file but applyToAll is off; else every file.
    QStringList targets() const;

    // ---- Files (EditorModel.cpp) ------------------------------------------------------------
    // Dropped or picked paths: plain files are added now, folders listed in the background.
    void addURLs(const QStringList& paths);
    // Media files only, each path once, merged into name order unless moved by hand.
    void addFiles(const QStringList& paths);
    void sortByName();
    // Empties the list and what is known of it; the mode, choices and key frames stay.
    void clear();
    void move(qsizetype from, qsizetype to);
    void select(const std::optional<QString>& path);
    void toggleMute(const QString& path);
    void remove(const QString& path);
    // Secure Mode's close: takes out every file under one of the roots, with its facts. Those
    // spelled under one go at once; the others are resolved off the main thread and go when
    // answered inside, or when not answered within kCloseAnswerBoundMs.
    static constexpr int kCloseAnswerBoundMs = 2000;
    void dropFilesUnder(const QStringList& roots);

    // ---- Split points, trim and zoom (EditorModelTimeline.cpp) ------------------------------
    bool addSplit(double time);
    std::optional<double> moveSplit(qsizetype index, double time);
    void removeSplit(qsizetype index);
    std::optional<double> moveArmedSplit(double time);
    QList<double> partBounds() const;
    void snapCutsToKeyframes();
    QList<double> currentKeyframes() const;
    double snapNewSplit(double time) const;
    std::optional<double> snapMovedSplit(double time, double low, double high) const;
    double maxZoom() const;
    void setZoom(double zoom, double playhead);
    void resetZoom();
    void followPlayhead(double playhead);

    // ---- Estimates (EditorModelTimeline.cpp) ------------------------------------------------
    QString sizeEstimate() const;
    std::int64_t partSize(double seconds) const;
    // Positions in `files` of the muted files.
    std::set<int> mutedClipIndexes() const;

signals:
    // After any state change; the views read what they show again.
    void changed();

private:
    struct Listing;

    // ---- Clip facts (EditorModelLoading.cpp) ------------------------------------------------
    void loadClipInfo(const QString& path);
    void loadClipFacts(const QString& path, std::int64_t bytes);
    void finishClipInfo(const QString& path, std::int64_t bytes, double duration, PictureSize size);
    void loadKeyframes(const QString& path);
    void publishInfo(const QString& path, const ClipInfo& info);
    void sortDropped(const std::shared_ptr<Listing>& listing, const QStringList& paths, const QStringList& folders);
    void finishListing(const std::shared_ptr<Listing>& listing, QStringList files);
    // Takes out those of `files` still listed, with their facts.
    void dropFiles(const QSet<QString>& files);

    // What the split rules know of the current file.
    SplitClip splitClip() const;
    EditorSizeEstimate::Clip estimateClip(const QString& path) const;
    void changeCuts(QList<double> cuts);

    Services m_services;
    EditorMode m_mode = EditorMode::Video;
    QStringList m_files;
    std::optional<QString> m_selected;
    QHash<QString, ClipInfo> m_info;
    EditorChoices m_choices;
    std::optional<TrimRange> m_trim;
    QList<double> m_cuts;
    QSet<QString> m_mutedClips;
    bool m_isManuallyOrdered = false;
    std::optional<QString> m_notice;
    bool m_applyToAll = true;
    QHash<QString, EditSource> m_sources;
    // A cache for the model's life: a file listed again keeps its key frames.
    QHash<QString, QList<double>> m_keyframes;
    QSet<QString> m_keyframesLoading;
    std::optional<int> m_armedPart;
    double m_lastAddedCut = 0;
    EditorZoom m_zoom;
    // Folder listings under way; clear() forgets them so they add nothing.
    std::set<std::shared_ptr<Listing>> m_listings;
};

} // namespace varnel
