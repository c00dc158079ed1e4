/*
 * Runs the identifier, the keychain manager beneath it and DeviceInfo's texts against a test
 * sandbox. A later start of the app is played by a second manager: its cache is empty, so it can
 * only repeat an identifier that reached the keychain. Beside the managers, the first test queries
 * the keychain and its file directly, to check how the item is stored and not just that it can be
 * read back.
 */
#include "app/domain/sync/cloud/engine/OVDeviceInfoManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/services/AppInfo.h"
#include "app/domain/banking/core/OBKeychainManager.h"
#include "app/domain/sync/cloud/engine/DeviceInfo.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/DeviceScope.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using DeviceIdentityTest = fnd::testing::SandboxTest;

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(DeviceIdentityTest, TheIdentifierIsMadeOnceAndKeptSealedInTheKeychain) {
    OBKeychainManager keychain;
    OVDeviceInfoManager first(keychain);
    const std::string id = first.deviceId();
    EXPECT_TRUE(fnd::isUUIDString(id)) << id;
    // The form is settled above; this adds that the hexadecimal letters are upper case.
    for (char c : id) {
        EXPECT_FALSE(c >= 'a' && c <= 'f') << id;
    }
    EXPECT_EQ(first.deviceId(), id);

    // The item as the keychain holds it: service "Orvane", account "Orvane_DeviceId", not
    // synchronised, readable after the first unlock.
    fnd::KeychainQuery query;
    // This query goes past OBKeychainManager: the key "DeviceId" has to end up as the account
    // "Orvane_DeviceId". Under another name, identifiers stored before would no longer be found.
    query.service = "Orvane";
    query.account = "Orvane_DeviceId";
    const auto stored = fnd::Keychain::defaultKeychain().copyPassword(query);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(*stored, id);
    const auto items = fnd::Keychain::defaultKeychain().attributesForQuery(query);
    ASSERT_TRUE(items.ok());
    ASSERT_EQ(items->size(), 1u);
    EXPECT_FALSE((*items)[0].synchronizable);
    EXPECT_EQ((*items)[0].accessibility, fnd::Keychain::kAccessibleAfterFirstUnlock);
    // Sealed: the keychain's file does not hold the identifier's text.
    EXPECT_EQ(fileText(fnd::Keychain::defaultKeychain().filePath()).find(id), std::string::npos);

    // A later start reads it back instead of making another.
    OBKeychainManager restarted;
    // DeviceInfo::deviceId() gives a new value at each call, so equality proves the keychain read.
    EXPECT_EQ(OVDeviceInfoManager(restarted).deviceId(), id);
}

TEST_F(DeviceIdentityTest, CallersAtOnceShareOneIdentifier) {
    OBKeychainManager keychain;
    OVDeviceInfoManager manager(keychain);
    // Sized before the threads start: each writes only its own element and the vector never
    // reallocates, so no lock is needed.
    std::vector<std::string> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value, since the loop goes on changing it.
        threads.emplace_back([&, i] { seen[i] = manager.deviceId(); });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& id : seen) {
        EXPECT_EQ(id, seen[0]);
    }
    EXPECT_EQ(OVDeviceInfoManager(keychain).deviceId(), seen[0]);
}

TEST_F(DeviceIdentityTest, AnIdentifierThatCannotBeStoredIsStillKeptForTheProcess) {
    // A folder where the keychain's file belongs: reads and writes fail, and are logged.
    const auto file = fnd::Keychain::defaultKeychain().filePath();
    std::filesystem::create_directories(file);
    testing::LogCapture log;
    OBKeychainManager keychain;
    OVDeviceInfoManager manager(keychain);
    const std::string id = manager.deviceId();
    EXPECT_TRUE(fnd::isUUIDString(id));
    // Only the manager's cache can give this answer, as the keychain could not keep the
    // identifier.
    EXPECT_EQ(manager.deviceId(), id);
    EXPECT_TRUE(log.contains("Error store key into keychain"));
    // The failure may be logged, but without the identifier itself in a line.
    for (const auto& line : log.messages()) {
        EXPECT_EQ(line.find(id), std::string::npos) << line;
    }
    std::filesystem::remove_all(file);
    // With the folder gone the keychain can be read again, and the failed write has left nothing
    // in it.
    EXPECT_FALSE(keychain.getStringByIdentifier(std::string("DeviceId"), false));
    // The next start stores a new one.
    const std::string next = OVDeviceInfoManager(keychain).deviceId();
    EXPECT_EQ(keychain.getStringByIdentifier(std::string("DeviceId"), false), next);
}

