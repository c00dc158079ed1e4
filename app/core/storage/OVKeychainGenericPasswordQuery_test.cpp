/*
 * Checks the keychain query against a keychain file in the test's sandbox folder. A table of cases
 * seeds items, runs one operation each and compares the result, the error and everything left in
 * the keychain. Two further tests cover the text view of the data and a keychain file that cannot
 * be parsed. The keychain is inspected through its own interface, not through the class under
 * test.
 */
#include "app/core/storage/OVKeychainGenericPasswordQuery.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// In the expected texts below, this accessibility shows as "ck" and the next one as "ak".
constexpr const char* kAfterFirstUnlock = fnd::Keychain::kAccessibleAfterFirstUnlock;
constexpr const char* kWhenUnlocked = fnd::Keychain::kAccessibleWhenUnlocked;

// What a case leaves in the keychain: one text per item, "account label accessibility secret".
std::vector<std::string> keychainItems(fnd::Keychain& keychain) {
    std::vector<std::string> items;
    // Account and accessibility stay unset, so the listing covers every item of the service.
    auto listed = keychain.attributesForQuery({"svc", std::nullopt, std::nullopt, std::nullopt});
    if (!listed.ok()) {
        return {"unreadable"};
    }
    for (const auto& item : *listed) {
        // The accessibility is part of the match, so each secret is read from the listed item
        // itself even if another accessibility holds the same account.
        fnd::KeychainQuery one{item.service, item.account, std::nullopt, item.accessibility};
        auto secret = keychain.copyPassword(one);
        items.push_back(item.account + " " + item.label + " " + item.accessibility + " " +
                        (secret.ok() ? *secret : std::string("?")));
    }
    return items;
}

class KeychainQueryTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        // The base class has to set up first, since root() is the sandbox folder it provides.
        SandboxTest::SetUp();
        keychain_ = fnd::Keychain(root() / "keychain.plist");
    }

    // Replaced in SetUp(), once the sandbox path is known.
    fnd::Keychain keychain_{""};
};

