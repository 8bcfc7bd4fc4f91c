#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace varnel {

// The document of the documents window: which PDF it shows, its title, and whether it was
// opened while Secure Mode was on (leaving Secure Mode closes such a document, and only such
// a one). Main thread.
class DocumentSession : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kWindowID = "document-viewer";
    static constexpr const char* kWindowTitle = "Olvex Varnel Media Player — Documents";

    static DocumentSession& shared();

    const std::optional<QString>& path() const { return m_path; }
    // The file name without its last extension; empty while nothing is shown.
    const QString& title() const { return m_title; }
    bool openedWhileSecure() const { return m_openedWhileSecure; }

    // Shows `path` ("/x/Report.final.pdf" is titled "Report.final"), noting whether Secure
    // Mode is on. The caller opens the window.
    void open(const QString& path);
    // Only for a document opened while Secure Mode was on: clears it and asks the window to
    // close. Otherwise nothing.
    void close();
    // Forgets the document without condition (the window was closed).
    void clear();

signals:
    void changed();
    void windowCloseRequested();

private:
    std::optional<QString> m_path;
    QString m_title;
    bool m_openedWhileSecure = false;
};

} // namespace varnel
