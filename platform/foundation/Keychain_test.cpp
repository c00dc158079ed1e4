/*
 * Exercises the keychain through its public calls and, beside them, through the files it keeps on
 * disk. Tests write items with setPassword or addItem, read them back by query, and often do so
 * through a second Keychain object, so that what is checked is the stored state. The helpers
 * fileText, storedItems and writeItems go round the class to inspect or damage the store, while
 * keyFileOf names the key file next to it. Many checks depend on insertion order, because a
 * partial query yields the first match and listings are indexed by position.
 */
#include "platform/foundation/Keychain.h"

#include <openssl/evp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace fnd {
namespace {

// Tests index items from zero and count them, so each one needs to begin with an empty store.
class KeychainTest : public testing::SandboxTest {};

TEST_F(KeychainTest, FindsItemsByTheAttributesGiven) {
    Keychain keychain = Keychain::defaultKeychain();
    // The order matters: "one" goes in first, so it is the answer to both partial queries below,
    // although "two" shares its id and "other" its account.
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
    // Had the second call appended an item instead of replacing, the first match would still be
    // "old".
    EXPECT_EQ(keychain.passwordForQuery({"svc", "A", "id"}), "new");

    ASSERT_TRUE(keychain.removeItems({"svc", "A", "id"}).ok());
    EXPECT_EQ(keychain.passwordForQuery({"svc", "A", "id"}), std::nullopt);
    // Removing what is already gone counts as success, so callers need not check first.
    EXPECT_TRUE(keychain.removeItems({"svc", "A", "id"}).ok());

    // A missing account widens a read to any account, but a write needs one to name its item and
    // is refused with a parameter error.
    Status status = keychain.setPassword("x", {"svc", std::nullopt, "id"});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, Keychain::kErrorParameter);
}

TEST_F(KeychainTest, StoreIsPrivateToItsOwner) {
    Keychain keychain = Keychain::defaultKeychain();
    ASSERT_TRUE(keychain.setPassword("secret", {"svc", "A", "id"}).ok());
    struct stat info {};
    ASSERT_EQ(::stat(keychain.filePath().c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions: read
    // and write for the owner on the file, and search as well on its directory.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(keychain.filePath().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(KeychainTest, UnreadableStoreFailsWithoutLosingIt) {
    Keychain keychain = Keychain::defaultKeychain();
    // Nothing has been written through the keychain yet, so the directory must be made before the
    // file can be opened.
    std::filesystem::create_directories(keychain.filePath().parent_path());
    FILE* file = std::fopen(keychain.filePath().c_str(), "w");
    std::fputs("not a property list", file);
    std::fclose(file);

    // passwordForQuery has no way to report an error: an unreadable store looks the same as no
    // match. The write that follows does tell them apart.
    EXPECT_EQ(keychain.passwordForQuery({"svc", "A", "id"}), std::nullopt);
    Status status = keychain.setPassword("x", {"svc", "A", "id"});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, Keychain::kErrorIO);
    // The text put there is 19 characters long and fputs adds no terminator, so this size shows
    // the failed write neither emptied nor replaced the file.
    EXPECT_EQ(std::filesystem::file_size(keychain.filePath()), 19u);
}

// Reads in binary mode so that comparisons are byte for byte. A file that can't be opened gives an
// empty string, not a failure.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string base64Of(const std::string& bytes) {
    // Every three bytes, or part of three, become four characters, and EVP_EncodeBlock adds a
    // terminating zero. For 26 bytes that is 4 * 9 + 1 = 37; the returned count of 36 leaves the
    // zero out, and the resize drops it.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Parses the store directly, so tests see the sealed values that the class doesn't hand out. The
// file must exist and hold an array at its root, as nothing is checked here. The array is returned
// as a copy, because the parsed result dies with the statement.
Value::Array storedItems(const Keychain& keychain) {
    return *PropertyList::readFile(keychain.filePath())->array();
}

// Replaces the whole store without the keychain taking part. The directory is created because a
// test may call this before any keychain write.
void writeItems(const Keychain& keychain, const Value::Array& items) {
    const Data data = *PropertyList::write(Value(items));
    std::filesystem::create_directories(keychain.filePath().parent_path());
    // The stream is a temporary: it closes at the end of the statement, so the bytes are in the
    // file before the caller reads on.
    std::ofstream(keychain.filePath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data.bytes()), static_cast<std::streamsize>(data.length()));
}

