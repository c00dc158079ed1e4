/*
 * Exercises CryptoAsymmetricManager against a sandboxed keychain, with OpenSSL called directly,
 * the openssl command line and a Python script as independent references. Free helpers convert
 * between hexadecimal, DER and key halves, and a cache hands out reference RSA keys by size. The
 * fixture builds a manager after the sandbox is set up, and tests plant or inspect keychain items
 * directly as well as through the manager. Failure tests build further managers from a function
 * that returns a keychain, so that chosen uses can be pointed at an unreadable file. Most cases
 * are table rows run under a trace, with log lines captured and compared.
 */
#include "app/domain/sync/cloud/api/CryptoAsymmetricManager.h"

#include <gtest/gtest.h>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <array>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "app/core/foundation/files/HexadecimalString.h"
#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace asymmetric_test {

namespace fs = std::filesystem;
using Manager = CryptoAsymmetricManager;

std::string hexOf(const fnd::Data& data) {
    return hexadecimalString(data);
}

// Characters that are not hexadecimal digits are skipped, so the spaces and line breaks that od
// prints, and the spaces inside some literals below, do no harm.
fnd::Data dataOfHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : hex) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    }
    // Testing i + 1 rather than size() - 1 keeps empty input from wrapping around. An odd digit at
    // the end is dropped: "abc" gives the single byte 0xab.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return fnd::Data(std::move(bytes));
}

// Repeatable filler: byte i is seed + 13 * i modulo 256, so seed 1 starts 1, 14, 27. Two different
// seeds differ at every position, and patternBytes(1, 0) is a single zero byte.
fnd::Data patternBytes(size_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 13);
    }
    return fnd::Data(std::move(bytes));
}

fnd::Data concat(const fnd::Data& first, const fnd::Data& second) {
    fnd::Data joined = first;
    joined.append(second);
    return joined;
}

// An RSA key of OpenSSL's making, in the forms the manager meets.
struct ReferenceKey {
    fnd::Data rawPrivate;  // PKCS #1 RSAPrivateKey
    fnd::Data rawPublic;   // PKCS #1 RSAPublicKey
    fnd::Data publicInfo;  // i2d_PUBKEY: SubjectPublicKeyInfo
};

// Follows the OpenSSL i2d convention of two calls: with a null output the writer returns just the
// length, then it fills a buffer of that size. A zero or negative length leaves the result empty.
template <typename Write>
fnd::Data derOf(EVP_PKEY* key, Write write) {
    const int length = write(key, nullptr);
    std::vector<uint8_t> bytes(length > 0 ? static_cast<size_t>(length) : 0);
    // The writer moves the pointer it is given past the last byte written, so it gets a separate
    // cursor and the vector's own pointer stays put.
    unsigned char* cursor = bytes.data();
    write(key, &cursor);
    return fnd::Data(std::move(bytes));
}

fnd::Data publicInfoOf(EVP_PKEY* key) {
    return derOf(key, [](EVP_PKEY* k, unsigned char** out) { return i2d_PUBKEY(k, out); });
}

// Makes a fresh RSA key and keeps it as encoded bytes alone. The context can go as soon as the key
// exists, but the key must live until its three encodings are taken.
ReferenceKey makeReferenceKey(int bits) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_keygen_init(context);
    EVP_PKEY_CTX_set_rsa_keygen_bits(context, bits);
    EVP_PKEY_keygen(context, &key);
    EVP_PKEY_CTX_free(context);
    // The three initialisers must keep the order of the fields. They share one type, so a swapped
    // pair would still compile.
    ReferenceKey made{
        derOf(key, [](EVP_PKEY* k, unsigned char** out) { return i2d_PrivateKey(k, out); }),
        derOf(key, [](EVP_PKEY* k, unsigned char** out) { return i2d_PublicKey(k, out); }),
        publicInfoOf(key)};
    EVP_PKEY_free(key);
    return made;
}

// Keys are slow to make: one of each size for the whole program.
const ReferenceKey& referenceKey(int bits) {
    // References into a std::map stay valid when more keys are added, so a test may hold one size
    // while asking for another. No lock guards the map; the threaded test therefore takes its key
    // before it starts its threads.
    static std::map<int, ReferenceKey> keys;
    auto found = keys.find(bits);
    if (found == keys.end()) {
        found = keys.emplace(bits, makeReferenceKey(bits)).first;
    }
    return found->second;
}

// The raw public key of raw key bytes (the key itself for a public one); empty when they do
// not parse. Tells which pair a stored key belongs to.
fnd::Data publicHalfOf(const fnd::Data& raw, bool isPrivate) {
    // The d2i calls advance the pointer they are given, hence a local cursor instead of the data's
    // own pointer.
    const unsigned char* cursor = raw.bytes();
    EVP_PKEY* key = isPrivate ? d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &cursor, long(raw.length()))
                              : d2i_PublicKey(EVP_PKEY_RSA, nullptr, &cursor, long(raw.length()));
    if (key == nullptr)
        return fnd::Data();
    fnd::Data half =
        derOf(key, [](EVP_PKEY* k, unsigned char** out) { return i2d_PublicKey(k, out); });
    EVP_PKEY_free(key);
    return half;
}

// Gives 0 for bytes that do not parse; EVP_PKEY_free accepts the null key of that case.
int bitsOf(const fnd::Data& rawPublic) {
    const unsigned char* cursor = rawPublic.bytes();
    EVP_PKEY* key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &cursor, long(rawPublic.length()));
    const int bits = key ? EVP_PKEY_get_bits(key) : 0;
    EVP_PKEY_free(key);
    return bits;
}

void writeBytes(const fs::path& path, const fnd::Data& data) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before a command is started to read the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.bytes()), std::streamsize(data.length()));
}

// What a shell command prints, as bytes read back from hexadecimal.
fnd::Data commandBytes(const std::string& command) {
    // Without -An the offsets od prints would be read as data, and without -v it would replace
    // repeated rows with an asterisk, which dataOfHex would silently skip.
    return dataOfHex(fnd::testing::commandOutput(command + " | od -An -v -tx1"));
}

// rfind from position 0 is a test for a prefix. When the program is missing, its error text is
// discarded, the output is empty and the answer is false.
bool haveOpenSslProgram() {
    return fnd::testing::commandOutput("openssl version 2>/dev/null").rfind("OpenSSL", 0) == 0;
}

class CryptoAsymmetricManagerTest : public fnd::testing::SandboxTest {
protected:
    // The base class sets up the sandbox first, so the manager does not exist before the sandbox
    // does.
    void SetUp() override {
        SandboxTest::SetUp();
        manager = std::make_unique<Manager>();
    }

    // Reaches the same items as the default manager but past its code, which lets a test plant an
    // item in a given form or check what was really stored.
    fnd::Keychain keychain() const { return fnd::Keychain::defaultKeychain(); }
    // The accessibility of the item of `service` and `account`, or "" when there is none.
    std::string accessibilityOf(const std::string& service, const std::string& account) const {
        fnd::KeychainQuery query;
        query.service = service;
        query.account = account;
        auto listed = keychain().attributesForQuery(query);
        // A failed query, and more than one match, also give "". A duplicate item therefore shows
        // up as a wrong accessibility instead of passing unseen.
        if (!listed.ok() || listed->size() != 1)
            return "";
        return listed->front().accessibility;
    }
    std::string tagText(const std::string& identifier, bool isPrivate) const {
        return Manager::tagForIdentifier(identifier, isPrivate).toString();
    }

