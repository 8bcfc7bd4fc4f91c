#pragma once

#include "sharedui/OlvexBackdrop.h"

#include <optional>

class QLabel;
class QPdfDocument;
class QPdfView;
class QStackedLayout;

namespace varnel {

class DocumentSession;

// The documents window's content over a DocumentSession: the PDF, all pages in one column,
// fit to the width; or, with no document, "Open a PDF from the secure Folders view". Its
// title is the document's, else "Olvex Varnel Media Player — Documents"; at least 520 × 620.
// Closing it forgets the document; a session asking for the close hides it. Main thread.
class DocumentViewerWindow : public olvex::OlvexBackdrop {
    Q_OBJECT
public:
    explicit DocumentViewerWindow(DocumentSession& session, QWidget* parent = nullptr);

    bool isShowingDocument() const;
    int pageCount() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();

    DocumentSession& m_session;
    QPdfDocument* m_document = nullptr;
    QPdfView* m_view = nullptr;
    QLabel* m_empty = nullptr;
    QStackedLayout* m_stack = nullptr;
    std::optional<QString> m_shownPath;
};

} // namespace varnel
