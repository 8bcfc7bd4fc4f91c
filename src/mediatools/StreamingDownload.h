#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace varnel {

// Fetches one file over HTTP(S) straight to disk with progress, for the tool installer. The
// body is streamed into "varnel-tool-<UUID>" in the user's private temporary folder, never
// held in memory. No retry, no resumption, no cancellation; Qt's redirect rules apply.
//
// Threads: call from the main thread; progress and the result arrive there.
class StreamingDownload {
public:
    struct Result {
        std::optional<QString> path; // the downloaded file, owned (and deleted) by the caller
        QString failure;             // otherwise: "HTTP 404", the network or file error's text
    };
    // A fraction in 0...1: bytes so far over the announced length (capped at 1), reported
    // only when the server announced a length, and 1.0 once the file is saved.
    using Progress = std::function<void(double)>;
    using Completion = std::function<void(const Result&)>;

    // `done` is called exactly once; on failure no file is left behind. A status other than
    // 200 is a failure, other 2xx codes included.
    static void run(const QUrl& url, Progress progress, Completion done, QObject* context = nullptr);

    static constexpr const char* kFilePrefix = "varnel-tool-";
};

} // namespace varnel
