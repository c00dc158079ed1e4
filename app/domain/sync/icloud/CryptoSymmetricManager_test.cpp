/*
 * Exercises the symmetric key manager end to end: sealing and opening bytes, keeping keys in the
 * keychain, and the temporary sealed or opened copies of files. The tests run on a fixture whose
 * manager is built over the current data folder, so keychain items and files land there. State is
 * checked from two sides: the long-lived manager answers from its caches, while a freshly made one
 * has to go to the keychain. Making a manager empties the temporary folder, so the file tests that
 * need their copies make no second manager in between. The sealed layout is also checked against
 * Python's cryptography module, so that a mistake shared by sealing and opening would still show.
 */
#include "app/domain/sync/icloud/CryptoSymmetricManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace symmetric_test {

namespace fs = std::filesystem;
using Manager = CryptoSymmetricManager;

fnd::Data bytesOfText(const std::string& text) {
    return fnd::Data::fromString(text);
}

// Gives reproducible bytes, each 7 above the one before, wrapping at 256: length 4 with seed 1
// gives 1, 8, 15, 22. The seed fixes the first byte, so non-empty patterns of different seeds
// differ, and a shorter pattern is a prefix of a longer one with the same seed.
fnd::Data patternBytes(size_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return fnd::Data(std::move(bytes));
}

// High half of the byte first, in lowercase digits, so the text can be compared directly with what
// Python's hex() prints: the bytes 1 and 218 give "01da".
std::string hexOf(const fnd::Data& data) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : data.vector()) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Binary mode keeps the bytes as stored. A file that can't be opened reads as an empty string, so
// callers first check that the copy was made.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CryptoSymmetricManagerTest : public fnd::testing::SandboxTest {
protected:
    // The base set-up has to come first: the manager's constructor empties the temporary folder of
    // whatever data folder is current at that moment.
    void SetUp() override {
        SandboxTest::SetUp();
        manager = std::make_unique<Manager>();
    }

    fnd::Keychain keychain() const { return fnd::Keychain::defaultKeychain(); }
    // The path is relative to the documents folder and may hold subfolders, which are created. The
    // stream is a temporary, so the contents are flushed and the file is closed before the path is
    // returned.
    fs::path writeFile(const std::string& name, const std::string& contents) {
        const fs::path path = BaseProvider::documentsPath() / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    // Lists names, not paths. A failed listing also gives an empty list, so an empty result alone
    // doesn't tell an empty folder from a missing one.
    std::vector<std::string> temporaryEntries() const {
        auto entries = fnd::FileManager::defaultManager().contentsOfDirectory(
            BaseProvider::tmpEncryptionPath());
        return entries.ok() ? *entries : std::vector<std::string>{};
    }

    std::unique_ptr<Manager> manager;
    // The bytes 1, 8, 15 and so on up to 218. It is passed directly to the sealing calls and is
    // not put in the keychain, so the sealing and file tests don't depend on key storage.
    const fnd::Data key = patternBytes(32, 1);
};

// MARK: Sealing

TEST_F(CryptoSymmetricManagerTest, SealedDataOpensWithItsKeyAndAssociatedText) {
    // Covers empty input, lengths on both sides of the 12-byte nonce, and one full AES block.
    // Empty input still seals to 1 + 12 + 0 + 16 = 29 bytes, and 1000 bytes seal to 1029.
    const size_t lengths[] = {0, 1, 12, 13, 16, 1000};
    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        const fnd::Data plain = patternBytes(length, 9);
        auto sealed = Manager::encryptData(plain, key, "OrvaneSync.PK.user.user.ITEM");
        ASSERT_TRUE(sealed);
        ASSERT_EQ(sealed->length(), 1 + Manager::kNonceLength + length + Manager::kTagLength);
        EXPECT_EQ(sealed->bytes()[0], Manager::kFormatVersion);
        auto opened = Manager::decryptData(*sealed, key, "OrvaneSync.PK.user.user.ITEM");
        ASSERT_TRUE(opened);
        EXPECT_EQ(*opened, plain);
        // A fresh nonce every time: the same bytes never seal alike.
        auto again = Manager::encryptData(plain, key, "OrvaneSync.PK.user.user.ITEM");
        ASSERT_TRUE(again);
        EXPECT_NE(*again, *sealed);
    }
}

