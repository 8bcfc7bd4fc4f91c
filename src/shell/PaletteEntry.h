#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

// One place the command palette can open, with the everyday words people type for it.
struct PaletteEntry {
    QString id;
    QString title;          // shown and searched first
    QString workspaceTitle; // shown upper-cased at the row's end
    QString workspaceID;
    std::optional<QString> segmentID; // none: the workspace's remembered page
    QStringList keywords;             // all lower case

    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;

    // The eleven entries, in table order. Built once; any thread.
    static const QList<PaletteEntry>& all();

    // The query trimmed and lower-cased; empty gives `entries` unchanged. Otherwise the
    // entries whose lower-cased title contains it, then those with a keyword that contains it
    // (a case-sensitive test on the stored keywords), each group in table order, each entry
    // once. Pure.
    static QList<PaletteEntry> filter(const QList<PaletteEntry>& entries, const QString& query);
};

} // namespace varnel
