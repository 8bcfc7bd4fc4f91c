#pragma once

#include "pages/TagEditPlan.h"
#include "pages/TagEditRun.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;

namespace olvex {
class OlvexButton;
}

namespace varnel {

class LibraryModel;

// The sheet that rewrites the title (one track only), artist, album and genre of tracks: the
// fields open with the values the tracks share, Save writes only the fields changed since,
// file by file, and closes when all are written; a failure stays open naming the file. Save
// waits for an ffmpeg tool and a change. While a run writes the sheet can't be closed (Esc,
// the window's close, any reject), so a failure always has the sheet to show it. Main thread
// only; shown window-modal over its page.
class TagEditSheet : public QDialog {
    Q_OBJECT
public:
    struct Services {
        LibraryModel* library = nullptr;
        TagEditRun::Writer writer = TagEditRun::defaultWriter();
        // Whether an ffmpeg tool is found; asked at every refresh (default ToolInstaller::locate).
        std::function<bool()> ffmpegFound;
        // Run when a write run ends (Secure Mode's rescan while the mode is on).
        std::function<void()> afterRun;
    };

    TagEditSheet(QList<Track> tracks, Services services, QWidget* parent = nullptr);

    // Opens the sheet window-modal over `parent`; it deletes itself when closed.
    static TagEditSheet* present(const QList<Track>& tracks, Services services, QWidget* parent);

    TagFields fields() const;
    void setFields(const TagFields& fields);
    bool canSave() const;
    bool isSaving() const { return m_saving; }
    QString errorText() const;
    QString warningText() const;
    QLineEdit* field(QString Track::*tag) const;
    void save();

    // Refused while a run writes: the sheet closes when the run is complete, or by Cancel.
    void done(int result) override;

private:
    void refresh();

    QList<Track> m_tracks;
    Services m_services;
    TagFields m_original;
    bool m_saving = false;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_artist;
    QLineEdit* m_album;
    QLineEdit* m_genre;
    QLabel* m_warning;
    QLabel* m_error;
    QProgressBar* m_spinner;
    QLabel* m_progress;
    olvex::OlvexButton* m_save;
    olvex::OlvexButton* m_cancel;
};

} // namespace varnel