// Each case changes one thing about an input that would otherwise open, so a refusal can be traced
// to that change. The 30-byte plain text seals to 59 bytes: version at index 0, nonce at 1 to 12,
// ciphertext at 13 to 42, tag at 43 to 58.
TEST_F(CryptoSymmetricManagerTest, AlteredBytesAnotherKeyOrAnotherTextOpenNothing) {
    const fnd::Data plain = bytesOfText("the archive of a journal entry");
    const std::string text = "OrvaneSync.PK.user.user.A";
    const fnd::Data sealed = *Manager::encryptData(plain, key, text);
    // Works on a copy, so the sealed bytes stay intact for the other cases. Flipping a single bit
    // is enough: at index 0 it turns the version 0x01 into 0x00.
    auto flipped = [&](size_t index) {
        fnd::Data copy = sealed;
        copy.vector()[index] ^= 0x01;
        return copy;
    };
    fnd::Data truncated = sealed;
    // 28 bytes, one fewer than the 29 that a version, a nonce and a tag take with no ciphertext at
    // all.
    truncated.vector().resize(1 + Manager::kNonceLength + Manager::kTagLength - 1);
    fnd::Data withoutTag = sealed;
    // Leaves 43 bytes, still long enough for the layout: the last 16 ciphertext bytes now stand
    // where the tag is expected. A length check can't refuse this one; authentication has to.
    withoutTag.vector().resize(sealed.length() - Manager::kTagLength);

    struct Case {
        const char* what;
        fnd::Data data;
        std::optional<fnd::Data> key;
        std::string text;
    };
    // The indexes follow the layout: 5 lies in the nonce, 1 + 12 + 3 = 16 is the fourth ciphertext
    // byte, and the last index is in the tag. The 16-byte key is the first half of the right key,
    // and would itself be a valid AES-128 key, so its refusal shows that the length is held to 32.
    const Case cases[] = {
        {"a flipped version byte", flipped(0), key, text},
        {"a flipped nonce byte", flipped(5), key, text},
        {"a flipped ciphertext byte", flipped(1 + Manager::kNonceLength + 3), key, text},
        {"a flipped tag byte", flipped(sealed.length() - 1), key, text},
        {"another key", sealed, patternBytes(32, 2), text},
        {"another associated text", sealed, key, "OrvaneSync.PK.user.user.B"},
        {"no associated text", sealed, key, ""},
        {"no key", sealed, std::nullopt, text},
        {"a key of 16 bytes", sealed, patternBytes(16, 1), text},
        {"shorter than a nonce and a tag", truncated, key, text},
        {"the tag cut off", withoutTag, key, text},
        {"nothing", fnd::Data(), key, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Manager::decryptData(c.data, c.key, c.text));
    }
    EXPECT_FALSE(Manager::encryptData(plain, patternBytes(16, 1), text));
    EXPECT_FALSE(Manager::encryptData(plain, std::nullopt, text));
    // The data, key and text would open, so the result is none only because 7 is neither of the
    // two operations.
    EXPECT_FALSE(Manager::doCipher(sealed, key, 7, text));
}

