#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace varnel {

// One queued ffmpeg job: an argument list (its output path last) and an optional second list
// for the same output, run when the first attempt fails. A plain value.
struct ConvertJob {
    struct State {
        enum class Kind { Running, Failed, Waiting, Done };
        Kind kind = Kind::Waiting;
        double progress = 0; // Running: 0…1 of the source written, -1 when not measurable
        QString text;        // Failed: shown to the user

        static State running(double progress) { return {Kind::Running, progress, {}}; }
        static State failed(QString text) { return {Kind::Failed, 0, std::move(text)}; }
        static State waiting() { return {Kind::Waiting, 0, {}}; }
        static State done() { return {Kind::Done, 0, {}}; }
        bool is(Kind k) const { return kind == k; }
        bool operator==(const State&) const = default;
    };

    QUuid id = QUuid::createUuid();
    QString source;
    QString output;
    QString label;
    QStringList arguments;
    std::optional<QStringList> fallbackArguments;
    double sourceDuration = 0;   // seconds; 0: probe the source
    double expectedDuration = 0; // seconds; > 0: the output must last at least 0.95 of it
    // Seconds of the source before a span that runs to the source's end: such an output must
    // last the source's length less this. 0 for every other job.
    double outputStart = 0;
    // Seconds of the source before a span with an end (a trim, a split's part); 0 otherwise.
    double spanStart = 0;
    // The files a join's output carries, in order; empty for every other job (its source).
    QStringList parts;
    State state = State::waiting();
    QStringList paths; // every file the job touches; filled in when appended

    bool operator==(const ConvertJob&) const = default;
};

} // namespace varnel
