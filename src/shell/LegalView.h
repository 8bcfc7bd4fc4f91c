#pragma once

#include "shell/ShellWindowHooks.h"
#include "sharedui/OlvexBackdrop.h"

class QAbstractButton;

namespace varnel {

class LegalDocumentReader;

// The content of the "legal" window, 620 by 520 on the kit's backdrop: the document reader
// (starting on the licence), then "Save Documents…" and "Contact Support". Saving asks for a
// file (proposing "Olvex Varnel Media Player — Terms VARNEL-EULA-2026-11-10.txt") and writes
// the licence, privacy notice and notices to it atomically; a failed write shows
// "Couldn't save the documents" with the reason and leaves an existing file as it was.
// Cancelling writes nothing. Opened again after a close, it starts on the licence again.
// Main thread only.
class LegalView : public olvex::OlvexBackdrop {
public:
    static constexpr int kWidth = 620;
    static constexpr int kHeight = 520;
    static constexpr const char* kSaveErrorTitle = "Couldn't save the documents";

    explicit LegalView(ShellWindowHooks hooks, QWidget* parent = nullptr);

    LegalDocumentReader* reader() const { return m_reader; }
    QAbstractButton* saveButton() const { return m_save; }
    QAbstractButton* supportButton() const { return m_support; }

    // What "Save Documents…" does; true when a file was written.
    bool saveDocuments();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    ShellWindowHooks m_hooks;
    LegalDocumentReader* m_reader;
    QAbstractButton* m_save;
    QAbstractButton* m_support;
};

} // namespace varnel
