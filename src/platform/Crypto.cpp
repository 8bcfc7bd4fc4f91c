/*
 * Hashes data with SHA-256 and encrypts or decrypts it with AES-256-GCM, all through OpenSSL. The
 * hash of a file is built up block by block in one digest context, while data in memory is hashed
 * in a single call. seal() takes its nonce from randomBytes() and stores nonce and tag around the
 * ciphertext, so open() needs only that array and the same key. No state is kept between calls.
 */
#include "platform/Crypto.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <memory>

namespace varnel::crypto {
namespace {

// Lets unique_ptr release the context on every return path, the early ones included.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

// data() detaches a shared array, so OpenSSL writes into bytes that no other copy sees.
auto* bytes(QByteArray& data) { return reinterpret_cast<unsigned char*>(data.data()); }
auto* bytes(const QByteArray& data) { return reinterpret_cast<const unsigned char*>(data.constData()); }

} // namespace

QByteArray sha256(const QByteArray& data)
{
    QByteArray digest(32, '\0');
    unsigned int length = 0;
    EVP_Digest(data.constData(), static_cast<size_t>(data.size()), bytes(digest), &length, EVP_sha256(), nullptr);
    return digest;
}

QString sha256Hex(const QByteArray& data)
{
    return QString::fromLatin1(sha256(data).toHex());
}

std::optional<QString> sha256HexOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    QByteArray block(1 << 20, '\0');
    for (;;) {
        // 0 marks the end of the file and a negative result an error, so a read that fails midway
        // gives nullopt and not the hash of the part read so far.
        const qint64 read = file.read(block.data(), block.size());
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        EVP_DigestUpdate(context.get(), block.constData(), static_cast<size_t>(read));
    }
    QByteArray digest(32, '\0');
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), bytes(digest), &length);
    return QString::fromLatin1(digest.toHex());
}

QByteArray randomBytes(int count)
{
    QByteArray out(count, '\0');
    if (count > 0 && RAND_bytes(bytes(out), count) != 1)
        std::abort();
    return out;
}

QByteArray seal(const QByteArray& plaintext, const QByteArray& key)
{
    if (key.size() != kKeyBytes)
        return {};
    const QByteArray nonce = randomBytes(kNonceBytes);
    CipherContext context(EVP_CIPHER_CTX_new());
    QByteArray ciphertext(plaintext.size(), '\0');
    QByteArray tag(kTagBytes, '\0');
    int length = 0;
    // The cipher is set first without key or nonce, because the nonce length must be known before
    // the nonce is passed in. The tag exists only after the final step.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1
        || EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1
        || EVP_EncryptUpdate(context.get(), bytes(ciphertext), &length, bytes(plaintext), static_cast<int>(plaintext.size())) != 1
        || EVP_EncryptFinal_ex(context.get(), bytes(ciphertext) + length, &length) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, bytes(tag)) != 1)
        return {};
    // 5 bytes of plaintext give 12 + 5 + 16 = 33 bytes.
    return nonce + ciphertext + tag;
}

std::optional<QByteArray> open(const QByteArray& sealed, const QByteArray& key)
{
    // The shortest valid input is 28 bytes, the sealed form of an empty plaintext; the check also
    // keeps the length passed to mid() from going negative.
    if (key.size() != kKeyBytes || sealed.size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    const QByteArray nonce = sealed.left(kNonceBytes);
    const QByteArray ciphertext = sealed.mid(kNonceBytes, sealed.size() - kNonceBytes - kTagBytes);
    // Not const, because EVP_CIPHER_CTX_ctrl takes a plain void pointer.
    QByteArray tag = sealed.right(kTagBytes);
    QByteArray plaintext(ciphertext.size(), '\0');
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    // The tag must be set before the final step, which compares it. Until that step succeeds the
    // decrypted bytes are unverified, so they are not handed out on failure.
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1
        || EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1
        || EVP_DecryptUpdate(context.get(), bytes(plaintext), &length, bytes(ciphertext), static_cast<int>(ciphertext.size())) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, bytes(tag)) != 1
        || EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + length, &length) != 1)
        return std::nullopt;
    return plaintext;
}

} // namespace varnel::crypto
