/*
 * Checks sealing by round trips and by damaging each part of a sealed string, then checks Base64
 * and MD5 from the digest header against known values. Keys are random on each run, so the sealing
 * tests compare sizes, inequality and reopened text, not fixed ciphertext.
 */
#include "server/store/Sealing.h"

#include <gtest/gtest.h>

#include "server/store/Digest.h"

namespace orvc {
namespace {

TEST(Sealing, OpensOnlyUnalteredBytesUnderTheirKeyAndAssociatedData) {
    const std::string key = randomBytes(kSealKeyBytes);
    // The explicit 12 keeps the zero byte and what follows it. The plaintext is 1012 bytes, its
    // sealed form 1040.
    const std::string plaintext = std::string("ledger\0bytes", 12) + std::string(1000, 'x');
    const std::string sealed = sealAes256Gcm(key, "bucket/key", plaintext);
    ASSERT_EQ(sealed.size(), kSealNonceBytes + plaintext.size() + kSealTagBytes);
    EXPECT_EQ(openAes256Gcm(key, "bucket/key", sealed), plaintext);
    EXPECT_NE(sealAes256Gcm(key, "bucket/key", plaintext).substr(0, kSealNonceBytes),
              sealed.substr(0, kSealNonceBytes))
        << "each seal takes a fresh nonce";
    EXPECT_EQ(sealed.find("ledger"), std::string::npos);

    // A flipped bit in the nonce, the body and the tag; cut short; another key or context.
    for (const size_t at : {size_t{0}, kSealNonceBytes + 5, sealed.size() - 1}) {
        // The offsets are 0, 12 + 5 = 17 and 1039, the last byte of the tag.
        std::string altered = sealed;
        altered[at] ^= 0x01;
        EXPECT_FALSE(openAes256Gcm(key, "bucket/key", altered)) << "byte " << at;
    }
    EXPECT_FALSE(openAes256Gcm(key, "bucket/key", sealed.substr(0, sealed.size() - 1)));
    // Twelve bytes cannot hold both nonce and tag, so the length check refuses this before any
    // decryption.
    EXPECT_FALSE(openAes256Gcm(key, "bucket/key", sealed.substr(0, kSealNonceBytes)));
    EXPECT_FALSE(openAes256Gcm(randomBytes(kSealKeyBytes), "bucket/key", sealed));
    EXPECT_FALSE(openAes256Gcm(key, "bucket/other", sealed));
    // An empty plaintext opens to an empty string, which differs from nullopt.
    EXPECT_EQ(openAes256Gcm(key, "", sealAes256Gcm(key, "", "")), std::string());
    EXPECT_THROW(sealAes256Gcm(key.substr(1), "", "x"), std::invalid_argument);
}

TEST(Base64, MatchesPublishedValuesAndRefusesOtherTexts) {
    // RFC 4648's vectors.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encode(plain), encoded);
        EXPECT_EQ(base64Decode(encoded), std::string(plain)) << encoded;
    }
    const std::string binary("\0\xff\x10 ", 4);
    EXPECT_EQ(base64Decode(base64Encode(binary)), binary);
    // In turn: a missing pad, a character outside the alphabet, a line break, too much padding,
    // and a space.
    for (const char* bad : {"Zg=", "Zm9v!A==", "Zm9v\nYmFy", "Z===", "Zm 9"}) {
        EXPECT_FALSE(base64Decode(bad)) << bad;
    }
    EXPECT_EQ(hexLower(md5("")), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
}  // namespace orvc