    std::unique_ptr<Manager> manager;
};

// MARK: Names

TEST_F(CryptoAsymmetricManagerTest, TagsAndAccountsNameTheIdentifierAndTheHalf) {
    // The identifier is placed between a fixed prefix and the name of the half without escaping.
    // An empty one leaves two underscores in a row, as in key__private, and a non-ASCII one keeps
    // its bytes.
    struct Case {
        std::string identifier;
        bool isPrivate;
        const char* tag;
        const char* account;
    };
    const Case cases[] = {
        {"user", true, "com.kestrix.orvane.key_user_private", "Orvane_Key_asymmetric_user_private"},
        {"user", false, "com.kestrix.orvane.key_user_public", "Orvane_Key_asymmetric_user_public"},
        {"temp", false, "com.kestrix.orvane.key_temp_public", "Orvane_Key_asymmetric_temp_public"},
        {"", true, "com.kestrix.orvane.key__private", "Orvane_Key_asymmetric__private"},
        {"é_1", false, "com.kestrix.orvane.key_é_1_public", "Orvane_Key_asymmetric_é_1_public"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(Manager::tagForIdentifier(c.identifier, c.isPrivate),
                  fnd::Data::fromString(c.tag));
        EXPECT_EQ(Manager::attrAccountForIdentifier(c.identifier, c.isPrivate), c.account);
    }
}

// MARK: Generation

TEST_F(CryptoAsymmetricManagerTest, AGeneratedPairIsKeptAsGeneratedAndAsExportedKeys) {
    // Capturing starts before the generation, so the check for no messages at the end covers the
    // whole test, including the lookups of an identifier that has no keys. A missing item is not
    // an error worth a log line.
    testing::LogCapture capture;
    manager->generateKeyPairByIdentifier("user", false);

    const auto exportedPrivate = manager->getPrivateKeyByIdentifier("user");
    const auto exportedPublic = manager->getPublicKeyByIdentifier("user");
    // Both must be present before the lines below dereference them.
    ASSERT_TRUE(exportedPrivate && exportedPublic);
    EXPECT_EQ(manager->getPrivateGeneratedKeyByIdentifier("user"), exportedPrivate);
    EXPECT_EQ(manager->getPublicGeneratedKeyByIdentifier("user"), exportedPublic);
    // Raw PKCS #1: the public key is the private key's half, of 2048 bits (270 bytes).
    EXPECT_EQ(publicHalfOf(*exportedPrivate, true), *exportedPublic);
    EXPECT_EQ(bitsOf(*exportedPublic), 2048);
    // The 270 bytes add up as follows: the modulus takes 256 bytes, a leading zero and a 4-byte
    // header (261), the three-byte exponent takes 5 with its header, and the outer sequence header
    // takes 4.
    EXPECT_EQ(exportedPublic->length(), 270u);

    // Generated keys carry no accessibility (the keychain's default); exported ones are
    // readable after the first unlock.
    EXPECT_EQ(accessibilityOf(Manager::kKeyService, tagText("user", true)),
              fnd::Keychain::kAccessibleWhenUnlocked);
    EXPECT_EQ(accessibilityOf(Manager::kKeyService, tagText("user", false)),
              fnd::Keychain::kAccessibleWhenUnlocked);
    EXPECT_EQ(accessibilityOf("", "Orvane_Key_asymmetric_user_private"),
              fnd::Keychain::kAccessibleAfterFirstUnlock);
    EXPECT_EQ(accessibilityOf("", "Orvane_Key_asymmetric_user_public"),
              fnd::Keychain::kAccessibleAfterFirstUnlock);

    // The references work as a pair.
    const Manager::KeyRef privateRef = manager->getPrivateGeneratedKeyRefByIdentifier("user");
    ASSERT_TRUE(privateRef);
    ASSERT_TRUE(manager->getPublicGeneratedKeyRefByIdentifier("user"));
    const fnd::Data plain = fnd::Data::fromString("a profile's key");
    // Sealing uses the exported public key and opening uses the generated private reference, so a
    // round trip also shows that the two kinds of storage hold the same pair.
    const auto sealed = manager->encryptData(plain, *exportedPublic);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(manager->decryptData(*sealed, privateRef), plain);
    // Another identifier has nothing.
    EXPECT_FALSE(manager->getPrivateKeyByIdentifier("other"));
    EXPECT_FALSE(manager->getPublicGeneratedKeyRefByIdentifier("other"));
    EXPECT_TRUE(capture.messages().empty());
}

// Pins what decides a replacement: the rewrite flag or a missing exported half. Missing generated
// keys alone do not cause one, as the last step shows.
TEST_F(CryptoAsymmetricManagerTest, GeneratingAgainReplacesThePairOnlyWhenAskedOrIncomplete) {
    manager->generateKeyPairByIdentifier("user", false);
    const auto first = manager->getPrivateKeyByIdentifier("user");
    ASSERT_TRUE(first);
    const fnd::Data firstPublic = publicHalfOf(*first, true);

    // The steps run in order on one keychain, each starting from what the last one left. `before`
    // takes something away, and `replaced` says whether the exported public key must differ from
    // the one before the step.
    struct Step {
        const char* what;
        std::function<void()> before;
        bool rewrite;
        bool replaced;
    };
    const Step steps[] = {
        {"both exported keys, no rewrite", [] {}, false, false},
        {"both exported keys, rewrite", [] {}, true, true},
        {"no exported public key", [&] { manager->deleteKeyByIdentifier("user", false); }, false,
         true},
        {"no exported private key", [&] { manager->deleteKeyByIdentifier("user", true); }, false,
         true},
        {"exported keys without generated ones",
         [&] { manager->deleteGeneratedAsymmetricKeys("user"); }, false, false},
    };
    fnd::Data current = firstPublic;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        manager->generateKeyPairByIdentifier("user", step.rewrite);
        const auto exportedPrivate = manager->getPrivateKeyByIdentifier("user");
        const auto exportedPublic = manager->getPublicKeyByIdentifier("user");
        ASSERT_TRUE(exportedPrivate && exportedPublic);
        EXPECT_EQ(publicHalfOf(*exportedPrivate, true), *exportedPublic);
        // Compares two booleans, so a step fails both when the pair should have changed and did
        // not, and when it changed without being asked.
        EXPECT_EQ(*exportedPublic != current, step.replaced);
        if (step.replaced) {
            // The generated keys are the new pair too.
            EXPECT_EQ(manager->getPrivateGeneratedKeyByIdentifier("user"), exportedPrivate);
            EXPECT_EQ(manager->getPublicGeneratedKeyByIdentifier("user"), exportedPublic);
        }
        // Carries the present key into the next step, which makes each comparison one with the
        // directly preceding state rather than with the first pair.
        current = *exportedPublic;
    }
    // One item of each kind: replacing never leaves the old ones beside the new.
    fnd::KeychainQuery keys;
    keys.service = Manager::kKeyService;
    EXPECT_EQ(keychain().attributesForQuery(keys)->size(), 0u);  // deleted by the last step
    // A query without a service counts just the exported items here: at the end of the test it
    // still gives 2 although two generated items exist as well.
    EXPECT_EQ(keychain().attributesForQuery(fnd::KeychainQuery{})->size(), 2u);
    manager->generateKeyPairByIdentifier("user", true);
    EXPECT_EQ(keychain().attributesForQuery(keys)->size(), 2u);
    EXPECT_EQ(keychain().attributesForQuery(fnd::KeychainQuery{})->size(), 2u);
}

