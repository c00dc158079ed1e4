/*
 * Checks how profile password digests are made, verified, stored and upgraded, and how the
 * keychain item wrapper underneath treats values, none and empty text. The fixture runs each test
 * in a sandbox with a lowered work factor. That factor and the random source are static state of
 * OVKeychain, so whatever changes them has to put them back.
 */
#include "app/storage/OVKeychain.h"

#include <gtest/gtest.h>

#include "app/foundation/files/HashFunctions.h"
#include "app/storage/KeychainItemWrapper.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

class OVKeychainTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Far fewer rounds than the default 310000 keep the tests quick; the first test expects
        // this number in the digest text.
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
    // rfind() from position 0 can match just at the start, which makes it a prefix test.
    EXPECT_EQ(first.rfind("pbkdf2-sha256$1000$", 0), 0u) << first;
    EXPECT_NE(first, second);  // a fresh salt each time

    struct Case {
        std::string password;
        std::string digest;
        OVKeychain::PasswordCheck expected;
    };
    // The rows go from matching entries to wrong and empty passwords, then to unsalted digests,
    // and last to texts that must be refused: an empty digest, zero iterations, a count that is no
    // number and an unknown scheme.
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

    EXPECT_FALSE(OVKeychain::checkPassword("0000", key, "Home"));
    // A wrong entry must leave the old digest in place, as the upgrade depends on a correct
    // password.
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(key), HashFunctions::md5("4321"));

    EXPECT_TRUE(OVKeychain::checkPassword("4321", key, "Home"));
    std::optional<std::string> upgraded = OVKeychain::passwordHashForProfileID(key);
    ASSERT_TRUE(upgraded);
    EXPECT_EQ(upgraded->rfind("pbkdf2-sha256$", 0), 0u);
    // The same password is now checked against the salted form that replaced the MD5 one.
    EXPECT_TRUE(OVKeychain::checkPassword("4321", key, "Home"));

    ASSERT_TRUE(OVKeychain::setPasswordHash("", key, "Home"));
    // An optional without a value would not equal "", so this also pins that a missing item reads
    // as empty text.
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(key), "");  // no item: empty, no error
    EXPECT_FALSE(OVKeychain::checkPassword("4321", key, "Home"));
}

// Without random bytes there is no salt: no digest is made, and a correct entry against an
// unsalted digest keeps that digest rather than storing an empty one.
TEST_F(OVKeychainTest, FailingRandomSourceGivesNoDigest) {
    const std::string key = "0F6E3C1A-1111-4222-8333-944455556666";
    ASSERT_TRUE(OVKeychain::setPasswordHash(HashFunctions::md5("4321"), key, "Home"));
    OVKeychain::setRandomBytesSource([](unsigned char*, size_t) { return false; });
    EXPECT_EQ(OVKeychain::passwordDigest("4321"), "");
    EXPECT_TRUE(OVKeychain::checkPassword("4321", key, "Home"));
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(key), HashFunctions::md5("4321"));
    // The source outlives this test, so the system's generator is put back here.
    OVKeychain::setRandomBytesSource(nullptr);

    EXPECT_TRUE(OVKeychain::checkPassword("4321", key, "Home"));
    std::optional<std::string> upgraded = OVKeychain::passwordHashForProfileID(key);
    ASSERT_TRUE(upgraded);
    // Match rather than MatchNeedsUpgrade shows that the stored digest is now the salted one.
    EXPECT_EQ(OVKeychain::verifyPassword("4321", *upgraded), OVKeychain::PasswordCheck::Match);
}

TEST_F(OVKeychainTest, WrapperItemsFollowTheirWriteRules) {
    KeychainItemWrapper withKey("Orvane", std::string("K1"));
    // Without an account this wrapper finds an item of any account under the same first argument.
    KeychainItemWrapper anyKey("Orvane", std::nullopt);
    EXPECT_EQ(anyKey.password(), std::nullopt);

    withKey.setPassword(std::string("pw"));
    EXPECT_EQ(withKey.password(), "pw");
    EXPECT_EQ(anyKey.password(), "pw");  // searched without the account
    EXPECT_EQ(KeychainItemWrapper("Orvane", std::string("K2")).password(), std::nullopt);

    withKey.setPassword(std::nullopt);  // none changes nothing
    EXPECT_EQ(withKey.password(), "pw");
    withKey.setPassword(std::string(""));  // the empty text deletes
    EXPECT_EQ(withKey.password(), std::nullopt);
}

}  // namespace
}  // namespace orv
