#pragma once

#include <QString>

#include <optional>

namespace varnel {

// Where Secure Mode keeps its own copies of files (decodes, converted copies), in a folder named
// `folderName`: a vault file's in the vault's work folder, another file's in this process's
// private work folder. Read on the main thread (Secure Mode's state lives there) when a lookup is
// asked for, and handed to the worker that looks: nothing is made and no file is looked at.
struct SecureCopyFolders {
    bool active = false;
    std::optional<QString> vault; // the mounted vault
    QString vaultFolder;          // copies of its files
    QString privateFolder;        // copies of files outside it; empty without a private folder

    // The folder of the copy of `trackPath` in Secure Mode; empty outside Secure Mode or without
    // a folder for it. Reads nothing: any thread.
    QString folderFor(const QString& trackPath) const;

    // Main thread.
    static SecureCopyFolders current(const QString& folderName);
};

} // namespace varnel
