#pragma once

#include "shell/LegalDocuments.h"

#include <QWidget>

class QPlainTextEdit;

namespace olvex {
class OlvexSegmentBar;
}

namespace varnel {

// The legal documents side by side: a segment bar of "Licence", "Product Schedule",
// "Privacy" and "Notices" over the chosen document's text, shown unchanged, selectable, in a
// scrolling area. Every reader starts on the licence. Main thread only.
class LegalDocumentReader : public QWidget {
    Q_OBJECT
public:
    explicit LegalDocumentReader(QWidget* parent = nullptr);

    // "Licence", "Product Schedule", "Privacy", "Notices".
    static QString title(LegalDocuments::Document document);

    LegalDocuments::Document selection() const { return m_selection; }
    void setSelection(LegalDocuments::Document document);
    olvex::OlvexSegmentBar* segmentBar() const { return m_bar; }
    QPlainTextEdit* textView() const { return m_text; }

private:
    LegalDocuments::Document m_selection = LegalDocuments::Document::Licence;
    olvex::OlvexSegmentBar* m_bar;
    QPlainTextEdit* m_text;
};

// The three texts a user saves, as one file: the licence (which ends with the schedule), the
// privacy notice and the notices, each pair separated by "\n\n==========\n\n".
QString legalDocumentsSaveText();
// "Olvex Varnel Media Player — Terms VARNEL-EULA-2026-11-10.txt"
QString legalDocumentsSaveName();
// Writes legalDocumentsSaveText() as UTF-8, atomically; false with the reason on failure (the
// old file, if any, is untouched).
bool saveLegalDocuments(const QString& path, QString* error);

} // namespace varnel