// The identifiers share one keychain, so deleting under one must leave the other's four items
// alone.
TEST_F(CryptoAsymmetricManagerTest, PairsOfIdentifiersStayApart) {
    manager->generateKeyPairByIdentifier("a", false);
    manager->generateKeyPairByIdentifier("b", false);
    const auto a = manager->getPublicKeyByIdentifier("a");
    const auto b = manager->getPublicKeyByIdentifier("b");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    // This call removes both generated halves, while deleteKeyByIdentifier removes the one
    // exported half that its flag names. The exported public key of this identifier must therefore
    // survive the two deletes.
    manager->deleteGeneratedAsymmetricKeys("a");
    manager->deleteKeyByIdentifier("a", true);
    EXPECT_FALSE(manager->getPrivateGeneratedKeyByIdentifier("a"));
    EXPECT_FALSE(manager->getPublicGeneratedKeyByIdentifier("a"));
    EXPECT_FALSE(manager->getPrivateKeyByIdentifier("a"));
    EXPECT_EQ(manager->getPublicKeyByIdentifier("a"), a);
    EXPECT_TRUE(manager->getPrivateGeneratedKeyByIdentifier("b"));
    EXPECT_TRUE(manager->getPrivateKeyByIdentifier("b"));
    EXPECT_EQ(manager->getPublicKeyByIdentifier("b"), b);
}

// MARK: Lookups

