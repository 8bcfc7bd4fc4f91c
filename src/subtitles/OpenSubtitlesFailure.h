#pragma once

#include <QString>

namespace varnel {

// The texts shown when the subtitle service answers with an HTTP error, by operation.
struct OpenSubtitlesFailure {
    enum class Operation { login, search, download };

    // The first matching row of the status table; `supportAddress` ends the 403 refusal text.
    static QString message(int status, Operation operation, const QString& supportAddress);
    // "OpenSubtitles could not be reached."
    static QString unreachable();
};

} // namespace varnel
