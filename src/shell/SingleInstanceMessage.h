#pragma once

#include <QByteArray>
#include <QStringList>

namespace varnel {

// The message a later start of the player hands to the running one: a 4-byte big-endian
// length, then that many bytes of JSON {"files": [absolute paths…]}. Pure; any thread.
namespace SingleInstanceMessage {

inline constexpr int kHeaderBytes = 4;
// Above what a command line can carry (the kernel's argument limit is 2 MB by default).
inline constexpr qint64 kMaxBodyBytes = 8 * 1024 * 1024;

QByteArray encode(const QStringList& paths);

struct Reading {
    enum class State {
        Incomplete, // more bytes are needed
        Invalid,    // too long, or not in the form above: the peer is dropped
        Complete,
    };
    State state = State::Incomplete;
    QStringList paths; // when Complete
};

// Reads the message at the start of `received`, everything the peer sent so far.
Reading read(const QByteArray& received);

} // namespace SingleInstanceMessage
} // namespace varnel
