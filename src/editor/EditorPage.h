#pragma once

#include "convert/LanguageChoiceSheet.h"
#include "editor/EditorConvertQueue.h"
#include "editor/EditorModel.h"
#include "editor/EditorMusicSheet.h"
#include "editor/EditorPreview.h"
#include "editor/EditorThumbnails.h"
#include "sharedui/OlvexFilePicker.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace olvex {
class OlvexButton;
}

namespace varnel {

class ConvertJobsCard;
class ConvertModel;
class EditorFileList;
class EditorFilmstrip;
class EditorModeTabs;
class EditorOptions;
class SecureMode;
class ToolSetupModel;

// The Convert workspace: the editor. Owns one model, preview and filmstrip for its life; lays
// out the mode tabs, the file list, the preview, the timeline, the options and (while the queue
// holds jobs) the jobs card over a fixed action bar with the run button and one status line.
// Keeps the preview and filmstrip on the current file, stops Trim's playback at the trim end,
// takes dropped and picked files, shows the language and music sheets, and applies the launch
// switches each time it is shown.
//
// Main thread; the conversion queue must outlive it.
class EditorPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxColumnWidth = 1180;
    static constexpr int kFileListWidth = 320;
    static constexpr int kFilmstripFrames = 12;

    // What the page uses of the world; system() holds the application's.
    struct Services {
        EditorModel::Services model;
        EditorPreview::Services preview;
        SecureMode* secure = nullptr;
        // Its rowsChanged() asks the run button's state again; none watches nothing.
        ToolSetupModel* tools = nullptr;
        std::function<QStringList()> launchArguments;
        // The file list's frames; without an ffmpeg lookup the rows keep their placeholder.
        EditorThumbnails::Services thumbnails;

        static Services system();
    };

    explicit EditorPage(ConvertModel& convert, QWidget* parent = nullptr);
    EditorPage(ConvertModel& convert, Services services, QWidget* parent = nullptr);
    ~EditorPage() override;

    EditorModel& model() const { return *m_model; }
    EditorPreview& preview() const { return *m_preview; }
    EditorFilmstrip& filmstrip() const { return *m_strip; }

    // Why the run can't start now, or none; follows the model, the queue and the tools.
    const std::optional<QString>& disabledReason() const { return m_disabledReason; }
    QString actionTitle() const;
    QString saveRuleText() const;
    // The run button's action: queues the run of the current mode and choices.
    void runExport();
    // Hands `path` to the preview and the filmstrip; a video that needs preparing waits for
    // its length.
    void loadCurrent(const std::optional<QString>& path);
    // "-editor-fixture" files and "-editor-mode", unless this is a snapshot run.
    void applyLaunchSwitches();

    EditorModeTabs* modeTabs() const { return m_tabs; }
    EditorFileList* fileList() const { return m_fileList; }
    EditorOptions* options() const { return m_options; }
    olvex::OlvexButton* actionButton() const { return m_action; }
    QLabel* statusLine() const { return m_status; }
    // Present only while the queue holds a job.
    ConvertJobsCard* jobsCard() const { return m_jobs; }
    LanguageChoiceSheet* languageSheet() const { return m_languageSheet; }
    EditorMusicSheet* musicSheet() const { return m_musicSheet; }
    olvex::OlvexFilePicker* importer() const { return m_importer; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void build();
    void followModel();
    // Gives the file list its frames: a row asks when it is built, a file leaving the list
    // drops its frame.
    void showThumbnails(std::unique_ptr<EditorThumbnails> thumbnails);
    void dropUnlistedThumbnails();
    void followMedia();
    void followElapsed();
    void followJobs();
    void followPendingChoice();
    void refreshActionBar();
    void presentImporter();
    void presentMusicSheet();
    void togglePlayback();

    ConvertModel& m_convert;
    ConvertModelQueue m_queue;
    SecureMode& m_secure;
    std::function<QStringList()> m_launchArguments;
    std::unique_ptr<EditorModel> m_model;
    std::unique_ptr<EditorPreview> m_preview;
    std::unique_ptr<EditorFilmstrip> m_strip;
    std::unique_ptr<EditorThumbnails> m_thumbnails;
    // The files whose frames were asked for.
    QSet<QString> m_thumbnailed;

    // What the reactions last saw.
    std::optional<QString> m_lastCurrent;
    QHash<QString, EditorClipInfo> m_lastInfo;
    std::optional<QString> m_lastMedia;
    std::optional<QString> m_disabledReason;

    EditorModeTabs* m_tabs = nullptr;
    EditorFileList* m_fileList = nullptr;
    EditorOptions* m_options = nullptr;
    QVBoxLayout* m_column = nullptr;
    ConvertJobsCard* m_jobs = nullptr;
    olvex::OlvexButton* m_action = nullptr;
    QLabel* m_status = nullptr;
    QPointer<LanguageChoiceSheet> m_languageSheet;
    QPointer<EditorMusicSheet> m_musicSheet;
    QPointer<olvex::OlvexFilePicker> m_importer;
};

} // namespace varnel