// Decrypts what we sealed with another program's AES-GCM, as any reader of the format would.
TEST_F(CryptoSymmetricManagerTest, AnIndependentReaderOpensWhatWeSeal) {
    std::string python;
    // Tries the interpreter on the PATH first, then the system one, since the module may be
    // installed for only one of them. The probe imports the module and prints 1, so an interpreter
    // without it gives no "1" line and is passed over.
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
        const std::string probe = fnd::testing::commandOutput(
            std::string(candidate) +
            " -c 'from cryptography.hazmat.primitives.ciphers.aead import AESGCM; print(1)'"
            " 2>/dev/null");
        if (probe == "1\n") {
            python = candidate;
            break;
        }
    }
    ASSERT_FALSE(python.empty()) << "python3 with the cryptography module is needed "
                                    "(scripts/setup installs python3-cryptography)";

    struct Sealed {
        fnd::Data plain;
        std::string text;
        fnd::Data sealed;
    };
    std::vector<Sealed> cases;
    // The lengths cover no plain text, less than one block, and many blocks. The last text has
    // non-ASCII letters, which checks that the text's raw bytes are what gets authenticated.
    for (auto [length, text] : {std::pair<size_t, const char*>{0, "OrvaneSync.a"},
                                {13, "OrvaneFile-id"},
                                {4096, "OrvaneSync.PK.user.user.ÉTÉ"}}) {
        Sealed c{patternBytes(length, 3), text, {}};
        c.sealed = *Manager::encryptData(c.plain, key, c.text);
        cases.push_back(std::move(c));
    }
    // The oracle is given the other text for the last line: it must refuse it too.
    std::ostringstream input;
    for (const Sealed& c : cases) {
        // One line for each case: key, sealed bytes and associated text, in hex and split by
        // single spaces, which is how the script takes them apart. Hex keeps binary and non-ASCII
        // bytes intact on the way, and bytes.fromhex skips the newline left on the last part.
        input << hexOf(key) << ' ' << hexOf(c.sealed) << ' ' << hexOf(bytesOfText(c.text)) << '\n';
    }
    input << hexOf(key) << ' ' << hexOf(cases[1].sealed) << ' ' << hexOf(bytesOfText("other"))
          << '\n';
    // Input and script go through files, so no key or script text has to be quoted for the shell.
    // Both streams are temporaries and are closed before the command runs.
    const fs::path inputFile = root() / "sealed.txt";
    std::ofstream(inputFile) << input.str();
    // Slices the sealed form by position: byte 0 is the version, 1 to 12 the nonce, and the rest
    // is ciphertext with the tag at its end, the order AESGCM.decrypt takes. Empty plain text
    // would print as a blank, so it prints '-' instead. The closing END shows that the script got
    // through its whole input.
    const std::string script =
        "import sys\n"
        "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
        "for line in sys.stdin:\n"
        "    key, sealed, aad = (bytes.fromhex(part) for part in line.split(' '))\n"
        "    if sealed[0] != 1:\n"
        "        print('VERSION'); continue\n"
        "    try:\n"
        "        print(AESGCM(key).decrypt(sealed[1:13], sealed[13:], aad).hex() or '-')\n"
        "    except Exception:\n"
        "        print('REFUSED')\n"
        "print('END')\n";
    const fs::path scriptFile = root() / "open_sealed.py";
    std::ofstream(scriptFile) << script;
    const std::string output = fnd::testing::commandOutput(python + " '" + scriptFile.string() +
                                                           "' < '" + inputFile.string() + "'");
    std::istringstream lines(output);
    std::vector<std::string> read;
    for (std::string line; std::getline(lines, line);) {
        read.push_back(line);
    }
    // Three cases, the refused line and END make five lines. Checking the count first keeps the
    // indexing below in range, and the raw output is shown if the script failed.
    ASSERT_EQ(read.size(), cases.size() + 2) << output;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(read[i], cases[i].plain.length() == 0 ? "-" : hexOf(cases[i].plain));
    }
    EXPECT_EQ(read[cases.size()], "REFUSED");
    EXPECT_EQ(read.back(), "END");
}

// MARK: Keys

