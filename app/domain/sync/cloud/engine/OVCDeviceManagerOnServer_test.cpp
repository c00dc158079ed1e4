// The device list against orvane-cloud's "/sync/devices" (the server run as its own program),
// over a sync store of the oldest layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <map>

#include "app/domain/banking/core/OBKeychainManager.h"
#include "app/domain/sync/cloud/api/OVAPIClient.h"
#include "app/domain/sync/cloud/api/OVAPIDevice.h"
#include "app/domain/sync/cloud/api/OVAPILoggingFilter.h"
#include "app/domain/sync/cloud/api/OVAPIRegion.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"
#include "app/domain/sync/cloud/api/OVSyncAPISigninRequest.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManager.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManagerConfiguration.h"
#include "app/domain/sync/cloud/engine/OVDeviceInfoManager.h"
#include "app/domain/sync/cloud/store/OVCDevice.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "platform/aws/APIGatewayClient.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/DeviceScope.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// The store is opened in the test body and not in SetUp, so storedIds() may be called only after
// store_ is set. Fields are destroyed in reverse order, which drops the store and the device info
// before the simulated device and the server process go away.
class DeviceListOnServerTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The server starts when the fixture is constructed, and an empty address means that it
        // did not. The fatal check in SetUp keeps the test body from running against nothing.
        ASSERT_FALSE(server_.url().empty()) << server_.startError();
        deviceInfo_ = std::make_unique<OVDeviceInfoManager>(keychain_);
    }

    std::shared_ptr<OVAPIClient> clientOf(const std::string& subject) {
        return testing::cloudTestUser(server_, subject).client;
    }
    // Returns void because ASSERT macros need it. A failed check leaves signIn alone and not the
    // calling test, so a failed sign-in is recorded while the test goes on.
    static void signIn(const std::shared_ptr<OVAPIClient>& client, const std::string& subject,
                       const std::string& deviceId, const std::string& name) {
        auto parameters = std::make_shared<OVCDeviceParameters>();
        parameters->deviceIdentifier = deviceId;
        parameters->deviceName = name;
        parameters->deviceType = "Linux x86_64";
        auto device = std::make_shared<OVAPIDevice>(
            parameters, std::make_shared<OVAPIRegion>("en_GB", "en",
                                                      fnd::TimeZone::timeZoneForSecondsFromGMT(0)));
        // The promise is shared with the handler, so a reply that comes after the timeout below
        // still has a place to write to once this function has returned.
        auto done = std::make_shared<std::promise<std::shared_ptr<OVAPIResponse>>>();
        auto future = done->get_future();
        client->sendRequest(
            std::make_shared<OVSyncAPISigninRequest>(subject, "kx-" + subject, device),
            [done](const auto& response) { done->set_value(response); });
        // Fatal on purpose: get() on the next line would block for as long as no reply comes.
        ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        auto reply = future.get();
        ASSERT_TRUE(reply && !reply->isFailed() && reply->status() == 0);
    }
    // Runs the manager's call and waits for its handler (on the client's thread).
    static bool waitFor(const std::function<void(OVCDeviceManager::CompletionHandler)>& call) {
        auto done = std::make_shared<std::promise<bool>>();
        auto future = done->get_future();
        // Just the success flag is kept. The handler must run once, since setting a promise a
        // second time throws.
        call([done](bool success, const std::optional<fnd::Error>&) { done->set_value(success); });
        EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return future.get();
    }
    // Gives the names in the manager's own order, with "*" behind the current device, so one
    // comparison checks order, name and flag together: "zeta*" is this device.
    static std::vector<std::string> listed(const OVCDeviceManager& manager) {
        std::vector<std::string> names;
        for (const auto& device : manager.devices()) {
            names.push_back(device->name().value_or("") + (device->isCurrent() ? "*" : ""));
        }
        return names;
    }
    std::vector<std::string> storedIds() {
        std::vector<std::string> ids;
        for (const auto& device : store_->fetchAllDevices()) {
            ids.push_back(device->identifier().value_or(""));
        }
        // Sorted so that the comparison does not depend on the order in which the store returns
        // its rows.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    fnd::testing::CloudServerProcess server_;
    fnd::testing::DeviceScope scope_{fnd::UserInterfaceIdiom::Phone, "zeta"};
    OBKeychainManager keychain_;
    std::unique_ptr<OVDeviceInfoManager> deviceInfo_;
    std::shared_ptr<OVCSyncLocalStore> store_;
};

