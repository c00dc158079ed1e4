/*
 * Checks how password digests are made, verified and kept in the keychain, and how the wrapper
 * items behave on writes. The storage tests plant a digest, act on it through OVKeychain and then
 * read it back, some of them straight from the platform keychain, so that the stored item is
 * judged and not just the returned value. The iteration count and the random source are static
 * settings of OVKeychain that outlive a test, so whoever changes one has to put it back.
 */
#include "app/core/storage/OVKeychain.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/core/foundation/files/HashFunctions.h"
#include "app/core/storage/KeychainItemWrapper.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

class OVKeychainTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The count is written into each new digest, which is why the tests look for "$1000$" in
        // its text; a low one keeps the many hash runs short.
        OVKeychain::setDigestIterations(1000);
    }
    void TearDown() override {
        OVKeychain::setDigestIterations(OVKeychain::kDefaultDigestIterations);
        SandboxTest::TearDown();
    }
};

TEST_F(OVKeychainTest, SaltedDigestsVerifyOnlyTheirPassword) {
    std::string first = OVKeychain::passwordDigest("1234");
    std::string second = OVKeychain::passwordDigest("1234");
    // Searching backwards from position 0 can match only at index 0, so this is a prefix test: 0
    // when the text starts that way, npos otherwise.
    EXPECT_EQ(first.rfind("pbkdf2-sha256$1000$", 0), 0u) << first;
    EXPECT_NE(first, second);  // a fresh salt each time

    struct Case {
        std::string password;
        std::string digest;
        OVKeychain::PasswordCheck expected;
    };
    // An unsalted MD5 digest still matches its password but asks for an upgrade, and a wrong
    // password against it is a plain NoMatch. The last four rows are digests that can match
    // nothing: an empty one, a count of 0, a count that is no number and an unknown scheme name.
    const Case cases[] = {
        {"1234", first, OVKeychain::PasswordCheck::Match},
        {"1234", second, OVKeychain::PasswordCheck::Match},
        {"1235", first, OVKeychain::PasswordCheck::NoMatch},
        {"", first, OVKeychain::PasswordCheck::NoMatch},
        {"1234", HashFunctions::md5("1234"), OVKeychain::PasswordCheck::MatchNeedsUpgrade},
        {"1235", HashFunctions::md5("1234"), OVKeychain::PasswordCheck::NoMatch},
        {"1234", "", OVKeychain::PasswordCheck::NoMatch},
        {"1234", "pbkdf2-sha256$0$00$00", OVKeychain::PasswordCheck::NoMatch},
        {"1234", "pbkdf2-sha256$x$00$00", OVKeychain::PasswordCheck::NoMatch},
        {"1234", "other$1000$00$00", OVKeychain::PasswordCheck::NoMatch},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OVKeychain::verifyPassword(c.password, c.digest), c.expected)
            << c.password << " / " << c.digest;
    }
}

TEST_F(OVKeychainTest, CorrectEntryReplacesAnUnsaltedDigest) {
    const std::string key = "0F6E3C1A-1111-4222-8333-944455556666";
    ASSERT_TRUE(OVKeychain::setPasswordHash(HashFunctions::md5("4321"), key, "Home"));

    // A wrong entry must leave the stored digest as it was.
    EXPECT_FALSE(OVKeychain::checkPassword("0000", key, "Home"));
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(key), HashFunctions::md5("4321"));

    // The correct entry supplies the plain password, which is what a salted digest can be made
    // from, so the replacement happens inside this call.
    EXPECT_TRUE(OVKeychain::checkPassword("4321", key, "Home"));
    std::optional<std::string> upgraded = OVKeychain::passwordHashForProfileID(key);
    ASSERT_TRUE(upgraded);
    EXPECT_EQ(upgraded->rfind("pbkdf2-sha256$", 0), 0u);
    // The second entry is checked against the new digest, which proves that the upgrade did not
    // lock the password out.
    EXPECT_TRUE(OVKeychain::checkPassword("4321", key, "Home"));

    // Storing the empty text removes the digest, and from then on no entry matches, not even the
    // former password.
    ASSERT_TRUE(OVKeychain::setPasswordHash("", key, "Home"));
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(key), "");  // no item: empty, no error
    EXPECT_FALSE(OVKeychain::checkPassword("4321", key, "Home"));
}

// Without random bytes there is no salt: no digest is made, and a correct entry against an
// unsalted digest keeps that digest rather than storing an empty one.
TEST_F(OVKeychainTest, FailingRandomSourceGivesNoDigest) {
    const std::string key = "0F6E3C1A-1111-4222-8333-944455556666";
    ASSERT_TRUE(OVKeychain::setPasswordHash(HashFunctions::md5("4321"), key, "Home"));
    // The failing source stays in place until it is reset below. Only EXPECT checks stand in
    // between, because a failed ASSERT would leave the test early and hand the source on to later
    // tests.
    OVKeychain::setRandomBytesSource([](unsigned char*, size_t) { return false; });
    EXPECT_EQ(OVKeychain::passwordDigest("4321"), "");
    EXPECT_TRUE(OVKeychain::checkPassword("4321", key, "Home"));
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(key), HashFunctions::md5("4321"));
    OVKeychain::setRandomBytesSource(nullptr);

    // The upgrade that was skipped above is made up for at the next correct entry, now that random
    // bytes are to be had again.
    EXPECT_TRUE(OVKeychain::checkPassword("4321", key, "Home"));
    std::optional<std::string> upgraded = OVKeychain::passwordHashForProfileID(key);
    ASSERT_TRUE(upgraded);
    // Match, and not MatchNeedsUpgrade, shows that the stored digest is now a salted one.
    EXPECT_EQ(OVKeychain::verifyPassword("4321", *upgraded), OVKeychain::PasswordCheck::Match);
}