TEST_F(CryptoAsymmetricManagerTest, LookupsAndDeletesFindItemsStoredWithAnyAccessibility) {
    const ReferenceKey& key = referenceKey(2048);
    // An empty accessibility plants an item without the attribute, which is how the manager's own
    // generated keys are stored.
    struct Case {
        const char* what;
        std::optional<std::string> accessibility;
    };
    const Case cases[] = {
        {"after first unlock", std::string(fnd::Keychain::kAccessibleAfterFirstUnlock)},
        {"none (the keychain's default)", std::nullopt},
        {"while unlocked", std::string(fnd::Keychain::kAccessibleWhenUnlocked)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Items as an earlier version (or the platform itself) stored them.
        fnd::KeychainQuery exported;
        exported.account = "Orvane_Key_asymmetric_old_private";
        exported.accessibility = c.accessibility;
        ASSERT_TRUE(keychain().addItem(key.rawPrivate.toString(), exported).ok());
        // Exported items are found by account alone, generated ones by service and tag. Planting a
        // private key as exported and a public one as generated covers both kinds and both halves
        // in one pass.
        fnd::KeychainQuery generated;
        generated.service = Manager::kKeyService;
        generated.account = tagText("old", false);
        generated.accessibility = c.accessibility;
        ASSERT_TRUE(keychain().addItem(key.rawPublic.toString(), generated).ok());

        EXPECT_EQ(manager->getPrivateKeyByIdentifier("old"), key.rawPrivate);
        EXPECT_EQ(manager->getPublicGeneratedKeyByIdentifier("old"), key.rawPublic);
        EXPECT_TRUE(manager->getPublicGeneratedKeyRefByIdentifier("old"));
        const auto sealed = manager->encryptData(fnd::Data::fromString("x"), key.rawPublic);
        ASSERT_TRUE(sealed);
        // Just the exported private key exists under this identifier, so success shows that
        // decrypting by identifier reads the exported key and not a generated one.
        EXPECT_EQ(manager->decryptData(*sealed, std::string("old")), fnd::Data::fromString("x"));

        // Capturing begins here because what must stay silent is the deleting. The generated
        // private half was not planted, so even the first round of deletes meets a missing item.
        testing::LogCapture capture;
        manager->deleteKeyByIdentifier("old", true);
        manager->deleteGeneratedAsymmetricKeys("old");
        EXPECT_FALSE(manager->getPrivateKeyByIdentifier("old"));
        EXPECT_FALSE(manager->getPublicGeneratedKeyByIdentifier("old"));
        // The next case adds items under the same accounts, so anything left behind would disturb
        // it as well as fail here.
        EXPECT_TRUE(keychain().attributesForQuery(fnd::KeychainQuery{})->empty());
        fnd::KeychainQuery keys;
        keys.service = Manager::kKeyService;
        EXPECT_TRUE(keychain().attributesForQuery(keys)->empty());
        // Deleting what is not there is no failure.
        manager->deleteKeyByIdentifier("old", true);
        manager->deleteGeneratedAsymmetricKeys("old");
        EXPECT_TRUE(capture.messages().empty());
    }
}

TEST_F(CryptoAsymmetricManagerTest, StoringKeepsAnExportedKeyUnlessRewritten) {
    // The patterns are not keys, yet storing accepts them and reading returns them: bytes are not
    // parsed on their way into or out of the keychain.
    const fnd::Data first = patternBytes(270, 1);
    const fnd::Data second = patternBytes(270, 2);
    manager->storePublicKey(first, "id", false);
    EXPECT_EQ(manager->getPublicKeyByIdentifier("id"), first);
    // Without rewrite an existing key wins silently. The same call with rewrite, two lines on,
    // replaces it.
    manager->storePublicKey(second, "id", false);
    EXPECT_EQ(manager->getPublicKeyByIdentifier("id"), first);
    manager->storePublicKey(second, "id", true);
    EXPECT_EQ(manager->getPublicKeyByIdentifier("id"), second);
    // The public and the private half live in separate items, so storing one neither creates nor
    // changes the other.
    EXPECT_FALSE(manager->getPrivateKeyByIdentifier("id"));
    manager->storePrivateKey(first, "id", false);
    EXPECT_EQ(manager->getPrivateKeyByIdentifier("id"), first);
    EXPECT_EQ(manager->getPublicKeyByIdentifier("id"), second);

    // An item stored without an accessibility is rewritten in place and takes after-first-unlock.
    fnd::KeychainQuery older;
    older.account = "Orvane_Key_asymmetric_older_public";
    ASSERT_TRUE(keychain().addItem(first.toString(), older).ok());
    manager->storePublicKey(second, "older", true);
    EXPECT_EQ(manager->getPublicKeyByIdentifier("older"), second);
    EXPECT_EQ(accessibilityOf("", "Orvane_Key_asymmetric_older_public"),
              fnd::Keychain::kAccessibleAfterFirstUnlock);

    // Bytes of every value, zeros included, come back whole.
    std::vector<uint8_t> all(256);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<uint8_t>(i);
    manager->storePrivateKey(fnd::Data(all), "bytes", true);
    EXPECT_EQ(manager->getPrivateKeyByIdentifier("bytes"), fnd::Data(all));
}

// MARK: Cipher

TEST_F(CryptoAsymmetricManagerTest, SealedDataOpensWithThePrivateKeyUpTo190Bytes) {
    manager->generateKeyPairByIdentifier("user", false);
    const fnd::Data publicKey = *manager->getPublicKeyByIdentifier("user");
    const fnd::Data privateKey = *manager->getPrivateKeyByIdentifier("user");
    const Manager::KeyRef privateRef = manager->getPrivateGeneratedKeyRefByIdentifier("user");
    ASSERT_TRUE(privateRef);
    for (size_t length : {size_t(0), size_t(1), size_t(32), size_t(189), size_t(190)}) {
        SCOPED_TRACE(length);
        const fnd::Data plain = patternBytes(length, 7);
        const auto sealed = manager->encryptData(plain, publicKey);
        ASSERT_TRUE(sealed);
        // The sealed size is that of the key's modulus, whatever the length of the text.
        EXPECT_EQ(sealed->length(), 256u);
        // OAEP is randomised: the same bytes never seal alike.
        EXPECT_NE(manager->encryptData(plain, publicKey), sealed);
        // The same sealed bytes go through the three ways to name a private key: raw bytes, the
        // identifier of an exported key, and a reference to the generated one.
        EXPECT_EQ(manager->decryptData(*sealed, privateKey), plain);
        EXPECT_EQ(manager->decryptData(*sealed, std::string("user")), plain);
        EXPECT_EQ(manager->decryptData(*sealed, privateRef), plain);
    }
}

// Walks the limits of both directions. A failure with a key at hand logs a line, while the absence
// of a key gives none in silence, because the lookup or the caller already knows.
TEST_F(CryptoAsymmetricManagerTest, WhatCannotBeSealedOrOpenedGivesNoneAndItsLine) {
    const ReferenceKey& key = referenceKey(2048);
    const ReferenceKey& other = referenceKey(1024);
    const fnd::Data sealed = *manager->encryptData(patternBytes(64, 3), key.rawPublic);
    fnd::Data altered = sealed;
    // Flips one bit in the middle of the 256 bytes. The result has the right size but fails the
    // OAEP check when opened.
    altered.vector()[100] ^= 0x40;

    // The calls are kept as functions and run later, inside the loop, so the log lines of one case
    // fall into that case's own capture.
    struct Case {
        const char* what;
        std::function<std::optional<fnd::Data>()> run;
        bool gives;
        const char* logged;  // nullptr: nothing is logged
    };
    // Two limits meet here. More than 256 bytes are refused by a size check, even before the
    // cipher is tried; 191 to 256 pass that check and fail in the cipher. For a 1024-bit key the
    // cipher's limit is 128 - 66 = 62 bytes, so 63 also passes the size check and gets the
    // cipher's message.
    const Case cases[] = {
        {"300 bytes for a block of 256",
         [&] { return manager->encryptData(patternBytes(300, 1), key.rawPublic); }, false,
         "ERROR! [Asymmetric] can not encrypt.  Packet is too large."},
        {"257 bytes", [&] { return manager->encryptData(patternBytes(257, 1), key.rawPublic); },
         false, "ERROR! [Asymmetric] can not encrypt.  Packet is too large."},
        {"256 bytes pass the size check",
         [&] { return manager->encryptData(patternBytes(256, 1), key.rawPublic); }, false,
         "ERROR! [Asymmetric] Can't encrypt data with RSA public key. "},
        {"191 bytes, one more than OAEP leaves",
         [&] { return manager->encryptData(patternBytes(191, 1), key.rawPublic); }, false,
         "ERROR! [Asymmetric] Can't encrypt data with RSA public key. "},
        {"62 bytes for a 1024-bit key",
         [&] { return manager->encryptData(patternBytes(62, 1), other.rawPublic); }, true, nullptr},
        {"63 bytes for a 1024-bit key",
         [&] { return manager->encryptData(patternBytes(63, 1), other.rawPublic); }, false,
         "ERROR! [Asymmetric] Can't encrypt data with RSA public key. "},
        {"257 bytes to open",
         [&] { return manager->decryptData(concat(sealed, patternBytes(1, 1)), key.rawPrivate); },
         false, "ERROR! [Asymmetric] can not decrypt.  Packet is too large."},
        {"an altered byte",
         [&] { return manager->decryptData(altered, std::optional(key.rawPrivate)); }, false,
         "ERROR! [Asymmetric] Can't decrypt data with RSA private key. "},
        {"another private key",
         [&] { return manager->decryptData(sealed, std::optional(referenceKey(4096).rawPrivate)); },
         false, "ERROR! [Asymmetric] Can't decrypt data with RSA private key. "},
        {"nothing to open", [&] { return manager->decryptData(fnd::Data(), key.rawPrivate); },
         false, "ERROR! [Asymmetric] Can't decrypt data with RSA private key. "},
        {"no private key", [&] { return manager->decryptData(sealed, std::optional<fnd::Data>()); },
         false, nullptr},
        {"no exported private key under the identifier",
         [&] { return manager->decryptData(sealed, std::string("nobody")); }, false, nullptr},
        {"no key reference", [&] { return manager->decryptData(sealed, Manager::KeyRef()); }, false,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::LogCapture capture;
        const auto result = c.run();
        EXPECT_EQ(result.has_value(), c.gives);
        if (c.logged == nullptr) {
            // Comparing with an empty list instead of asking empty() makes a failure print the
            // unexpected lines.
            EXPECT_EQ(capture.messages(), std::vector<std::string>{});
        } else {
            EXPECT_EQ(capture.flagOf(c.logged), kLogFlagInfo);
        }
    }
}

TEST_F(CryptoAsymmetricManagerTest, KeysThatDoNotParseGiveNone) {
    const ReferenceKey& key = referenceKey(2048);
    const fnd::Data plain = fnd::Data::fromString("plain");
    fnd::Data cut = key.rawPublic;
    // One byte short, the outer length of the DER no longer matches what follows.
    cut.vector().pop_back();
    struct Case {
        const char* what;
        fnd::Data bytes;
    };
    // Several of these are well-formed DER that is simply not a raw public key, so the leading
    // bytes cannot be the whole test. The d2i calls of OpenSSL read one structure and leave the
    // rest unread, which is why a key with an extra byte has a case of its own.
    const Case publicCases[] = {
        {"nothing", fnd::Data()},
        {"garbage", patternBytes(270, 9)},
        {"cut short", cut},
        {"a byte after it", concat(key.rawPublic, patternBytes(1, 0))},
        {"the wrapped form", key.publicInfo},
        {"a private key", key.rawPrivate},
    };
    for (const Case& c : publicCases) {
        SCOPED_TRACE(c.what);
        testing::LogCapture capture;
        EXPECT_FALSE(manager->encryptData(plain, c.bytes));
        EXPECT_EQ(capture.flagOf("ERROR! [Asymmetric] Can't read RSA public key. "), kLogFlagInfo);
    }
    // Sealed with a good key, so that a failure to open it below can come from the private key
    // alone.
    const fnd::Data sealed = *manager->encryptData(plain, key.rawPublic);
    const Case privateCases[] = {
        {"nothing", fnd::Data()},
        {"garbage", patternBytes(1190, 9)},
        {"a public key", key.rawPublic},
        {"a byte after it", concat(key.rawPrivate, patternBytes(1, 0))},
    };
    for (const Case& c : privateCases) {
        SCOPED_TRACE(c.what);
        testing::LogCapture capture;
        // An optional that holds empty bytes is a key that does not parse, and logs a line. An
        // empty optional means no key and logs nothing, as the previous test shows.
        EXPECT_FALSE(manager->decryptData(sealed, std::optional(c.bytes)));
        EXPECT_EQ(capture.flagOf("ERROR! [Asymmetric] Can't read RSA private key. "), kLogFlagInfo);
    }

    // Generated keys that do not parse give no reference.
    fnd::KeychainQuery broken;
    broken.service = Manager::kKeyService;
    broken.account = tagText("broken", true);
    ASSERT_TRUE(keychain().addItem("not a key", broken).ok());
    // The one query object is reused with another account. This time the stored bytes are a valid
    // key of the wrong half, a private key in the public key's place.
    broken.account = tagText("broken", false);
    ASSERT_TRUE(keychain().addItem(key.rawPrivate.toString(), broken).ok());
    testing::LogCapture capture;
    EXPECT_FALSE(manager->getPrivateGeneratedKeyRefByIdentifier("broken"));
    EXPECT_FALSE(manager->getPublicGeneratedKeyRefByIdentifier("broken"));
    EXPECT_EQ(capture.flagOf("ERROR! [Asymmetric] Can't get private key. "), kLogFlagInfo);
    EXPECT_EQ(capture.flagOf("ERROR! [Asymmetric] Can't get public key. "), kLogFlagInfo);
}

// Another program's RSA-OAEP (SHA-256, MGF1 with SHA-256) opens what we seal, and we open
// what it seals.
TEST_F(CryptoAsymmetricManagerTest, AnIndependentReaderOpensWhatWeSealAndSealsWhatWeOpen) {
    const std::string probe = fnd::testing::commandOutput(
        "python3 -c 'from cryptography.hazmat.primitives.asymmetric import padding; print(1)'"
        " 2>/dev/null");
    // A missing module fails the test rather than skipping it, so the comparison with another
    // implementation cannot quietly drop out.
    ASSERT_EQ(probe, "1\n") << "python3 with the cryptography module is needed "
                               "(scripts/setup installs python3-cryptography)";
    manager->generateKeyPairByIdentifier("user", false);
    const fnd::Data privateKey = *manager->getPrivateKeyByIdentifier("user");
    const fnd::Data publicKey = *manager->getPublicKeyByIdentifier("user");
    // The shortest text, a single byte, and the 190 bytes that are the most a 2048-bit key can
    // seal.
    const std::vector<fnd::Data> plains = {fnd::Data(), fnd::Data::fromString("k"),
                                           patternBytes(190, 5)};

    // Input: the raw private key, the wrapped public key, then one sealed text a line.
    std::string input = hexOf(privateKey) + "\n" +
                        hexOf(Manager::convertPublicKeyFromRowToOpenSslFormat_NEW(publicKey)) +
                        "\n";
    for (const fnd::Data& plain : plains) {
        input += hexOf(*manager->encryptData(plain, publicKey)) + "\n";
    }
    const fs::path inputFile = root() / "sealed.txt";
    std::ofstream(inputFile) << input;
    // Prints the opened texts in hexadecimal, with a dash for an empty one so that it does not
    // appear as a blank line, then three texts of its own sealed, then the key size.
    const std::string script =
        "import sys\n"
        "from cryptography.hazmat.primitives import hashes, serialization\n"
        "from cryptography.hazmat.primitives.asymmetric import padding\n"
        "lines = sys.stdin.read().split()\n"
        "private = serialization.load_der_private_key(bytes.fromhex(lines[0]), None)\n"
        "public = serialization.load_der_public_key(bytes.fromhex(lines[1]))\n"
        "oaep = padding.OAEP(mgf=padding.MGF1(hashes.SHA256()), algorithm=hashes.SHA256(),"
        " label=None)\n"
        "for line in lines[2:]:\n"
        "    print(private.decrypt(bytes.fromhex(line), oaep).hex() or '-')\n"
        "for text in [b'', b'from elsewhere', bytes(range(190))]:\n"
        "    print(public.encrypt(text, oaep).hex())\n"
        "print(private.key_size)\n";
    const fs::path scriptFile = root() / "oaep.py";
    std::ofstream(scriptFile) << script;
    const std::string output = fnd::testing::commandOutput("python3 '" + scriptFile.string() +
                                                           "' < '" + inputFile.string() + "'");
    std::istringstream lines(output);
    std::vector<std::string> read;
    for (std::string line; std::getline(lines, line);)
        read.push_back(line);
    // Three opened texts, three sealed ones and the key size make 7 lines. The check must stop the
    // test because the lines below index into the list.
    ASSERT_EQ(read.size(), plains.size() + 4) << output;
    for (size_t i = 0; i < plains.size(); ++i) {
        EXPECT_EQ(read[i], plains[i].empty() ? "-" : hexOf(plains[i]));
    }
    // The counterpart of bytes(range(190)) in the script: the values 0 to 189.
    std::vector<uint8_t> counting(190);
    for (size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<uint8_t>(i);
    // Must list the same texts in the same order as the script's second loop, since they are
    // matched by position alone.
    const std::vector<fnd::Data> theirs = {fnd::Data(), fnd::Data::fromString("from elsewhere"),
                                           fnd::Data(counting)};
    for (size_t i = 0; i < theirs.size(); ++i) {
        EXPECT_EQ(manager->decryptData(dataOfHex(read[plains.size() + i]), privateKey), theirs[i]);
    }
    EXPECT_EQ(read.back(), "2048");
}

// MARK: Key forms

// OpenSSL's own i2d_PUBKEY and its command line are the reference.
TEST_F(CryptoAsymmetricManagerTest, WrappingsEqualOpenSslsFor1024_2048And4096BitKeys) {
    ASSERT_TRUE(haveOpenSslProgram());
    // The spaces inside some headers have no meaning, as dataOfHex drops them.
    struct Case {
        int bits;
        size_t rawLength;
        const char* header;  // the fixed header older versions prepended
    };
    const Case cases[] = {
        {1024, 140, "30819f300d06092a864886f70d010101050003818d00"},
        {2048, 270, "30820122300d06092a864886f70d010101050003820 10f00"},
        {4096, 526, "30820222300d06092a864886f70d010101050003820 20f00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const ReferenceKey& key = referenceKey(c.bits);
        ASSERT_EQ(key.rawPublic.length(), c.rawLength);
        const fnd::Data wrapped =
            Manager::convertPublicKeyFromRowToOpenSslFormat_NEW(key.rawPublic);
        // Compared as hexadecimal so that a mismatch prints readable text.
        EXPECT_EQ(hexOf(wrapped), hexOf(key.publicInfo));
        // The old conversion gives an optional, empty for lengths it has no header for, while the
        // new one gives bytes for every length tried in these tests. For the three usual key sizes
        // they must agree byte for byte.
        EXPECT_EQ(Manager::convertPublicKeyFromRowToOpenSslFormat_OLD(key.rawPublic), wrapped);
        EXPECT_EQ(wrapped, concat(dataOfHex(c.header), key.rawPublic));
        EXPECT_EQ(Manager::convertPublicKeyFromOpenSslToRowFormat(key.publicInfo), key.rawPublic);

        // The command line reads our wrapping as the same key, and wraps the raw key alike.
        const fs::path wrappedFile = root() / ("wrapped-" + std::to_string(c.bits) + ".der");
        const fs::path rawFile = root() / ("raw-" + std::to_string(c.bits) + ".der");
        writeBytes(wrappedFile, wrapped);
        writeBytes(rawFile, key.rawPublic);
        // Reading and writing again must change nothing. If the program rejects the file its
        // output is empty, and the comparison fails.
        EXPECT_EQ(commandBytes("openssl pkey -pubin -inform DER -in '" + wrappedFile.string() +
                               "' -outform DER 2>/dev/null"),
                  wrapped);
        EXPECT_EQ(commandBytes("openssl rsa -pubin -inform DER -in '" + wrappedFile.string() +
                               "' -RSAPublicKey_out -outform DER 2>/dev/null"),
                  key.rawPublic);
        // The opposite direction: the program starts from the raw key and has to arrive at the
        // manager's wrapping.
        EXPECT_EQ(commandBytes("openssl rsa -RSAPublicKey_in -inform DER -in '" + rawFile.string() +
                               "' -pubout -outform DER 2>/dev/null"),
                  wrapped);
    }
}

TEST_F(CryptoAsymmetricManagerTest, TheNewWrappingTakesAnyLengthTheOldOnlyThreeKeySizes) {
    const std::string algorithm = "300d06092a864886f70d0101010500";
    struct Case {
        size_t length;
        std::string header;  // before the key bytes
        bool hasOldForm;
    };
    // The lengths straddle the points where DER needs another length byte. The bit string counts
    // one byte more than the key, so 126 gives 127 (7f, one byte) and 127 gives 128 (81 80, two
    // bytes). The outer length adds the 15 algorithm bytes and the bit string's header: 15 + 2 +
    // 127 = 144, or 90 in hexadecimal, for 126.
    const Case cases[] = {
        {0, "3012" + algorithm + "030100", false},
        {1, "3013" + algorithm + "030200", false},
        {126, "308190" + algorithm + "037f00", false},
        {127, "308192" + algorithm + "03818000", false},
        {139, "30819e" + algorithm + "03818c00", false},
        {140, "30819f" + algorithm + "03818d00", true},
        {141, "3081a0" + algorithm + "03818e00", false},
        {255, "30820113" + algorithm + "0382010000", false},
        {269, "30820121" + algorithm + "0382010e00", false},
        {270, "30820122" + algorithm + "0382010f00", true},
        {271, "30820123" + algorithm + "0382011000", false},
        {525, "30820221" + algorithm + "0382020e00", false},
        {526, "30820222" + algorithm + "0382020f00", true},
        {527, "30820223" + algorithm + "0382021000", false},
        {65536, "3083010015" + algorithm + "038301000100", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Any bytes, a key or not: trailing zeros must not be taken for unused bits.
        fnd::Data key = patternBytes(c.length, 11);
        // An empty vector has no last byte to set, and length 0 is one of the cases.
        if (!key.empty())
            key.vector().back() = 0x00;
        const fnd::Data wrapped = Manager::convertPublicKeyFromRowToOpenSslFormat_NEW(key);
        EXPECT_EQ(hexOf(wrapped), c.header + hexOf(key));
        // The old form goes by length alone: these bytes are a pattern and not a key, yet 140, 270
        // and 526 of them are wrapped.
        EXPECT_EQ(Manager::convertPublicKeyFromRowToOpenSslFormat_OLD(key).has_value(),
                  c.hasOldForm);
        if (c.hasOldForm) {
            EXPECT_EQ(Manager::convertPublicKeyFromRowToOpenSslFormat_OLD(key), wrapped);
        }
        // Unwrapping gives the bytes back.
        EXPECT_EQ(Manager::convertPublicKeyFromOpenSslToRowFormat(wrapped), key);
    }
}

TEST_F(CryptoAsymmetricManagerTest, UnwrappingRefusesWhatIsNotAnRSASubjectPublicKeyInfo) {
    const ReferenceKey& key = referenceKey(2048);
    // An EC key's SubjectPublicKeyInfo, made by OpenSSL.
    EVP_PKEY* ec = EVP_EC_gen("P-256");
    ASSERT_TRUE(ec);
    const fnd::Data ecInfo = publicInfoOf(ec);
    EVP_PKEY_free(ec);
    const std::string raw = hexOf(key.rawPublic);
    auto hex = [](const std::string& text) { return dataOfHex(text); };
    fnd::Data cut = key.publicInfo;
    cut.vector().resize(cut.length() - 1);

    struct Case {
        const char* what;
        fnd::Data info;
    };
    // Most rows change one element of a good wrapping. Where that shortens the content, the
    // lengths are reduced to match, as in the row without NULL parameters, whose outer length is
    // 0120 instead of 0122; the refusal then comes from the missing element and not from a wrong
    // length.
    const Case cases[] = {
        {"nothing", fnd::Data()},
        {"not a sequence", hex("31820122300d06092a864886f70d0101010500038201 0f00" + raw)},
        {"an EC key", ecInfo},
        {"rsaEncryption without NULL parameters",
         hex("30820120300b06092a864886f70d010101038201 0f00" + raw)},
        {"rsassa-pss", hex("30820122300d06092a864886f70d01010a0500038201 0f00" + raw)},
        {"one unused bit", hex("30820122300d06092a864886f70d0101010500038201 0f01" + raw)},
        {"a byte after it", concat(key.publicInfo, patternBytes(1, 0))},
        {"cut short", cut},
        {"lengths of the long form where a short one does",
         hex("3081 15300d06092a864886f70d010101050003 820002 00 ab")},
        {"the raw key itself", key.rawPublic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Manager::convertPublicKeyFromOpenSslToRowFormat(c.info));
    }
    // The short form of the same key does unwrap.
    EXPECT_EQ(Manager::convertPublicKeyFromOpenSslToRowFormat(
                  hex("3013300d06092a864886f70d0101010500030200ab")),
              hex("ab"));
}

TEST_F(CryptoAsymmetricManagerTest, APKCS8PrivateKeyUnwrapsToTheRawKey) {
    ASSERT_TRUE(haveOpenSslProgram());
    for (int bits : {1024, 2048}) {
        SCOPED_TRACE(bits);
        const ReferenceKey& key = referenceKey(bits);
        const fs::path rawFile = root() / ("private-" + std::to_string(bits) + ".der");
        writeBytes(rawFile, key.rawPrivate);
        // PKCS #8 as the command line writes it.
        const fnd::Data wrapped = commandBytes("openssl pkcs8 -topk8 -nocrypt -inform DER -in '" +
                                               rawFile.string() + "' -outform DER 2>/dev/null");
        // A failed command would give no bytes. Stopping here keeps that from being taken for a
        // result and keeps the shortening below from going under zero.
        ASSERT_GT(wrapped.length(), key.rawPrivate.length());
        EXPECT_EQ(Manager::convertPrivateKeyFromBSafeToRowFormat(wrapped), key.rawPrivate);

        fnd::Data cut = wrapped;
        cut.vector().resize(cut.length() - 1);
        EXPECT_FALSE(Manager::convertPrivateKeyFromBSafeToRowFormat(cut));
        EXPECT_FALSE(
            Manager::convertPrivateKeyFromBSafeToRowFormat(concat(wrapped, patternBytes(1, 0))));
    }
    EVP_PKEY* ec = EVP_EC_gen("P-256");
    ASSERT_TRUE(ec);
    // A well-formed PKCS #8 structure holding an EC key, so just the algorithm can tell it from
    // one that must unwrap.
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(ec);
    const int length = i2d_PKCS8_PRIV_KEY_INFO(info, nullptr);
    std::vector<uint8_t> ecBytes(static_cast<size_t>(length));
    unsigned char* cursor = ecBytes.data();
    i2d_PKCS8_PRIV_KEY_INFO(info, &cursor);
    // The encoded bytes are already in the vector, so both OpenSSL objects can be released before
    // the checks.
    PKCS8_PRIV_KEY_INFO_free(info);
    EVP_PKEY_free(ec);

    // The second entry begins like a sequence: its first byte is 0x30 and the next is 0x30 + 13 =
    // 0x3d, a length of 61 where just 21 bytes follow. The last two are real keys in other forms,
    // which are also sequences.
    const fnd::Data refused[] = {
        fnd::Data(),
        patternBytes(23, 0x30),
        fnd::Data(ecBytes),
        referenceKey(2048).rawPrivate,
        referenceKey(2048).publicInfo,
    };
    for (const fnd::Data& bytes : refused) {
        SCOPED_TRACE(bytes.length());
        EXPECT_FALSE(Manager::convertPrivateKeyFromBSafeToRowFormat(bytes));
    }
}

// MARK: Failures

// A keychain that cannot be read or written: every operation fails and says so, and none
// changes the file.
TEST_F(CryptoAsymmetricManagerTest, AFailingKeychainIsLoggedAndLeftAsItIs) {
    const fs::path broken = root() / "broken" / "keychain.plist";
    fs::create_directories(broken.parent_path());
    std::ofstream(broken) << "not a property list";
    // The manager is built from a function that it calls to get a keychain. The path is captured
    // by value, so the function depends on no local variable.
    Manager failing([broken] { return fnd::Keychain(broken); });
    const ReferenceKey& key = referenceKey(2048);

    struct Case {
        const char* what;
        std::function<void()> run;
        const char* logged;
    };
    // The number after the comma in the generating and storing lines is the rewrite flag, 1 or 0.
    // The two rows for deleting generated keys make the same call and look for different lines:
    // failing on the private half must not stop the attempt on the public one.
    const Case cases[] = {
        {"generate", [&] { failing.generateKeyPairByIdentifier("id", true); },
         "ERROR! [Asymmetric] Can't generate RSA key pair. -36, 1"},
        {"generate without rewrite", [&] { failing.generateKeyPairByIdentifier("id", false); },
         "ERROR! [Asymmetric] Can't generate RSA key pair. -36, 0"},
        {"store", [&] { failing.storePublicKey(key.rawPublic, "id", true); },
         "ERROR! [Asymmetric] Can't store exported RSA public key into keychain. -36, 1"},
        {"read", [&] { EXPECT_FALSE(failing.getPrivateKeyByIdentifier("id")); },
         "ERROR! [Asymmetric] Can't read exported RSA private key from keychain. -36"},
        {"read generated", [&] { EXPECT_FALSE(failing.getPublicGeneratedKeyByIdentifier("id")); },
         "ERROR! [Asymmetric] Can't read generated RSA public key from keychain. -36"},
        {"delete", [&] { failing.deleteKeyByIdentifier("id", false); },
         "ERROR! [Asymmetric] Can't delete exported RSA public key from keychain. -36"},
        {"delete generated private", [&] { failing.deleteGeneratedAsymmetricKeys("id"); },
         "ERROR! [Asymmetric] Can't delete private key from keychain. -36"},
        {"delete generated public", [&] { failing.deleteGeneratedAsymmetricKeys("id"); },
         "ERROR! [Asymmetric] Can't delete public key from keychain. -36"},
        {"decrypt by identifier",
         [&] { EXPECT_FALSE(failing.decryptData(patternBytes(256, 1), std::string("id"))); },
         "ERROR! [Asymmetric] Can't read exported RSA private key from keychain. -36"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::LogCapture capture;
        c.run();
        EXPECT_EQ(capture.flagOf(c.logged), kLogFlagInfo);
        // No line may contain key material, neither as hexadecimal digits nor as raw bytes. A
        // 20-byte stretch of the key is searched for in each form.
        for (const std::string& line : capture.messages()) {
            EXPECT_EQ(line.find(hexOf(key.rawPublic).substr(0, 40)), std::string::npos);
            EXPECT_EQ(line.find(key.rawPublic.toString().substr(20, 20)), std::string::npos);
        }
    }
    // The failed operations include writes, so the file is read back to show that its unreadable
    // contents were not replaced by a new keychain.
    std::ifstream in(broken);
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(contents, "not a property list");
}

// The keychain stops working halfway through a replacement, at every step in turn: what is
// left always belongs to one pair, and the next generation makes a whole pair again.
TEST_F(CryptoAsymmetricManagerTest, AReplacementCutShortLeavesNoMixedPair) {
    const fs::path broken = root() / "broken" / "keychain.plist";
    fs::create_directories(broken.parent_path());
    std::ofstream(broken) << "not a property list";
    bool completed = false;
    // failFrom is the number of the keychain use from which on every use fails. It grows until a
    // generation finishes with fewer uses, so if one needs N uses the round with N + 1 is the
    // last. The bound of 60 merely stops a loop that would not end, and the check after it catches
    // that.
    for (int failFrom = 1; failFrom < 60 && !completed; ++failFrom) {
        SCOPED_TRACE(failFrom);
        // The old pair, stored as generation stores it.
        const ReferenceKey& old = referenceKey(2048);
        // Removing the healthy file makes each round begin with an empty keychain, whatever the
        // previous round left in it.
        fs::remove(keychain().filePath());
        for (bool isPrivate : {true, false}) {
            const fnd::Data& bytes = isPrivate ? old.rawPrivate : old.rawPublic;
            if (isPrivate) {
                manager->storePrivateKey(bytes, "user", true);
            } else {
                manager->storePublicKey(bytes, "user", true);
            }
            fnd::KeychainQuery generated;
            generated.service = Manager::kKeyService;
            generated.account = tagText("user", isPrivate);
            ASSERT_TRUE(keychain().addItem(bytes.toString(), generated).ok());
        }
        const fnd::Data oldPublic = old.rawPublic;

        std::atomic<int> uses{0};
        Manager cut([&] {
            // Counting comes before comparing: with failFrom at 3 the first two uses get the
            // healthy keychain, and the third and later ones the broken file. With 1 nothing works
            // from the start.
            return ++uses >= failFrom ? fnd::Keychain(broken) : fnd::Keychain::defaultKeychain();
        });
        cut.generateKeyPairByIdentifier("user", true);
        completed = uses < failFrom;

        // Each stored item is reduced to the public half of its pair, in hexadecimal. Items of one
        // pair then collapse into one entry, and a mixture of old and new gives two.
        std::set<std::string> pairs;
        int present = 0;
        for (bool isPrivate : {true, false}) {
            // Read through the fixture's manager, whose keychain still works, and not through the
            // one that was cut off.
            const std::optional<fnd::Data> kept[] = {
                isPrivate ? manager->getPrivateGeneratedKeyByIdentifier("user")
                          : manager->getPublicGeneratedKeyByIdentifier("user"),
                isPrivate ? manager->getPrivateKeyByIdentifier("user")
                          : manager->getPublicKeyByIdentifier("user")};
            for (const auto& stored : kept) {
                if (!stored)
                    continue;
                ++present;
                pairs.insert(hexOf(publicHalfOf(*stored, isPrivate)));
            }
        }
        // Zero is allowed: a replacement cut off after the old items were removed may leave
        // nothing. Two would mean that halves of different pairs lie side by side.
        EXPECT_LE(pairs.size(), 1u);
        if (failFrom == 1) {
            // Nothing could be removed: the old pair is whole.
            EXPECT_EQ(present, 4);
            EXPECT_EQ(pairs, std::set<std::string>{hexOf(oldPublic)});
        }
        if (completed) {
            EXPECT_EQ(present, 4);
            // All uses succeeded, so the four items must belong to a new pair, not to the old one
            // left untouched.
            EXPECT_NE(pairs, std::set<std::string>{hexOf(oldPublic)});
        }
        // Healthy again, a generation without rewrite completes whatever is missing.
        manager->generateKeyPairByIdentifier("user", false);
        // Just the exported halves are checked, because a generation without rewrite leaves a
        // complete exported pair alone even when generated items are missing.
        const auto exportedPrivate = manager->getPrivateKeyByIdentifier("user");
        const auto exportedPublic = manager->getPublicKeyByIdentifier("user");
        ASSERT_TRUE(exportedPrivate && exportedPublic);
        EXPECT_EQ(publicHalfOf(*exportedPrivate, true), *exportedPublic);
    }
    EXPECT_TRUE(completed);
}

// One keychain use fails at a chosen point of a generation (the first use at which the
// keychain holds what `failsWhen` names): what is left is said, and never half a generated
// pair; a later generation makes the pair whole.
TEST_F(CryptoAsymmetricManagerTest, AKeychainUseFailingDuringGenerationIsLoggedAndRepairable) {
    const fs::path broken = root() / "broken" / "keychain.plist";
    fs::create_directories(broken.parent_path());
    std::ofstream(broken) << "not a property list";
    // What the healthy keychain holds: generated private and public, exported private and
    // public.
    using Holding = std::array<bool, 4>;
    // Asks the fixture's keychain and not the manager under test. It is called from inside that
    // manager's keychain function, where going through the manager would call the function again.
    auto holding = [this] {
        auto holds = [this](const std::string& service, const std::string& account) {
            fnd::KeychainQuery query;
            query.service = service;
            query.account = account;
            auto listed = keychain().attributesForQuery(query);
            return listed.ok() && !listed->empty();
        };
        return Holding{holds(Manager::kKeyService, tagText("user", true)),
                       holds(Manager::kKeyService, tagText("user", false)),
                       holds("", Manager::attrAccountForIdentifier("user", true)),
                       holds("", Manager::attrAccountForIdentifier("user", false))};
    };
    // `failsWhen` picks the moment of the failure by the items present at that time, and `left` is
    // what must remain once the generation has returned.
    struct Case {
        const char* what;
        Holding failsWhen;
        const char* logged;
        Holding left;
    };
    // When the second generated half cannot be stored, the first is taken away again, so nothing
    // remains. The two exports are independent: if reading the private key fails, the public one
    // is still exported, which leaves everything but the exported private key.
    const Case cases[] = {
        {"storing the generated public key",
         {true, false, false, false},
         "ERROR! [Asymmetric] Can't generate RSA key pair. -36, 0",
         {false, false, false, false}},
        {"reading the generated private key",
         {true, true, false, false},
         "ERROR! [Asymmetric] Can't export RSA private key. -36",
         {true, true, false, true}},
        {"reading the generated public key",
         {true, true, true, false},
         "ERROR! [Asymmetric] Can't export RSA public key. -36",
         {true, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(keychain().filePath());
        bool failed = false;
        Manager cut([&] {
            // Fails once, then works again, so any cleaning up and the later steps of the same
            // generation run on a healthy keychain. The flag is needed because the same set of
            // items can be met at several uses.
            if (!failed && holding() == c.failsWhen) {
                failed = true;
                return fnd::Keychain(broken);
            }
            return fnd::Keychain::defaultKeychain();
        });
        testing::LogCapture capture;
        cut.generateKeyPairByIdentifier("user", false);
        // Shows that the chosen moment was really reached; otherwise a case could test an
        // undisturbed generation.
        EXPECT_TRUE(failed);
        EXPECT_EQ(capture.flagOf(c.logged), kLogFlagInfo);
        EXPECT_EQ(holding(), c.left);

        manager->generateKeyPairByIdentifier("user", false);
        EXPECT_EQ(holding(), (Holding{true, true, true, true}));
        const auto exportedPrivate = manager->getPrivateKeyByIdentifier("user");
        ASSERT_TRUE(exportedPrivate);
        // The repaired pair must match across both kinds: the exported halves with each other
        // here, and the generated private key with the exported one on the next line.
        EXPECT_EQ(publicHalfOf(*exportedPrivate, true), manager->getPublicKeyByIdentifier("user"));
        EXPECT_EQ(manager->getPrivateGeneratedKeyByIdentifier("user"), exportedPrivate);
    }
}

// MARK: Concurrency

TEST_F(CryptoAsymmetricManagerTest, ThreadsShareTheManager) {
    Manager& shared = Manager::sharedInstance();
    EXPECT_EQ(&shared, &Manager::sharedInstance());
    // Taken before the threads start, which then do no more than read it.
    const ReferenceKey& key = referenceKey(2048);
    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread's number is copied because the loop goes on changing it. The rest is captured
        // by reference and outlives the threads, as they are joined below.
        threads.emplace_back([&, t] {
            const std::string identifier = "thread" + std::to_string(t);
            // Every thread has its own identifier, so the threads do not touch each other's item,
            // but they do write to the same keychain at the same time.
            shared.storePrivateKey(key.rawPrivate, identifier, true);
            for (int i = 0; i < 5; ++i) {
                const fnd::Data plain = patternBytes(size_t(10 + i), uint8_t(t));
                const auto sealed = shared.encryptData(plain, key.rawPublic);
                // Opening by identifier needs the stored key, so keychain reads run alongside the
                // other threads' writes and deletes. Successes are counted and judged after
                // joining.
                if (sealed && shared.decryptData(*sealed, identifier) == plain)
                    ++opened;
            }
            shared.deleteKeyByIdentifier(identifier, true);
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Four threads with five round trips each.
    EXPECT_EQ(opened, 20);
    // If one thread's write had undone another's delete, an item would be left over here.
    EXPECT_TRUE(keychain().attributesForQuery(fnd::KeychainQuery{})->empty());
}

}  // namespace asymmetric_test
}  // namespace orv
