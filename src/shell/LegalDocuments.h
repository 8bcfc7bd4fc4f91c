#pragma once

#include <QString>

#include <array>

namespace varnel {

// The four legal documents the user accepts before first use, with their version
// identifiers. The texts are built into the program (resources/legal) and are shown, saved
// and digested exactly as they stand. Safe from any thread.
namespace LegalDocuments {

enum class Document { Licence, Schedule, Privacy, Notices };
inline constexpr std::array<Document, 4> kAll{Document::Licence, Document::Schedule, Document::Privacy,
                                              Document::Notices};

inline constexpr const char* kEulaVersion = "VARNEL-EULA-2026-11-10";
inline constexpr const char* kScheduleVersion = "VARNEL-SCHEDULE-2026-11-10";
inline constexpr const char* kPrivacyVersion = "VARNEL-PRIVACY-2026-11-07";
inline constexpr const char* kNoticesVersion = "VARNEL-NOTICES-2026-11-05";
// The acceptance interface's own identifier, stored in every record.
inline constexpr const char* kInterfaceVersion = "VARNEL-ACCEPT-UI-2026-11-05";

QString versionIdentifier(Document document);

// The document's whole text. The licence agreement ends with an empty line followed by the
// whole schedule, so showing, saving or digesting it always includes the schedule. Aborts
// when the program was linked without its legal resources: a record must never be made over
// a missing text.
QString text(Document document);

} // namespace LegalDocuments
} // namespace varnel
