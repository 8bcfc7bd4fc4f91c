#pragma once

#include "sharedui/OlvexBackdrop.h"

#include <QStringList>
#include <QTimer>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace olvex {
class OlvexCard;
class OlvexWrappedText;
}

namespace varnel {

class AppUpdater;
class LegalAcceptanceModel;
class UserDefaults;

// "0 bytes" for nothing, else the byte count in decimal file-size units ("1.2 MB").
QString convertedSizeText(qint64 byteCount);

// The settings window's content: a form 420 wide on the kit's backdrop, its sections in a
// scroll area; the window is as tall as the sections, at most as tall as the screen's
// available height, and stands within that area, its frame counted; Esc or Ctrl+W closes it.
// While the settings file could not be written its reason stands above the scrolling sections,
// in the danger colour, until a later write succeeds. While the
// current legal documents are not accepted a notice stands first and the
// "Updates" section is disabled; accepting removes the notice and enables it at once. Then the
// sections whose subsystems are part of the build, in their order: "Secure Vault"
// (VaultSettingsSection), "Subtitles" (a note),
// "Converted Videos" (the size of the converted copies of the watched folders, measured each
// time the window is shown and after a deletion, and "Delete Converted Copies", which acts at
// once without asking) and "Updates" (the automatic-check switch, the last-check status and
// "Check for Updates…"), with "Phone & iPad" (PhoneSettingsSection, over ShellLinks' server)
// before "Updates".
//
// Main thread only. The models are not owned and must outlive the view; the converted-copy
// measure runs synchronously on the main thread, as the store's folders are few.
class SettingsView : public olvex::OlvexBackdrop {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr const char* kWindowID = "settings";
    static constexpr const char* kWindowTitle = "Settings";
    static constexpr const char* kAcceptNotice =
        "Accept the licence terms in the main window to use the network features below.";
    static constexpr const char* kSubtitlesNote =
        "Subtitle search is built in — nothing to set up. For a larger daily download quota, sign in with your own "
        "free OpenSubtitles account from the Find Subtitles window (the video's Subtitles menu › Search OpenSubtitles…).";

    // `watchedFolders` gives the library's watched folders when asked; `defaults` is the
    // settings file the sections write.
    SettingsView(LegalAcceptanceModel& legal, AppUpdater& updater, std::function<QStringList()> watchedFolders,
                 UserDefaults& defaults, QWidget* parent = nullptr);

    // The section titles in the order shown, the notice row (untitled) left out.
    QStringList sectionTitles() const;
    // The height the sections take, shown whole or not.
    int contentHeight() const;
    // The height that shows the failed save and the sections whole.
    int windowHeightWanted() const;
    // The failed save's line, fixed above the scrolling sections.
    olvex::OlvexWrappedText* saveProblemLine() const { return m_saveProblem; }
    QScrollArea* scrollArea() const { return m_scroll; }
    bool isNoticeShown() const;
    bool isUpdatesEnabled() const;
    // The failed save's text while it shows, else empty.
    QString saveProblemText() const;

    QLabel* convertedSizeLabel() const { return m_convertedSize; }
    QAbstractButton* deleteConvertedButton() const { return m_deleteConverted; }
    QCheckBox* automaticChecksSwitch() const { return m_automaticChecks; }
    QLabel* updateStatusLabel() const { return m_updateStatus; }
    QAbstractButton* checkForUpdatesButton() const { return m_checkForUpdates; }

    // Measures the converted copies afresh and shows the size.
    void refreshConvertedSize();
    void deleteConvertedCopies();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    olvex::OlvexCard* addSection(const QString& title);
    void applyAcceptance();
    void refreshUpdates();
    void refreshSaveProblem();
    void fitHeight();

    LegalAcceptanceModel& m_legal;
    AppUpdater& m_updater;
    std::function<QStringList()> m_watchedFolders;
    UserDefaults& m_defaults;
    QScrollArea* m_scroll;
    QWidget* m_content;          // what the scroll area shows
    QVBoxLayout* m_contentLayout; // the notice and the sections, in order
    QList<olvex::OlvexCard*> m_sections;
    olvex::OlvexWrappedText* m_saveProblem;
    olvex::OlvexCard* m_notice;
    olvex::OlvexCard* m_updates = nullptr;
    QLabel* m_convertedSize = nullptr;
    QAbstractButton* m_deleteConverted = nullptr;
    QCheckBox* m_automaticChecks = nullptr;
    QLabel* m_updateStatus = nullptr;
    QAbstractButton* m_checkForUpdates = nullptr;
    QTimer m_statusTimer; // keeps "Last checked …" current while the window shows
    bool m_onScreen = false; // exposed since last shown: placed, its frame known
};

} // namespace varnel