TEST_F(DeviceIdentityTest, TheKeychainManagerRefusesWhatItCannotStore) {
    OBKeychainManager keychain;
    EXPECT_FALSE(keychain.storeString(std::nullopt, std::string("Id"), false));
    EXPECT_FALSE(keychain.storeString(std::string("v"), std::nullopt, false));
    EXPECT_FALSE(keychain.getStringByIdentifier(std::nullopt, false));
    EXPECT_TRUE(keychain.storeString(std::string("one"), std::string("Id"), true));
    // A second store under the same identifier replaces the first, so the read below gives "two".
    EXPECT_TRUE(keychain.storeString(std::string("two"), std::string("Id"), true));
    EXPECT_EQ(keychain.getStringByIdentifier(std::string("Id"), true), "two");
    // Reads find only items of their own kind: a plain read no synchronised one, and a
    // synchronised read no plain one.
    EXPECT_FALSE(keychain.getStringByIdentifier(std::string("Id"), false));
    EXPECT_TRUE(keychain.storeString(std::string("plain"), std::string("Other"), false));
    EXPECT_FALSE(keychain.getStringByIdentifier(std::string("Other"), true));
}

TEST(DeviceInfo, DescribesThisMachineAndTheIdiom) {
    {
        // Each scope has a block of its own, so the pad's has ended before the phone's begins.
        fnd::testing::DeviceScope pad(fnd::UserInterfaceIdiom::Pad, std::string("Studio"));
        EXPECT_EQ(DeviceInfo::platform(), "iPad");
        EXPECT_EQ(DeviceInfo::deviceName(), "Studio");
    }
    {
        fnd::testing::DeviceScope phone(fnd::UserInterfaceIdiom::Phone);
        EXPECT_EQ(DeviceInfo::platform(), "iPhone");
    }
    EXPECT_EQ(DeviceInfo::deviceModel().rfind("Linux", 0), 0u);
    EXPECT_EQ(DeviceInfo::deviceType(), DeviceInfo::deviceModel());
    EXPECT_EQ(DeviceInfo::systemInfo(), "Linux, " + DeviceInfo::systemVersion());
    EXPECT_FALSE(DeviceInfo::systemVersion().empty());
    EXPECT_NE(DeviceInfo::deviceId(), DeviceInfo::deviceId());

    const std::string line = DeviceInfo::deviceInfo();
    const std::string pieces[] = {
        "Platform : Mobile; ",
        "AppVersion : Orvane " + AppInfo::appVersion() + "; ",
        "AppLanguage : ",
        "Device : " + DeviceInfo::deviceModel() + " (Linux " + DeviceInfo::systemVersion() + "); ",
        "DeviceLocaleID: ",
        "DeviceLanguageID : ",
        "DeviceTimeZone : " + fnd::TimeZone::systemTimeZone().name() + "; "};
    // Each search begins where the last piece ended, which fixes the order: the first piece is 19
    // characters long, so if it is found at 0 the second is looked for from 19. Values that are
    // not spelled out, such as the one after "AppLanguage : ", are skipped over.
    size_t at = 0;
    for (const auto& piece : pieces) {
        const size_t found = line.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << " in " << line;
        at = found + piece.size();
    }
    // The loop would also accept text in front of the first piece.
    EXPECT_EQ(line.rfind("Platform : Mobile; ", 0), 0u);
}

}  // namespace
}  // namespace orv
