/*
 * Checks the device list without a server: a scripted client answers the manager's requests, while
 * a real store in the sandbox keeps the rows. A test fills the store before it makes the manager,
 * because the first list is read from the rows, then scripts replies, calls the manager and
 * compares its list with the stored ids and the recorded requests. The client returns from
 * sendRequest after the completion has run, so a test can look at its outcome at once, without
 * waiting. The list adds this device where the rows lack it, which is why the two are compared
 * separately.
 */
#include "app/domain/sync/cloud/engine/OVCDeviceManager.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/core/OBKeychainManager.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/OVSyncAPIDevicesResponse.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManagerConfiguration.h"
#include "app/domain/sync/cloud/engine/OVDeviceInfoManager.h"
#include "app/domain/sync/cloud/store/OVCDevice.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "platform/foundation/testing/DeviceScope.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// Answers every request with the next scripted reply (a reply of the request's own class read
// from JSON, or a transport failure), on a thread of its own as the interface client does, and
// keeps what was asked.
class ScriptedDevicesClient : public OVAPIClientProtocol {
public:
    // Replies are used up front first. With none left, reply stays empty and the request ends in a
    // transport error, so a test gets a failure by scripting nothing.
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request,
                     OVAPICompletion completion) override {
        std::optional<std::string> reply;
        {
            // The lock covers the record and the script and is released before the completion
            // runs, so a completion that sends another request can take it again.
            std::lock_guard lock(mutex);
            // Kept as method, path and parameters in one text, for example "GET /sync/devices {}".
            asked.push_back(request->method() + " " + request->resourcePath() + " " +
                            fnd::Value(request->parameters()).description());
            if (!replies.empty()) {
                reply = replies.front();
                replies.erase(replies.begin());
            }
        }
        auto response = std::dynamic_pointer_cast<OVAPIResponse>(request->responseClass()());
        // The completion runs on another thread, but join() makes the caller wait for it. A caller
        // that held a lock which its own completion needs would therefore hang here.
        std::thread([response, reply, completion] {
            if (reply) {
                // The parse result is dereferenced at once, so a scripted reply must be valid
                // JSON.
                response->initWithJSON(*OVJSON::jsonWithJSONString(*reply));
            } else {
                // In NSURLErrorDomain, -1004 means that the host could not be connected to.
                response->initWithError(fnd::Error("NSURLErrorDomain", -1004, {}));
            }
            completion(response);
        }).join();
    }
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}

    std::mutex mutex;
    std::vector<std::string> replies;
    std::vector<std::string> asked;
};

class DeviceListTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        std::filesystem::create_directories(root() / ".ovc");
        store = OVCSyncLocalStore::initWithDatabasePath(
            root() / ".ovc" / "syncStore.db", root() / ".ovc" / "avatars",
            [] { return std::vector<std::shared_ptr<UserAccount>>{}; });
        ASSERT_TRUE(store);
        deviceInfo = std::make_unique<OVDeviceInfoManager>(keychain);
        thisDevice = deviceInfo->deviceId();
    }
    // Call it after the rows are in place: the manager takes its first list from the store.
    std::shared_ptr<OVCDeviceManager> makeManager() {
        return std::make_shared<OVCDeviceManager>(
            std::make_shared<OVCDeviceManagerConfiguration>(client, store), *deviceInfo);
    }
    static std::vector<std::string> namesOf(const std::vector<std::shared_ptr<OVCDevice>>& list) {
        std::vector<std::string> names;
        for (const auto& device : list) {
            names.push_back(device->name().value_or("") + (device->isCurrent() ? "*" : ""));
        }
        return names;
    }
    std::vector<std::string> storedIdentifiers() {
        std::vector<std::string> ids;
        for (const auto& device : store->fetchAllDevices()) {
            ids.push_back(device->identifier().value_or(""));
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The called flag tells a handler that did not run from one that reported failure, since
    // success is false in both cases.
    struct Outcome {
        bool called = false;
        bool success = false;
        std::optional<fnd::Error> error;
    };
    // The handler keeps a reference, so the outcome must outlive the call. That holds here because
    // the scripted client finishes before the manager's call returns.
    OVCDeviceManager::CompletionHandler recordInto(Outcome& outcome) {
        return [&outcome](bool success, const std::optional<fnd::Error>& error) {
            outcome.called = true;
            outcome.success = success;
            outcome.error = error;
        };
    }

    // Declared first, so the simulated device is in place while the other fields are built and
    // outlives them. The name "zeta" sorts late, so its first place in a list cannot come from
    // sorting by name.
    fnd::testing::DeviceScope device{fnd::UserInterfaceIdiom::Phone, "zeta"};
    OBKeychainManager keychain;
    std::unique_ptr<OVDeviceInfoManager> deviceInfo;
    std::string thisDevice;
    std::shared_ptr<OVCSyncLocalStore> store;
    std::shared_ptr<ScriptedDevicesClient> client = std::make_shared<ScriptedDevicesClient>();
};

TEST_F(DeviceListTest, AnEmptyStoreListsThisDeviceAloneWithoutStoringIt) {
    auto manager = makeManager();
    ASSERT_EQ(manager->devices().size(), 1u);
    EXPECT_EQ(manager->devices()[0]->identifier(), thisDevice);
    EXPECT_EQ(namesOf(manager->devices()), (std::vector<std::string>{"zeta*"}));
    // This device was added to the list in memory; the store must stay without a row for it.
    EXPECT_TRUE(store->fetchAllDevices().empty());
}

TEST_F(DeviceListTest, ThisDeviceComesFirstAndTheOthersByNameWithoutCase) {
    // The rows go in as beta, Alpha, zeta, so neither insertion order nor plain name order gives
    // the expected list. The row with this device's own id must become the current entry and not a
    // second one.
    store->insertOrUpdateDevice(std::make_shared<OVCDevice>("B", "beta", "iPad"));
    store->insertOrUpdateDevice(std::make_shared<OVCDevice>("A", "Alpha", "iPhone"));
    store->insertOrUpdateDevice(std::make_shared<OVCDevice>(thisDevice, "zeta", "Linux"));
    auto manager = makeManager();
    EXPECT_EQ(namesOf(manager->devices()), (std::vector<std::string>{"zeta*", "Alpha", "beta"}));
    // A copy for each reader: changing it leaves the list alone.
    auto copy = manager->devices();
    copy.clear();
    EXPECT_EQ(manager->devices().size(), 3u);
}

TEST_F(DeviceListTest, ARefreshReplacesListAndRowsAndAddsThisDeviceWhenTheServiceLacksIt) {
    store->insertOrUpdateDevice(std::make_shared<OVCDevice>("OLD", "Old phone", "iPhone"));
    auto manager = makeManager();
    // The reply is out of name order, lacks this device and holds a string among the objects. The
    // string must be dropped without failing the rest.
    client->replies = {R"({"Status": 0, "Response": {"Devices": [
        {"Id": "T", "Name": "tablet", "Type": "iPad"}, {"Id": "L", "Name": "Laptop", "Type": "Mac"},
        "not a device"]}})"};
    Outcome outcome;
    manager->updateDevicesFromServer(recordInto(outcome));
    ASSERT_TRUE(outcome.called);
    EXPECT_TRUE(outcome.success);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(client->asked, (std::vector<std::string>{"GET /sync/devices {}"}));
    EXPECT_EQ(namesOf(manager->devices()), (std::vector<std::string>{"zeta*", "Laptop", "tablet"}));
    // "OLD" is gone because the reply did not name it, and this device appears in the list but
    // gets no row.
    EXPECT_EQ(storedIdentifiers(), (std::vector<std::string>{"L", "T"}));
}