TEST_F(KeychainQueryTest, OperationsFollowTheItemRules) {
    struct Seed {
        std::string account;
        std::string label;
        std::string accessibility;
        std::string secret;
    };
    enum class Operation { Save, Fetch, Delete };
    struct Case {
        const char* name;
        std::vector<Seed> seeds;
        Operation operation;
        std::optional<std::string> service;
        std::optional<std::string> account;
        // The data given to the query before the operation; none leaves it empty, which save()
        // must refuse.
        std::optional<std::string> data;
        bool expected;
        int64_t code;  // 0 without an error
        // The complete contents afterwards, in listing order, so an unexpected leftover fails the
        // case too.
        std::vector<std::string> after;
        // Compared with password() only when set.
        std::optional<std::string> fetched = std::nullopt;
    };
    // The labels tell the two ways of saving apart. Under the same accessibility the item is
    // updated and stays "Old". Under another one, A is deleted and added again, so it takes
    // "Label", changes from "ak" to "ck" and is listed after B, which is untouched. The fetch that
    // falls back also goes from "ak" to "ck" but keeps "L", because its query names no label.
    const std::vector<Case> cases = {
        {"save adds a new item with its label",
         {},
         Operation::Save,
         "svc",
         "A",
         "d1",
         true,
         0,
         {"A Label ck d1"}},
        {"save updates the data and keeps the label",
         {{"A", "Old", kAfterFirstUnlock, "d0"}},
         Operation::Save,
         "svc",
         "A",
         "d1",
         true,
         0,
         {"A Old ck d1"}},
        {"save replaces an item of another accessibility",
         {{"A", "Old", kWhenUnlocked, "d0"}, {"B", "Other", kWhenUnlocked, "b"}},
         Operation::Save,
         "svc",
         "A",
         "d1",
         true,
         0,
         {"B Other ak b", "A Label ck d1"}},
        {"save without data", {}, Operation::Save, "svc", "A", std::nullopt, false, -909, {}},
        {"save without account", {}, Operation::Save, "svc", std::nullopt, "d1", false, -909, {}},
        {"fetch reads the item",
         {{"A", "L", kAfterFirstUnlock, "d0"}},
         Operation::Fetch,
         "svc",
         "A",
         std::nullopt,
         true,
         0,
         {"A L ck d0"},
         "d0"},
        {"fetch falls back and moves the item",
         {{"A", "L", kWhenUnlocked, "d0"}},
         Operation::Fetch,
         "svc",
         "A",
         std::nullopt,
         true,
         0,
         {"A L ck d0"},
         "d0"},
        {"fetch of nothing", {}, Operation::Fetch, "svc", "A", std::nullopt, false, -25300, {}},
        {"fetch without service",
         {},
         Operation::Fetch,
         std::nullopt,
         "A",
         std::nullopt,
         false,
         -909,
         {}},
        {"delete removes the item under any accessibility",
         {{"A", "L", kWhenUnlocked, "d0"}, {"B", "L", kAfterFirstUnlock, "b"}},
         Operation::Delete,
         "svc",
         "A",
         std::nullopt,
         true,
         0,
         {"B L ck b"}},
        {"deleting nothing succeeds", {}, Operation::Delete, "svc", "A", std::nullopt, true, 0, {}},
        {"delete without account",
         {},
         Operation::Delete,
         "svc",
         std::nullopt,
         std::nullopt,
         false,
         -909,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one keychain, so each starts by clearing what the previous one left. The
        // first round finds nothing stored, so removing nothing has to succeed as well.
        ASSERT_TRUE(keychain_.removeItems({"svc", std::nullopt, std::nullopt, std::nullopt}).ok());
        for (const Seed& seed : c.seeds) {
            ASSERT_TRUE(keychain_
                            .addItem(seed.secret,
                                     {"svc", seed.account, std::nullopt, seed.accessibility},
                                     seed.label)
                            .ok());
        }
        // The query works on a copy of the keychain object, yet its changes must show through
        // keychain_ when the contents are compared below.
        OVKeychainGenericPasswordQuery query(keychain_);
        query.setService(c.service);
        query.setAccount(c.account);
        // Fetch cases run without a label, which is what makes fetch() look up the old item's
        // label when it moves the item.
        if (c.operation == Operation::Save) {
            query.setLabel("Label");
        }
        // Fetch cases pass none here, so any password seen afterwards was read from the keychain.
        query.setPassword(c.data);
        // A marker value: a successful operation must leave the caller's error alone, so its
        // domain has to survive.
        fnd::Error error("untouched", 1);
        bool result = false;
        switch (c.operation) {
            case Operation::Save:
                result = query.save(&error);
                break;
            case Operation::Fetch:
                result = query.fetch(&error);
                break;
            case Operation::Delete:
                result = query.deleteItem(&error);
                break;
        }
        EXPECT_EQ(result, c.expected);
        if (c.code == 0) {
            EXPECT_EQ(error.domain, "untouched");
        } else {
            EXPECT_EQ(error.domain, OVKeychainGenericPasswordQuery::kErrorDomain);
            EXPECT_EQ(error.code, c.code);
            EXPECT_TRUE(error.userInfo.empty());
        }
        EXPECT_EQ(keychainItems(keychain_), c.after);
        if (c.fetched) {
            EXPECT_EQ(query.password(), c.fetched);
        }
    }
}

TEST_F(KeychainQueryTest, PasswordViewsOfTheData) {
    OVKeychainGenericPasswordQuery query(keychain_);
    EXPECT_EQ(query.password(), std::nullopt);
    query.setPassword("пароль");
    // Six Cyrillic letters take two UTF-8 bytes each, 6 * 2 = 12; the length counts bytes, not
    // characters.
    EXPECT_EQ(query.passwordData().length(), 12u);
    EXPECT_EQ(query.password(), "пароль");
    // Setting none empties the data, and empty data reads back as no password.
    query.setPassword(std::nullopt);
    EXPECT_TRUE(query.passwordData().empty());
    EXPECT_EQ(query.password(), std::nullopt);
}

TEST_F(KeychainQueryTest, UnreadableKeychainFailsWithItsStatusAndChangesNothing) {
    {
        // The inner scope closes the stream, so the text is on disk before the query reads the
        // file.
        std::ofstream broken(keychain_.filePath());
        broken << "not a property list";
    }
    OVKeychainGenericPasswordQuery query(keychain_);
    query.setService("svc");
    query.setAccount("A");
    query.setPassword("d1");
    fnd::Error error;
    // The first lookup already fails, and with a status other than item-not-found, so save()
    // neither deletes nor adds anything.
    EXPECT_FALSE(query.save(&error));
    EXPECT_EQ(error.code, fnd::Keychain::kErrorIO);
    EXPECT_FALSE(query.fetch(&error));
    // The same status keeps deleteItem() from trying the wider match and from reporting success,
    // which it does only for a missing item.
    EXPECT_FALSE(query.deleteItem(&error));
    EXPECT_EQ(query.fetchAll(&error), std::nullopt);
    std::ifstream kept(keychain_.filePath());
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    // The file must keep its exact text: an operation that cannot parse the keychain must not
    // write a fresh one over it.
    EXPECT_EQ(text, "not a property list");
}

}  // namespace
}  // namespace orv
