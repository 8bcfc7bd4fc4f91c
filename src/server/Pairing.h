#pragma once

#include <QString>

namespace varnel {

// Pairing codes and device tokens. Both come only from the system's secure random source
// (crypto::randomBytes aborts rather than hand out weak bytes). Pure otherwise; any thread.
namespace Pairing {

// The 32 characters a code is drawn from: A–Z without I and O, and 2–9.
inline constexpr char kCodeAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// `length` characters, each uniform over the alphabet.
QString makeCode(int length);
// 32 random bytes in unpadded base64url: 43 characters.
QString makeToken();
// Upper-cased, with every whitespace character and every "-" removed.
QString normalise(const QString& text);
// Whether the typed code matches the expected one once both are normalised. The bytes are
// compared in full whatever differs, so the time taken tells nothing of where they differ.
bool codesMatch(const QString& typed, const QString& expected);

} // namespace Pairing

} // namespace varnel