TEST_F(DeviceListTest, AFailedReplyOrAnInterfaceErrorChangesNothing) {
    store->insertOrUpdateDevice(std::make_shared<OVCDevice>("A", "Alpha", "iPhone"));
    auto manager = makeManager();
    const auto before = namesOf(manager->devices());
    // Here the service does answer, with a status other than zero, so the error comes from the
    // reply and carries the app's own domain. The next case has no answer at all.
    client->replies = {
        R"({"Status": 1, "Error": {"Type": "Auth/DeviceNotAuthorized", "Message": "no"}})"};
    Outcome refused;
    manager->updateDevicesFromServer(recordInto(refused));
    EXPECT_TRUE(refused.called);
    EXPECT_FALSE(refused.success);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain, "OrvaneErrorDomain");

    Outcome failed;  // no reply scripted: a transport failure
    manager->updateDevicesFromServer(recordInto(failed));
    EXPECT_FALSE(failed.success);
    ASSERT_TRUE(failed.error);
    // The transport error reaches the handler with its code unchanged.
    EXPECT_EQ(failed.error->code, -1004);
    EXPECT_EQ(namesOf(manager->devices()), before);
    EXPECT_EQ(storedIdentifiers(), (std::vector<std::string>{"A"}));
}

TEST_F(DeviceListTest, RemovingADeviceLeavesTheRepliedDevicesAndThisOne) {
    store->insertOrUpdateDevice(std::make_shared<OVCDevice>("A", "Alpha", "iPhone"));
    store->insertOrUpdateDevice(std::make_shared<OVCDevice>("B", "beta", "iPad"));
    auto manager = makeManager();
    // The reply to the removal carries the devices that remain. The manager takes its new list
    // from it, so a single request is expected below.
    client->replies = {R"({"Status": 0, "Response": {"Devices": [
        {"Id": "B", "Name": "beta", "Type": "iPad"}]}})"};
    Outcome outcome;
    // The list is zeta, Alpha, beta, so index 1 is the device with id "A".
    manager->deleteDevice(manager->devices()[1], recordInto(outcome));
    EXPECT_TRUE(outcome.success);
    ASSERT_EQ(client->asked.size(), 1u);
    // rfind with position 0 can match just at the start, which makes this a prefix test.
    EXPECT_EQ(client->asked[0].rfind("DELETE /sync/devices", 0), 0u);
    EXPECT_NE(client->asked[0].find("\"A\""), std::string::npos) << client->asked[0];
    EXPECT_EQ(namesOf(manager->devices()), (std::vector<std::string>{"zeta*", "beta"}));
    EXPECT_EQ(storedIdentifiers(), (std::vector<std::string>{"B"}));
}

TEST_F(DeviceListTest, ReadersOnOneThreadSeeWholeListsWhileRefreshesReplaceThem) {
    auto manager = makeManager();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            auto list = manager->devices();
            // A failed ASSERT inside the lambda ends the reader alone, which keeps front() from
            // being called on an empty list.
            ASSERT_FALSE(list.empty());
            EXPECT_TRUE(list.front()->isCurrent());
        }
    });
    for (int i = 0; i < 30; ++i) {
        // The number is set between two raw strings, so 7 gives the id "X7". The script is filled
        // without the client's mutex because the reader does not use the client and the thread of
        // the previous request has been joined.
        client->replies.push_back(R"({"Status": 0, "Response": {"Devices": [{"Id": "X)" +
                                  std::to_string(i) + R"(", "Name": "n", "Type": "t"}]}})");
        Outcome outcome;
        manager->updateDevicesFromServer(recordInto(outcome));
        EXPECT_TRUE(outcome.success);
    }
    // Must come before join(), or the reader would loop without end.
    done = true;
    reader.join();
    // Thirty replies leave two entries, this device and "X29": a refresh replaces the list and
    // does not add to it.
    EXPECT_EQ(manager->devices().size(), 2u);
}

}  // namespace
}  // namespace orv