TEST_F(CryptoSymmetricManagerTest, KeysAreKeptUnderTheirAccountAfterFirstUnlock) {
    // Nothing is stored yet, so a key is generated even without the rewrite flag.
    manager->generateKeyByIdentifier("profile-1", false);
    auto generated = manager->getKeyByIdentifier("profile-1");
    ASSERT_TRUE(generated);
    EXPECT_EQ(generated->length(), Manager::kKeyLength);
    EXPECT_EQ(Manager::attrAccountForIdentifier("profile-1"), "Orvane_Key_symmetric_profile-1");

    // A query with no fields set matches every item, so the count of one also shows that
    // generating left nothing else in the keychain.
    fnd::KeychainQuery all;
    auto items = keychain().attributesForQuery(all);
    ASSERT_TRUE(items.ok());
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().account, "Orvane_Key_symmetric_profile-1");
    EXPECT_EQ(items->front().service, "");
    EXPECT_EQ(items->front().accessibility, fnd::Keychain::kAccessibleAfterFirstUnlock);
    EXPECT_FALSE(items->front().synchronizable);

    // Another manager (the next start) reads the same key from the keychain.
    Manager next;
    EXPECT_EQ(next.getKeyByIdentifier("profile-1"), generated);
    EXPECT_EQ(next.getKeyByAccount("Orvane_Key_symmetric_profile-1"), generated);
    EXPECT_FALSE(next.getKeyByIdentifier("profile-2"));

    // Sealing by identifier uses that key.
    auto sealed = manager->encryptDataWithKeyByIdentificator(bytesOfText("x"), "profile-1", "t");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(Manager::decryptData(*sealed, generated, "t"), bytesOfText("x"));
    EXPECT_EQ(next.decryptDataWithKeyByIdentifier(*sealed, "profile-1", "t"), bytesOfText("x"));
    // Sealing by identifier doesn't create a key that is missing: it gives none.
    EXPECT_FALSE(manager->encryptDataWithKeyByIdentificator(bytesOfText("x"), "profile-2", "t"));
}

// The fixture's manager shows what its cache holds, while each temporary Manager() starts with an
// empty cache and so shows what the keychain holds. Both have to agree after every step; a
// replacement that reached only one of them would fail here.
TEST_F(CryptoSymmetricManagerTest, RewritingDecidesWhetherAnExistingKeyIsReplaced) {
    const fnd::Data first = patternBytes(32, 10);
    const fnd::Data second = patternBytes(32, 20);
    manager->storeKey(first, "id", false);
    EXPECT_EQ(manager->getKeyByIdentifier("id"), first);

    manager->storeKey(second, "id", false);  // kept
    EXPECT_EQ(manager->getKeyByIdentifier("id"), first);
    EXPECT_EQ(Manager().getKeyByIdentifier("id"), first);

    manager->generateKeyByIdentifier("id", false);  // kept
    EXPECT_EQ(Manager().getKeyByIdentifier("id"), first);

    manager->storeKey(second, "id", true);  // replaced, also in the cache
    EXPECT_EQ(manager->getKeyByIdentifier("id"), second);
    EXPECT_EQ(Manager().getKeyByIdentifier("id"), second);

    manager->generateKeyByIdentifier("id", true);  // replaced by new random bytes
    auto generated = manager->getKeyByIdentifier("id");
    ASSERT_TRUE(generated);
    EXPECT_EQ(generated->length(), 32u);
    EXPECT_NE(generated, second);
    EXPECT_EQ(Manager().getKeyByIdentifier("id"), generated);
    auto items = keychain().attributesForQuery({});
    ASSERT_TRUE(items.ok());
    // Still one item after two replacements: the old key was removed or overwritten, not left
    // beside the new one.
    EXPECT_EQ(items->size(), 1u);

    manager->deleteKeyByIdentifier("id");
    EXPECT_FALSE(manager->getKeyByIdentifier("id"));  // the cache forgot it too
    EXPECT_FALSE(Manager().getKeyByIdentifier("id"));
}

