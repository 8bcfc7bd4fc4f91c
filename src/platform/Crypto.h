#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace varnel::crypto {

// Lower-case hex SHA-256 of `data`.
QString sha256Hex(const QByteArray& data);
// Raw 32-byte SHA-256 of `data`.
QByteArray sha256(const QByteArray& data);
// Lower-case hex SHA-256 of a file, read in blocks; nullopt when it can't be read.
std::optional<QString> sha256HexOfFile(const QString& path);

// `count` bytes from the operating system's secure random source. Aborts rather than
// returning weak bytes.
QByteArray randomBytes(int count);

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

// AES-256-GCM. The sealed form is nonce (12 bytes) + ciphertext + tag (16 bytes), with a
// fresh random nonce per call. `key` must be 32 bytes; otherwise seal returns an empty
// array.
QByteArray seal(const QByteArray& plaintext, const QByteArray& key);
// Opens what seal() made; nullopt when the key is wrong, the data was altered or is short.
std::optional<QByteArray> open(const QByteArray& sealed, const QByteArray& key);

} // namespace varnel::crypto