TEST_F(DeviceListOnServerTest, TheListShowsThisDeviceFirstAndAfterARefreshTheServersDevices) {
    // A store file of the oldest layout, made by Python's sqlite3 module, with a device row
    // added after its upgrade.
    const auto folder = root() / ".ovc";
    // SQLite creates a missing database file but not a missing folder, so the folder comes first.
    std::filesystem::create_directories(folder);
    // The shell reaches "echo made" only when the script exits with zero, so the exact text
    // "made\n" shows that the layout was built and that nothing else was printed.
    const std::string made = fnd::testing::commandOutput(
        std::string("python3 ") + ORVANE_SYNC_STORE_TESTING_DIR + "/store_schema.py make '" +
        (folder / "syncStore.db").string() + "' " + ORVANE_SYNC_STORE_TESTING_DIR +
        "/layout-oldest.sql && echo made");
    ASSERT_EQ(made, "made\n");
    store_ = OVCSyncLocalStore::initWithDatabasePath(
        folder / "syncStore.db", folder / "avatars",
        [] { return std::vector<std::shared_ptr<UserAccount>>{}; });
    ASSERT_TRUE(store_);
    // The server has no device "OLD", so this row must be gone after the refresh.
    store_->insertOrUpdateDevice(std::make_shared<OVCDevice>("OLD", "Old phone", "iPhone"));

    auto client = clientOf("alice");
    // Made after the row is inserted, because the first list is read from the store before a
    // request is sent.
    auto manager = std::make_shared<OVCDeviceManager>(
        std::make_shared<OVCDeviceManagerConfiguration>(client, store_), *deviceInfo_);
    // This device has no row yet, but the manager lists it, and puts it before "Old phone"
    // although "zeta" sorts later.
    EXPECT_EQ(listed(*manager), (std::vector<std::string>{"zeta*", "Old phone"}));

    // Alice signs in on this device and on a tablet; the refresh lists the server's devices.
    signIn(client, "alice", deviceInfo_->deviceId(), "zeta");
    signIn(client, "alice", "A2", "Alpha tablet");
    ASSERT_TRUE(waitFor([&](auto handler) { manager->updateDevicesFromServer(handler); }));
    EXPECT_EQ(listed(*manager), (std::vector<std::string>{"zeta*", "Alpha tablet"}));
    // The id of this device is not known in advance, so the expected pair is sorted at run time to
    // match storedIds().
    auto expected = std::vector<std::string>{"A2", deviceInfo_->deviceId()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(storedIds(), expected);

    // A user the server does not know: refused, nothing changes.
    auto stranger = std::make_shared<OVCDeviceManager>(
        std::make_shared<OVCDeviceManagerConfiguration>(clientOf("carol"), store_), *deviceInfo_);
    // The second manager works on the same store as Alice's, so a refused refresh that touched the
    // rows would show in the next check.
    EXPECT_FALSE(waitFor([&](auto handler) { stranger->updateDevicesFromServer(handler); }));
    EXPECT_EQ(storedIds(), expected);

    // Removing the tablet leaves this device alone, in the list and in the store.
    const auto tablet = manager->devices()[1];
    // Index 1 is the tablet, as this device holds index 0. The local pointer keeps the device
    // alive while the manager replaces its list.
    ASSERT_TRUE(waitFor([&](auto handler) { manager->deleteDevice(tablet, handler); }));
    EXPECT_EQ(listed(*manager), (std::vector<std::string>{"zeta*"}));
    EXPECT_EQ(storedIds(), (std::vector<std::string>{deviceInfo_->deviceId()}));
}

}  // namespace
}  // namespace orv
