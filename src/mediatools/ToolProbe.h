#pragma once

#include <QString>

#include <optional>

namespace varnel {

// The version probe of a tool: runs `<executable> -version` and checks that the tool answers
// as itself. Blocking (at most kTimeLimitMs); callable from any thread, the main thread
// included. Never throws; changes nothing on disk.
class ToolProbe {
public:
    struct Report {
        QString url;     // the probed file's path
        QString version; // the first non-empty line of the output, as printed
        friend bool operator==(const Report&, const Report&) = default;
    };

    // A report when the launch works, the tool exits with status 0 within the time limit,
    // its output is valid UTF-8 and the first non-empty line, lower-cased, begins with
    // `toolName` followed by " version". A tool still running at the limit is killed.
    static std::optional<Report> run(const QString& executable, const QString& toolName);

    static constexpr int kTimeLimitMs = 10'000;
};

} // namespace varnel
