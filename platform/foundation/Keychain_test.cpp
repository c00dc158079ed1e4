#include "platform/foundation/Keychain.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace fnd {
namespace {

class KeychainTest : public testing::SandboxTest {};

TEST_F(KeychainTest, FindsItemsByTheAttributesGiven) {
    Keychain keychain = Keychain::defaultKeychain();
    ASSERT_TRUE(keychain.setPassword("one", {"svc", "A", "id"}).ok());
    ASSERT_TRUE(keychain.setPassword("two", {"svc", "B", "id"}).ok());
    ASSERT_TRUE(keychain.setPassword("other", {"svc", "A", "other"}).ok());

    struct Case {
        KeychainQuery query;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{"svc", "A", "id"}, "one"},
        {{"svc", "B", "id"}, "two"},
        {{"svc", std::nullopt, "id"}, "one"},  // no account: the first item matches
        {{"svc", "A", std::nullopt}, "one"},
        {{"svc", "C", "id"}, std::nullopt},
        {{"other service", "A", "id"}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keychain.passwordForQuery(c.query), c.expected);
    }

    // Another object on the same file sees the same items.
    EXPECT_EQ(Keychain::defaultKeychain().passwordForQuery({"svc", "B", "id"}), "two");
}

TEST_F(KeychainTest, ReplacesAndRemovesItems) {
    Keychain keychain = Keychain::defaultKeychain();
    ASSERT_TRUE(keychain.setPassword("old", {"svc", "A", "id"}).ok());
    ASSERT_TRUE(keychain.setPassword("new", {"svc", "A", "id"}).ok());
    EXPECT_EQ(keychain.passwordForQuery({"svc", "A", "id"}), "new");

    ASSERT_TRUE(keychain.removeItems({"svc", "A", "id"}).ok());
    EXPECT_EQ(keychain.passwordForQuery({"svc", "A", "id"}), std::nullopt);
    EXPECT_TRUE(keychain.removeItems({"svc", "A", "id"}).ok());

    Status status = keychain.setPassword("x", {"svc", std::nullopt, "id"});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, Keychain::kErrorParameter);
}

TEST_F(KeychainTest, StoreIsPrivateToItsOwner) {
    Keychain keychain = Keychain::defaultKeychain();
    ASSERT_TRUE(keychain.setPassword("secret", {"svc", "A", "id"}).ok());
    struct stat info {};
    ASSERT_EQ(::stat(keychain.filePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(keychain.filePath().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(KeychainTest, UnreadableStoreFailsWithoutLosingIt) {
    Keychain keychain = Keychain::defaultKeychain();
    std::filesystem::create_directories(keychain.filePath().parent_path());
    FILE* file = std::fopen(keychain.filePath().c_str(), "w");
    std::fputs("not a property list", file);
    std::fclose(file);

    EXPECT_EQ(keychain.passwordForQuery({"svc", "A", "id"}), std::nullopt);
    Status status = keychain.setPassword("x", {"svc", "A", "id"});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, Keychain::kErrorIO);
    EXPECT_EQ(std::filesystem::file_size(keychain.filePath()), 19u);
}

}  // namespace
}  // namespace fnd