// The items are added straight to the keychain with an accessibility the manager doesn't use for
// its own keys. Its first query, which names its own accessibility, therefore misses them, and
// only the second, without one, can match.
TEST_F(CryptoSymmetricManagerTest, KeysStoredWithAnotherAccessibilityAreFoundAndDeleted) {
    const fnd::Data stored = patternBytes(32, 40);
    for (const char* identifier : {"by-identifier", "by-account"}) {
        fnd::KeychainQuery query;
        query.account = Manager::attrAccountForIdentifier(identifier);
        query.accessibility = fnd::Keychain::kAccessibleWhenUnlocked;
        ASSERT_TRUE(keychain().addItem(stored.toString(), query).ok());
    }
    EXPECT_EQ(manager->getKeyByIdentifier("by-identifier"), stored);
    EXPECT_EQ(manager->getKeyByAccount("Orvane_Key_symmetric_by-account"), stored);

    manager->deleteKeyByIdentifier("by-identifier");
    manager->deleteKeyByAccount("Orvane_Key_symmetric_by-account");
    auto items = keychain().attributesForQuery({});
    ASSERT_TRUE(items.ok());
    // Both deletes must have been retried as well, or the items would still be listed.
    EXPECT_TRUE(items->empty());

    // The account name is used exactly as given, with no prefix added, so the same whole name
    // reads the key back.
    manager->saveKey(stored, "whole-account-name");
    EXPECT_EQ(manager->getKeyByAccount("whole-account-name"), stored);
}

