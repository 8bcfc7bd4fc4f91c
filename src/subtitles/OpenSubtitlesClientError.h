#pragma once

#include <QString>

namespace varnel {

// Every failure of the subtitle client. `description` is the developer-facing text; what the
// user sees comes from OpenSubtitlesClient::message, which never shows an error body.
struct OpenSubtitlesClientError {
    enum class Kind {
        http,               // a status outside 200…299; `body` holds at most its first 200 bytes
        missingKey,         // no consumer key: nothing was sent
        badResponse,        // an answer of the wrong shape, an oversized body or an unsafe link
        unreachable,        // transport failure: no network, time-out, TLS failure, non-https base
        keyringUnavailable, // the sign-in token could not be stored
    };

    Kind kind = Kind::unreachable;
    int status = 0;
    QString body;

    static OpenSubtitlesClientError http(int status, QString body) { return {Kind::http, status, std::move(body)}; }
    static OpenSubtitlesClientError of(Kind kind) { return {kind, 0, {}}; }

    QString description() const;
    bool operator==(const OpenSubtitlesClientError&) const = default;
};

} // namespace varnel
