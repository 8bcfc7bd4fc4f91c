#pragma once

#include "shell/LegalAcceptanceRecord.h"
#include "shell/LegalDocuments.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <variant>

namespace varnel {

class UserDefaults;

// The append-only history of legal acceptances kept in the user defaults. Main thread only,
// except documentDigests(), which is computed once and thread-safe.
namespace LegalAcceptance {

// User-defaults key of the history: a data value holding the JSON array of records.
inline constexpr const char* kHistoryKey = "varnelLegalAcceptanceHistory";
// Prefix of the keys under which an unreadable history is copied aside.
inline constexpr const char* kUnreadablePrefix = "varnelLegalAcceptanceHistory.unreadable.";

// 64 lower-case hex digits of the SHA-256 of the text's UTF-8 bytes, exactly as built in.
QString digest(const QString& text);
// The digests of licence, schedule, privacy and notices, in that order.
const std::array<QString, 4>& documentDigests();

class Store {
public:
    explicit Store(UserDefaults& defaults) : m_defaults(&defaults) {}

    struct Unreadable {
        QJsonValue stored; // the value found under the key, unchanged
    };
    struct Empty {};
    using Loaded = std::variant<QList<Record>, Unreadable, Empty>;

    Loaded load() const;
    // True when the history now ends with `record`. A record with either flag false is
    // refused. An unreadable history is copied aside under a fresh unreadable key (and
    // confirmed) before the history restarts with the record.
    bool append(const Record& record) const;
    // True when any stored record accepts the current identifiers and texts with both flags.
    bool hasAcceptedCurrent() const;

private:
    UserDefaults* m_defaults;
};

} // namespace LegalAcceptance
} // namespace varnel