std::filesystem::path keyFileOf(const Keychain& keychain) {
    return keychain.filePath().parent_path() / "keychain.key";
}

TEST_F(KeychainTest, PasswordsAreSealedAndEachOpensOnlyInItsOwnItem) {
    Keychain keychain = Keychain::defaultKeychain();
    const std::string secrets[] = {"first-password-digest-0123", "second-password-digest-4567",
                                   "third-password-digest-89ab"};
    // The three items land at positions 0, 1 and 2, which the tampering below relies on. They also
    // cover both ways of adding an item, with and without the third attribute.
    ASSERT_TRUE(keychain.setPassword(secrets[0], {"profile", "alice", "pw"}).ok());
    ASSERT_TRUE(keychain.addItem(secrets[1], {"profile", "bob"}).ok());
    ASSERT_TRUE(keychain.setPassword(secrets[2], {"cloud", "device", std::nullopt}).ok());

    struct stat info {};
    ASSERT_EQ(::stat(keyFileOf(keychain).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    const std::string stored = fileText(keychain.filePath());
    for (const std::string& secret : secrets) {
        EXPECT_EQ(stored.find(secret), std::string::npos) << secret;
        // Searching for the raw text alone would prove little, since a property list in XML form
        // holds data as base64.
        EXPECT_EQ(stored.find(base64Of(secret)), std::string::npos) << secret;
        // base64 of the secret at each alignment within the sealed bytes
        EXPECT_EQ(stored.find(base64Of("x" + secret).substr(4, 20)), std::string::npos);
        // Base64 works on groups of three bytes, so the secret reads differently when it starts
        // one or two bytes into a group. Dropping the first four characters drops the group with
        // the filler; the next 20 stand for 15 bytes of the secret alone. With "xx", a 26-byte
        // secret makes 28 bytes and 40 characters, enough for the cut.
        EXPECT_EQ(stored.find(base64Of("xx" + secret).substr(4, 20)), std::string::npos);
    }
    EXPECT_NE(stored.find("alice"), std::string::npos) << "attributes stay readable";

    // The same password written again is sealed under a fresh nonce.
    const Data before = *storedItems(keychain)[0]["v_Sealed"].data();
    ASSERT_TRUE(keychain.setPassword(secrets[0], {"profile", "alice", "pw"}).ok());
    // Item, key and password are the same, so only a different nonce can make the sealed bytes
    // differ. It also relies on the replaced item keeping position 0.
    EXPECT_FALSE(*storedItems(keychain)[0]["v_Sealed"].data() == before);

    // One flipped byte makes that item unreadable and leaves it listed; a sealed value moved
    // to another item does not open there.
    Value::Array items = storedItems(keychain);
    Data flipped = *items[1]["v_Sealed"].data();
    // XOR with 1 is certain to change the byte, whatever it held.
    flipped.mutableBytes()[flipped.length() / 2] ^= 0x01;
    (*items[1].dictionary())["v_Sealed"] = Value(flipped);
    (*items[2].dictionary())["v_Sealed"] = items[0]["v_Sealed"];
    writeItems(keychain, items);

    Keychain reopened = Keychain::defaultKeychain();
    // Item 0 was left alone and its sealed bytes were also copied into item 2. Their opening here
    // shows they are intact, so the failure of cloud/device below comes from their place alone.
    EXPECT_EQ(reopened.copyPassword({"profile", "alice", "pw"}).value(), secrets[0]);
    for (const KeychainQuery& query :
         {KeychainQuery{"profile", "bob"}, KeychainQuery{"cloud", "device"}}) {
        Result<std::string> password = reopened.copyPassword(query);
        // copyPassword reports the damage as an error, while passwordForQuery turns the same
        // failure into an empty result.
        ASSERT_FALSE(password.ok()) << *query.account;
        EXPECT_EQ(password.error().code, Keychain::kErrorIO);
        EXPECT_EQ(reopened.passwordForQuery(query), std::nullopt);
    }
    // Two are expected under "profile", alice and the damaged bob: listing reads attributes, which
    // are not sealed, and so doesn't need the password to open.
    EXPECT_EQ(reopened.attributesForQuery({"profile"})->size(), 2u) << "the item is kept";
    // Writing it anew mends it.
    ASSERT_TRUE(reopened.setPassword("replaced", {"profile", "bob"}).ok());
    EXPECT_EQ(reopened.passwordForQuery({"profile", "bob"}), "replaced");
}

TEST_F(KeychainTest, PlainItemsAreSealedWhenFirstRead) {
    Keychain keychain = Keychain::defaultKeychain();
    // Two items in the plain form, with the password under v_Data and no key file beside them. One
    // has the third attribute, the other an accessibility code.
    writeItems(keychain, {Value(Value::Dictionary{{"svce", Value("profile")},
                                                  {"acct", Value("alice")},
                                                  {"gena", Value("pw")},
                                                  {"v_Data", Value("plain-secret-one")}}),
                          Value(Value::Dictionary{{"svce", Value("profile")},
                                                  {"acct", Value("bob")},
                                                  {"v_Data", Value("plain-secret-two")},
                                                  {"pdmn", Value("ck")}})});
    ASSERT_FALSE(std::filesystem::exists(keyFileOf(keychain)));

    // Listing asks for no password, yet it is enough to have the store rewritten in sealed form
    // and the key created.
    const auto listed = keychain.attributesForQuery({"profile"});
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(listed->size(), 2u);
    const std::string stored = fileText(keychain.filePath());
    // Both passwords begin with this text, so one search covers the two items.
    EXPECT_EQ(stored.find("plain-secret"), std::string::npos) << "sealed at first read";
    EXPECT_EQ(stored.find("v_Data"), std::string::npos);
    EXPECT_EQ(stored.find(base64Of("plain-secret-one")), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(keyFileOf(keychain)));
    EXPECT_EQ(keychain.passwordForQuery({"profile", "alice", "pw"}), "plain-secret-one");
    // A second object has to open the item from the files, which shows that the key and the sealed
    // store on disk belong together.
    EXPECT_EQ(Keychain::defaultKeychain().passwordForQuery({"profile", "bob"}),
              "plain-secret-two");
    // The "ck" written under pdmn is read as this accessibility, and it survives the rewriting.
    EXPECT_EQ((*listed)[1].accessibility, Keychain::kAccessibleAfterFirstUnlock);
}

TEST_F(KeychainTest, SealedItemsWithoutTheirKeyAreMovedAsideAndTheKeychainStartsEmpty) {
    Keychain keychain = Keychain::defaultKeychain();
    ASSERT_TRUE(keychain.setPassword("lost-with-its-key", {"profile", "alice"}).ok());
    // Taken before the key goes, to compare with the file moved aside.
    const std::string before = fileText(keychain.filePath());
    std::filesystem::remove(keyFileOf(keychain));

    EXPECT_EQ(keychain.passwordForQuery({"profile", "alice"}), std::nullopt);
    std::vector<std::filesystem::path> aside;
    for (const auto& entry :
         std::filesystem::directory_iterator(keychain.filePath().parent_path())) {
        // rfind with position 0 can match only at the start, so this tests for the prefix and
        // leaves the rest of the name open.
        if (entry.path().filename().string().rfind("keychain.plist.unreadable-", 0) == 0) {
            aside.push_back(entry.path());
        }
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fileText(aside[0]), before) << "kept as it was";
    EXPECT_FALSE(std::filesystem::exists(keychain.filePath()));

    // The write has to work without the old key, and the count of one below shows that alice did
    // not come back.
    ASSERT_TRUE(keychain.setPassword("fresh", {"profile", "bob"}).ok());
    EXPECT_EQ(keychain.passwordForQuery({"profile", "bob"}), "fresh");
    EXPECT_EQ(keychain.attributesForQuery({"profile"})->size(), 1u);
    EXPECT_EQ(fileText(aside[0]), before) << "never overwritten";

    // A key file that cannot be used fails every read and write, and destroys nothing.
    std::ofstream(keyFileOf(keychain), std::ios::trunc) << "short";
    const std::string kept = fileText(keychain.filePath());
    // Five bytes are no key of 32. Unlike a missing key, an unusable one doesn't move the store
    // aside: reads and writes fail until it is dealt with, and the store keeps its bytes.
    EXPECT_EQ(keychain.copyPassword({"profile", "bob"}).error().code, Keychain::kErrorIO);
    EXPECT_EQ(keychain.setPassword("x", {"profile", "carol"}).error().code, Keychain::kErrorIO);
    EXPECT_EQ(fileText(keychain.filePath()), kept);
}

TEST_F(KeychainTest, SynchronizableIsStoredAndMatched) {
    Keychain keychain = Keychain::defaultKeychain();
    KeychainQuery shared{"cloud", "token"};
    shared.synchronizable = true;
    ASSERT_TRUE(keychain.setPassword("shared", shared).ok());
    ASSERT_TRUE(keychain.setPassword("local", {"cloud", "other"}).ok());
    // With synchronizable left unset the query matches both kinds of item.
    const auto all = keychain.attributesForQuery({"cloud"});
    ASSERT_EQ(all->size(), 2u);
    EXPECT_TRUE((*all)[0].synchronizable);
    EXPECT_FALSE((*all)[1].synchronizable);
    KeychainQuery onlyShared{"cloud"};
    onlyShared.synchronizable = true;
    EXPECT_EQ(keychain.passwordForQuery(onlyShared), "shared");
    // False is a condition of its own, not the same as unset: if it were ignored, the first match
    // would again be "shared".
    onlyShared.synchronizable = false;
    EXPECT_EQ(keychain.passwordForQuery(onlyShared), "local");
}

TEST_F(KeychainTest, AccessGroupIsStoredListedAndMatched) {
    Keychain keychain = Keychain::defaultKeychain();
    KeychainQuery grouped{"cloud", "token"};
    grouped.accessGroup = "com.example.group";
    ASSERT_TRUE(keychain.addItem("grouped", grouped).ok());
    ASSERT_TRUE(keychain.addItem("plain", {"cloud", "other"}).ok());
    const auto all = keychain.attributesForQuery({"cloud"});
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[0].accessGroup, "com.example.group");
    // An item added without a group reports none, not an empty name.
    EXPECT_EQ((*all)[1].accessGroup, std::nullopt);
    KeychainQuery inGroup{"cloud"};
    inGroup.accessGroup = "com.example.group";
    ASSERT_EQ(keychain.attributesForQuery(inGroup)->size(), 1u);
    inGroup.accessGroup = "com.example.elsewhere";
    // No match is an empty list for a listing but an error for copyPassword.
    EXPECT_TRUE(keychain.attributesForQuery(inGroup)->empty());
    EXPECT_FALSE(keychain.copyPassword(inGroup).ok());
    // Read back after a restart: the group is part of the stored item.
    EXPECT_EQ(Keychain(keychain.filePath()).passwordForQuery(grouped), "grouped");
}

TEST_F(KeychainTest, AWriterKilledMidwayLeavesAWholeKeychain) {
    Keychain keychain = Keychain::defaultKeychain();
    ASSERT_TRUE(keychain.setPassword("v0", {"profile", "alice"}).ok());
    // Each round starts from the store the last kill left, so damage would carry over and show.
    for (int round = 0; round < 4; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Keychain writer = Keychain::defaultKeychain();
            // The child never leaves this loop, so it can't run on into the rest of the test
            // program; only the signal ends it. The remainder by 7 keeps the other accounts to n0
            // through n6, at most eight items with alice, while the store is rewritten all the
            // time.
            for (int i = 1;; ++i) {
                (void)writer.setPassword("v" + std::to_string(i), {"profile", "alice"});
                (void)writer.setPassword("w" + std::to_string(i), {"profile", "n" + std::to_string(i % 7)});
            }
        }
        // Waits of 30, 47, 64 and 81 ms let the kill fall at different points of a write.
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + 17 * round));
        ::kill(child, SIGKILL);
        // Waiting for the child to be gone means nothing writes any more when the reader opens the
        // store.
        int status = 0;
        ::waitpid(child, &status, 0);

        Keychain reader = Keychain::defaultKeychain();
        const auto listed = reader.attributesForQuery({"profile"});
        ASSERT_TRUE(listed.ok()) << "round " << round;
        for (const auto& item : *listed) {
            // Opening each password goes further than listing: it shows that every sealed value is
            // whole and fits the key.
            EXPECT_TRUE(reader.copyPassword({"profile", item.account}).ok()) << item.account;
        }
        const auto password = reader.copyPassword({"profile", "alice"});
        ASSERT_TRUE(password.ok());
        // Which write came last is unknown, but alice is only ever given "v" values; a "w" would
        // mean items had been mixed up.
        EXPECT_EQ(password->front(), 'v');
    }
}

}  // namespace
}  // namespace fnd