TEST_F(OVKeychainTest, ItemsUseTheBundleServiceAndLabelOnlyWhenAdded) {
    const std::string key = "0F6E3C1A-1111-4222-8333-944455556666";
    const std::string service = OVKeychain::keychainProfilePasswordService();
    EXPECT_EQ(service,
              *fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleIdentifier").string());
    ASSERT_TRUE(OVKeychain::setPasswordHash("digest-1", key, "Home"));
    // The second write finds the item of the first one and changes its digest only: one item
    // remains, still labelled "Home", now holding "digest-2".
    ASSERT_TRUE(OVKeychain::setPasswordHash("digest-2", key, "Renamed"));
    auto listed = fnd::Keychain::defaultKeychain().attributesForQuery(
        {service, key, std::nullopt, std::nullopt});
    ASSERT_TRUE(listed.ok());
    // Stops the test here on any other count, since front() on an empty list is undefined.
    ASSERT_EQ(listed->size(), 1u);
    const std::string bundleName =
        *fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleName").string();
    EXPECT_EQ(listed->front().label, bundleName + ": Home");
    EXPECT_EQ(listed->front().accessibility, fnd::Keychain::kAccessibleAfterFirstUnlock);
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(key), "digest-2");

    fnd::Error error;
    EXPECT_TRUE(OVKeychain::removePasswordHashForProfileID(key, &error));
    // Removing an item that is already gone counts as success, so a removal can be repeated.
    EXPECT_TRUE(OVKeychain::removePasswordHashForProfileID(key, &error));  // nothing left
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(key, &error), "");
}

// Digests the first builds kept under their own service move to the bundle's on first read,
// and the old item goes only once the new one is stored.
TEST_F(OVKeychainTest, ItemOfTheEarlierServiceMovesWhenRead) {
    const std::string key = "0F6E3C1A-1111-4222-8333-944455556666";
    fnd::Keychain keychain = fnd::Keychain::defaultKeychain();
    // Planted through the platform keychain, because OVKeychain itself writes under the bundle's
    // service.
    ASSERT_TRUE(
        keychain.setPassword("old-digest", {OVKeychain::kLegacyService, key, std::nullopt}).ok());
    // This read performs the move, so the two lookups below have to come after it.
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(key), "old-digest");
    EXPECT_EQ(keychain.passwordForQuery({OVKeychain::kLegacyService, key, std::nullopt}),
              std::nullopt);
    EXPECT_EQ(keychain.passwordForQuery(
                  {OVKeychain::keychainProfilePasswordService(), key, std::nullopt}),
              "old-digest");
}

// Two threads storing digests at once: every profile keeps its own.
TEST_F(OVKeychainTest, ConcurrentWritesKeepEveryProfilesDigest) {
    // The threads write separate keys, A0 to A19 and B0 to B19, so all 40 digests must be found
    // afterwards.
    auto writeAll = [](const std::string& prefix) {
        for (int i = 0; i < 20; ++i) {
            const std::string key = prefix + std::to_string(i);
            EXPECT_TRUE(OVKeychain::setPasswordHash("digest-" + key, key, key));
        }
    };
    std::thread first(writeAll, "A");
    std::thread second(writeAll, "B");
    // Both threads have to end before anything is read back, or a digest could be missed that is
    // merely not written yet.
    first.join();
    second.join();
    for (const char* prefix : {"A", "B"}) {
        for (int i = 0; i < 20; ++i) {
            const std::string key = prefix + std::to_string(i);
            EXPECT_EQ(OVKeychain::passwordHashForProfileID(key), "digest-" + key);
        }
    }
}

TEST_F(OVKeychainTest, WrapperItemsFollowTheirWriteRules) {
    KeychainItemWrapper withKey("Orvane", std::string("K1"));
    KeychainItemWrapper anyKey("Orvane", std::nullopt);
    EXPECT_EQ(anyKey.password(), std::nullopt);

    withKey.setPassword(std::string("pw"));
    EXPECT_EQ(withKey.password(), "pw");
    EXPECT_EQ(anyKey.password(), "pw");  // searched without the account
    // An item of the same name under another account is not found.
    EXPECT_EQ(KeychainItemWrapper("Orvane", std::string("K2")).password(), std::nullopt);

    withKey.setPassword(std::nullopt);  // none changes nothing
    EXPECT_EQ(withKey.password(), "pw");
    withKey.setPassword(std::string(""));  // the empty text deletes
    EXPECT_EQ(withKey.password(), std::nullopt);
}

}  // namespace
}  // namespace orv
