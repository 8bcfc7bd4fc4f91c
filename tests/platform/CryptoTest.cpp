/*
 * Checks hashing against fixed digests, and sealing through round trips, wrong keys and altered
 * bytes. Sealed data carries its nonce and tag with it, so opening needs nothing but the key.
 */
#include "platform/Crypto.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnel;

TEST(CryptoTest, Sha256MatchesKnownDigests)
{
    EXPECT_EQ(crypto::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(crypto::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    test::TempDir dir;
    // The extra 17 bytes make the last block a short one, which a reader handling only full blocks
    // would lose.
    const QByteArray big(3 * 1024 * 1024 + 17, 'x'); // spans several read blocks
    const QString path = dir.write("big.bin", big);
    EXPECT_EQ(crypto::sha256HexOfFile(path).value(), crypto::sha256Hex(big));
    EXPECT_FALSE(crypto::sha256HexOfFile(dir.file("missing")).has_value());
}

TEST(CryptoTest, SealOpensWithTheSameKeyOnly)
{
    const QByteArray key = crypto::randomBytes(crypto::kKeyBytes);
    const QByteArray message("the vault password");
    const QByteArray sealed = crypto::seal(message, key);
    ASSERT_EQ(sealed.size(), message.size() + crypto::kNonceBytes + crypto::kTagBytes);
    EXPECT_EQ(crypto::open(sealed, key).value(), message);

    // Fresh nonce each time.
    EXPECT_NE(crypto::seal(message, key), sealed);

    EXPECT_FALSE(crypto::open(sealed, crypto::randomBytes(crypto::kKeyBytes)).has_value());
    QByteArray tampered = sealed;
    // One flipped bit is enough for the tag check to fail, and the result is then empty instead of
    // garbled text.
    tampered[crypto::kNonceBytes] = static_cast<char>(tampered[crypto::kNonceBytes] ^ 1);
    EXPECT_FALSE(crypto::open(tampered, key).has_value());
    EXPECT_FALSE(crypto::open(sealed.left(10), key).has_value());
    // A key of the wrong length gives an empty array, which can't be mistaken for a sealed message
    // since even an empty one holds a nonce and a tag.
    EXPECT_TRUE(crypto::seal(message, QByteArray(16, 'k')).isEmpty());
}

TEST(CryptoTest, EmptyPlaintextRoundTrips)
{
    const QByteArray key = crypto::randomBytes(crypto::kKeyBytes);
    EXPECT_EQ(crypto::open(crypto::seal({}, key), key).value(), QByteArray());
}