TEST_F(CryptoSymmetricManagerTest, KeychainFailuresAreLoggedWithoutTheKeyAndGiveNone) {
    // A keychain whose file cannot be read or written.
    const fs::path broken = root() / "broken-keychain";
    // Makes a directory at the path where the keychain expects its file, so reading and writing it
    // as a file both fail.
    fs::create_directories(broken / "keychain.plist");
    // Only the keychain is broken. The temporary folder is the usual one, because the constructor
    // empties it straight away. The path is captured by value, as the manager asks the function
    // again at each use.
    Manager failing([broken] { return fnd::Keychain(broken / "keychain.plist"); },
                    [] { return BaseProvider::tmpEncryptionPath(); });
    const fnd::Data stored = patternBytes(32, 0xA0);

    struct Case {
        const char* what;
        std::function<void()> run;
        const char* logged;
    };
    // Each entry pairs an operation with the message it must log. Reading returns none, and the
    // other four return nothing, so the log is where their failure shows. Generating has its own
    // wording, which tells it apart from a plain store.
    const Case cases[] = {
        {"read", [&] { EXPECT_FALSE(failing.getKeyByIdentifier("id")); },
         "ERROR! [Symmetric] Can't read symmetric key from keychain. "},
        {"store", [&] { failing.storeKey(stored, "id", true); },
         "ERROR! [Symmetric] Can't store symmetric key into keychain. "},
        {"generate", [&] { failing.generateKeyByIdentifier("id", true); },
         "ERROR! [Symmetric] Can't store symmetric key into keychain after generation. "},
        {"delete", [&] { failing.deleteKeyByIdentifier("id"); },
         "ERROR! [Symmetric] Can't delete symmetric key from keychain. "},
        {"save", [&] { failing.saveKey(stored, "account"); },
         "ERROR! [Symmetric] Can't store symmetric key into keychain. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so that a message from an earlier operation can't satisfy a
        // later one. Store and save even expect the same text.
        testing::LogCapture capture;
        c.run();
        EXPECT_EQ(capture.flagOf(c.logged), kLogFlagInfo);
        // The key must appear neither as raw bytes nor as hex. This matters most for store and
        // save, which are handed these bytes.
        for (const std::string& line : capture.messages()) {
            EXPECT_EQ(line.find(stored.toString()), std::string::npos);
            EXPECT_EQ(line.find(hexOf(stored)), std::string::npos);
        }
    }
}

// MARK: Temporary files

TEST_F(CryptoSymmetricManagerTest, AManagerEmptiesTheTemporaryFolderWhenMade) {
    const fs::path folder = BaseProvider::tmpEncryptionPath();
    // A file inside nested folders needs a recursive removal; deleting only the plain files at the
    // top would leave "left" behind.
    fs::create_directories(folder / "left" / "inside");
    std::ofstream(folder / "A-LEFT-FILE") << "sealed long ago";
    std::ofstream(folder / "left" / "inside" / "deeper") << "x";
    // Lies in the documents folder but outside the temporary one, to show that the emptying stops
    // at its own folder.
    const fs::path elsewhere = writeFile("kept.txt", "not ours");

    Manager made;
    EXPECT_TRUE(temporaryEntries().empty());
    EXPECT_TRUE(fs::exists(elsewhere));
    // Nothing there is no failure either.
    fs::remove_all(folder);
    Manager again;
    // Checks the folder itself, because the listing helper reads the same for a missing folder as
    // for an empty one. Making a manager doesn't create the folder.
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(CryptoSymmetricManagerTest, FilesAreSealedIntoRecordedTemporaryCopies) {
    // The explicit length of 9 keeps the zero byte and the seven letters after it. Built from the
    // literal alone, the string would end after "a" and wouldn't show that binary contents
    // survive.
    const fs::path original = writeFile(".PK/ObjectsData/ATT", std::string("a\0picture", 9));
    auto copy = manager->encryptFile(original, "OrvaneSync.PK.u.u.QVRU", key);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->parent_path(), BaseProvider::tmpEncryptionPath());
    EXPECT_EQ(manager->temporaryFileNameForFileId("OrvaneSync.PK.u.u.QVRU"),
              copy->filename().string());
    const fnd::Data sealed = bytesOfText(readFile(*copy));
    EXPECT_EQ(Manager::decryptData(sealed, key, "OrvaneSync.PK.u.u.QVRU"),
              bytesOfText(std::string("a\0picture", 9)));
    EXPECT_FALSE(Manager::decryptData(sealed, key, "OrvaneSync.PK.u.u.other"));

    // Opening a sealed file gives a copy of the original bytes.
    auto opened = manager->decryptFile(*copy, "OrvaneSync.PK.u.u.QVRU-opened", key);
    EXPECT_FALSE(opened);  // sealed under another file identifier
    // The temporary manager is built before its decryptFile runs, so the sealed copy is already
    // gone when it is to be read. The identifier and key are right, so only the missing file gives
    // none.
    opened = Manager().decryptFile(*copy, "OrvaneSync.PK.u.u.QVRU", key);
    EXPECT_FALSE(opened);  // a new manager empties the folder, the sealed copy included
    EXPECT_TRUE(temporaryEntries().empty());

    copy = manager->encryptFile(original, "F1", key);
    ASSERT_TRUE(copy);
    // The identifier has to be the one used for sealing, since it is the associated text. It is
    // already recorded by the sealing, so this call drops that entry, and the opened copy is
    // reached only through the returned path.
    opened = manager->decryptFile(*copy, "F1", key);
    ASSERT_TRUE(opened);
    EXPECT_EQ(readFile(*opened), std::string("a\0picture", 9));

    // Nothing is made without a key, an identifier or a readable file, or when sealing fails.
    const size_t before = temporaryEntries().size();
    EXPECT_FALSE(manager->encryptFile(original, "F2", std::nullopt));
    EXPECT_FALSE(manager->encryptFile(original, "", key));
    EXPECT_FALSE(manager->encryptFile(root() / "missing", "F2", key));
    EXPECT_FALSE(manager->encryptFile(original, "F2", patternBytes(16, 1)));
    EXPECT_FALSE(manager->decryptFile(original, "F2", key));  // not sealed
    EXPECT_EQ(temporaryEntries().size(), before);
    // A failed call records nothing either, so a later successful one with F2 would start from a
    // clean entry.
    EXPECT_FALSE(manager->temporaryFileNameForFileId("F2"));
}

// The record alternates with each successful call for one identifier: present after the first,
// gone after the second, present again after the third. The returned paths are the only way to
// reach files whose entry was dropped.
TEST_F(CryptoSymmetricManagerTest, AFileIdentifierAlreadyRecordedDropsItsEntry) {
    const fs::path original = writeFile("file.bin", "contents");
    auto first = manager->encryptFile(original, "F", key);
    ASSERT_TRUE(first);
    auto second = manager->encryptFile(original, "F", key);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    EXPECT_FALSE(manager->temporaryFileNameForFileId("F"));
    // Neither file is recorded any more: both stay until the next start empties the folder.
    manager->clearTemporaryFileByFileId("F");
    EXPECT_TRUE(fs::exists(*first));
    EXPECT_TRUE(fs::exists(*second));
    // A third sealing records the identifier again.
    auto third = manager->encryptFile(original, "F", key);
    ASSERT_TRUE(third);
    EXPECT_EQ(manager->temporaryFileNameForFileId("F"), third->filename().string());
}

TEST_F(CryptoSymmetricManagerTest, ClearingATemporaryFileDeletesItOnce) {
    const fs::path original = writeFile("file.bin", "contents");
    auto kept = manager->encryptFile(original, "KEPT", key);
    auto cleared = manager->encryptFile(original, "CLEARED", key);
    // Both paths are dereferenced below, so the test has to stop here if either copy is missing.
    ASSERT_TRUE(kept && cleared);

    manager->clearTemporaryFileByFileId("CLEARED");
    EXPECT_FALSE(fs::exists(*cleared));
    EXPECT_FALSE(manager->temporaryFileNameForFileId("CLEARED"));
    manager->clearTemporaryFileByFileId("CLEARED");  // does nothing
    manager->clearTemporaryFileByFileId("NEVER-SEEN");
    EXPECT_TRUE(fs::exists(*kept));
    // Comparing the whole list shows that exactly one file was deleted and nothing extra was left.
    // The original lies outside this folder and is checked on its own.
    EXPECT_EQ(temporaryEntries(), std::vector<std::string>{kept->filename().string()});
    EXPECT_TRUE(fs::exists(original));
}

// The threads share one manager, so its cached keys and its record of files are used concurrently.
// The identifiers, such as "T2-5", are unique across threads, so no call meets an entry that
// another one recorded, and the final state doesn't depend on timing.
TEST_F(CryptoSymmetricManagerTest, SeveralThreadsSealAndClearFilesAtOnce) {
    const fs::path original = writeFile("file.bin", std::string(2048, 'z'));
    manager->generateKeyByIdentifier("shared", false);
    constexpr int kThreads = 4;
    constexpr int kFilesEach = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing it while the
        // threads run. The rest is captured by reference and outlives them, as they are joined
        // before the test ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFilesEach; ++i) {
                const std::string id = "T" + std::to_string(t) + "-" + std::to_string(i);
                auto fileKey = manager->getKeyByIdentifier("shared");
                auto copy = manager->encryptFile(original, id, fileKey);
                EXPECT_TRUE(copy);
                // Clears the files with i = 0, 2, 4 and 6, so each thread leaves four of its
                // eight.
                if (i % 2 == 0) {
                    manager->clearTemporaryFileByFileId(id);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 4 threads with 8 files each make 32, and half of them are cleared, so 16 remain. A file lost
    // or left over by a race would change the count.
    EXPECT_EQ(temporaryEntries().size(), size_t(kThreads * kFilesEach / 2));
    for (int t = 0; t < kThreads; ++t) {
        // One odd and one even file of each thread stand for the two outcomes: "-1" was kept and
        // is still recorded, "-0" was cleared and forgotten.
        EXPECT_TRUE(manager->temporaryFileNameForFileId("T" + std::to_string(t) + "-1"));
        EXPECT_FALSE(manager->temporaryFileNameForFileId("T" + std::to_string(t) + "-0"));
    }
}

}  // namespace symmetric_test
}  // namespace orv
