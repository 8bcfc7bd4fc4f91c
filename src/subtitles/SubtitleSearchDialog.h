#pragma once

#include "subtitles/SubtitleSearchResult.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace olvex {
class OlvexButton;
}

namespace varnel {

class SubtitleSearchController;

// The "Find Subtitles" window (560 × 580) over a SubtitleSearchController: the search row,
// the no-key banner, the message line, the hits with their Download buttons, the optional
// account panel and the footer. Every text from the service is shown as plain text.
//
// Main thread. The window does not own the controller; closing it calls
// releaseWhenIdle(), so pending work finishes without the window.
class SubtitleSearchDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 580;

    SubtitleSearchDialog(SubtitleSearchController* controller, std::function<void(const QUrl&)> openUrl,
                         QWidget* parent = nullptr);
    ~SubtitleSearchDialog() override;

    SubtitleSearchController* controller() const { return m_controller; }

    // For tests and the review screenshots.
    QLineEdit* queryField() const { return m_query; }
    olvex::OlvexButton* searchButton() const { return m_searchButton; }
    QLabel* messageLine() const { return m_message; }
    QWidget* banner() const { return m_banner; }
    QWidget* signInForm() const { return m_form; }
    QList<olvex::OlvexButton*> downloadButtons() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildAccountPanel(QVBoxLayout* layout);
    void refresh();
    void rebuildRows();
    QWidget* makeRow(const SubtitleSearchResult& result);

    QPointer<SubtitleSearchController> m_controller;
    std::function<void(const QUrl&)> m_openUrl;

    QLineEdit* m_query = nullptr;
    QComboBox* m_languageMenu = nullptr;
    olvex::OlvexButton* m_searchButton = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_message = nullptr;
    QStackedWidget* m_resultsStack = nullptr;
    QWidget* m_rowsHost = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QToolButton* m_accountToggle = nullptr;
    QWidget* m_accountContent = nullptr;
    QWidget* m_signedInRow = nullptr;
    QWidget* m_signingInRow = nullptr;
    QLabel* m_signedInStatus = nullptr;
    QWidget* m_form = nullptr;
    QWidget* m_credentialsRow = nullptr;
    QWidget* m_consentBlock = nullptr;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_password = nullptr;
    olvex::OlvexButton* m_signInButton = nullptr;
    QCheckBox* m_consent = nullptr;
    QLabel* m_consentText = nullptr;
    QLabel* m_formStateLine = nullptr;

    // What the rows were last built from.
    QList<SubtitleSearchResult> m_shownResults;
    std::optional<qint64> m_shownDownloadingID;
    bool m_rowsBuilt = false;
};

} // namespace varnel
