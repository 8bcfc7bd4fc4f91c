#pragma once

#include "playback/PlayHistory.h"

#include <QByteArray>

#include <optional>

namespace varnel {

// The stored form of a PlayHistory: compact UTF-8 JSON
// {"entries":[{"kind":"music"|"video","lastPlayedAt":seconds since 2001,"position":seconds,
// "trackID":path},…]}, newest first. Reading needs "entries" and all four members of every
// entry (other members are ignored); a wrong type, another kind or a number that is no date
// makes the whole value unreadable. Any thread.
QByteArray encodePlayHistory(const PlayHistory& history);
std::optional<PlayHistory> decodePlayHistory(const QByteArray& bytes);

} // namespace varnel
