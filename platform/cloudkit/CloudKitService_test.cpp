// The client against the service: the built orvane-cloud over HTTPS (its push service
// delivering to a second device's push client) on the store ORVANE_TEST_STORE names ("sqlite",
// the default, or "postgres": a schema of its own on the cluster ORVANE_TEST_POSTGRES_URI
// names; CTest runs both), and the service's handler in process over each store back end
// (PostgreSQL when ORVANE_TEST_POSTGRES_URI names a cluster).

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/cloudkit/CloudKitError.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/Operations.h"
#include "platform/cloudkit/QueryNotification.h"
#include "platform/cloudkit/testing/InProcessTransport.h"
#include "platform/cloudkit/testing/ScriptedTransport.h"
#include "platform/foundation/JSONText.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/push/PushClient.h"
#include "server/clouddb/ClouddbService.h"
#include "server/store/testing/StoreFixture.h"

namespace ck {
namespace {

using nlohmann::json;

// Pushes that reached a device, waited for across threads.
class PushInbox {
public:
    // Called on whichever thread delivers the push. The payload is stored under the mutex that
    // waitFor holds while it checks its count, so an arrival cannot slip between that check and
    // the wait.
    void add(const fnd::Value& payload) {
        std::lock_guard lock(mutex_);
        payloads_.push_back(payload);
        changed_.notify_all();
    }
    // Returns early once `count` payloads are in, otherwise after `limit` with whatever came, so
    // the caller must check the size. Payloads are never taken out: `count` is the total since the
    // inbox was made, not the number of new ones. The result is a copy, read without the lock.
    std::vector<fnd::Value> waitFor(size_t count, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return payloads_.size() >= count; });
        return payloads_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<fnd::Value> payloads_;
};

// The service's handler's pushes, by push token.
class SinkToInboxes : public orvc::CloudPushSink {
public:
    // Runs on the thread on which the service sends. An unrouted token only raises the stray
    // count, which a test can check at its end. Text that is not JSON is dropped without being
    // counted, so it shows up as a payload that waitFor never sees.
    void send(const std::string& pushToken, const std::string& payload) override {
        std::lock_guard lock(mutex_);
        if (auto found = inboxes_.find(pushToken); found != inboxes_.end()) {
            if (auto value = fnd::valueFromJSONText(payload)) {
                // The inbox's own mutex is taken here while the sink's is held. That order cannot
                // deadlock, since an inbox never calls back into the sink.
                found->second->add(*value);
            }
        } else {
            ++strays_;
        }
    }
    // Keeps a plain pointer, so the inbox must stay at its address for as long as pushes to the
    // token can arrive. A second route for the same token replaces the first.
    void route(const std::string& token, PushInbox* inbox) {
        std::lock_guard lock(mutex_);
        inboxes_[token] = inbox;
    }
    int strays() {
        std::lock_guard lock(mutex_);
        return strays_;
    }

private:
    std::mutex mutex_;
    std::map<std::string, PushInbox*> inboxes_;
    int strays_ = 0;
};

// A web-auth token in a URL query, as the application's restriction request writes it: "+", "/"
// and "=" encoded, nothing else.
std::string encodedWebAuthToken(const std::string& token) {
    // For example, "a+b/c=" becomes "a%2Bb%2Fc%3D". A bare "+" in a query is commonly decoded as a
    // space, which would turn the token into a different one.
    std::string out;
    for (char c : token) {
        if (c == '+') {
            out += "%2B";
        } else if (c == '/') {
            out += "%2F";
        } else if (c == '=') {
            out += "%3D";
        } else {
            out += c;
        }
    }
    return out;
}

// One simulated device: its own container, account file, push token and inbox. The order of the
// members matters: the push client's callback points at `inbox`, and since members are destroyed
// in reverse order the client goes before the inbox does.
struct Device {
    std::shared_ptr<Container> container;
    std::shared_ptr<Database> database;
    std::string accountName;
    std::string webAuthToken;
    PushInbox inbox;
    std::string pushToken;
    std::unique_ptr<push::PushClient> pushClient;
};

// Runs each test against one of three set-ups named by the parameter: "process" talks to a started
// server, while "sqlite" and "postgresql" call the handler in this process over that store. The
// tests themselves use only the helpers below, which hide the difference.
class CloudKitServiceTest : public fnd::testing::SandboxTest,
                            public ::testing::WithParamInterface<std::string> {
protected:
    // Given both to the service's options and to the clients' configuration, so the two sides
    // agree on the container and the API token.
    static constexpr const char* kInProcessContainer = "iCloud.test.ck";
    static constexpr const char* kInProcessApiToken = "in-process-api-token";

    // Both branches end with the address, API token and container identifier that device() copies
    // into each client's configuration. A skip or a fatal failure in here keeps the test body from
    // running, but TearDown still runs and must cope with members that are null.
    void SetUp() override {
        SandboxTest::SetUp();
        if (GetParam() == "process") {
            std::vector<std::string> arguments;
            const char* named = std::getenv("ORVANE_TEST_STORE");
            // An unset variable and an empty one are treated alike: no store argument is passed,
            // and the server uses its default.
            const std::string store = named != nullptr ? named : "";
            if (store == "postgres") {
                // The variable says "postgres" while the store fixture's name for the same back
                // end is "postgresql".
                processStore_ = std::make_unique<orvc::testing::BackendStore>("postgresql");
                if (!processStore_->available()) {
                    GTEST_SKIP() << "ORVANE_TEST_STORE=postgres needs ORVANE_TEST_POSTGRES_URI "
                                    "(scripts/test starts a cluster)";
                }
                arguments = {"--store", processStore_->uri()};
            } else {
                // A misspelled store name fails here instead of quietly running on the default
                // store and seeming to cover the other one.
                ASSERT_TRUE(store.empty() || store == "sqlite")
                    << "ORVANE_TEST_STORE is \"sqlite\" or \"postgres\", not \"" << store << "\"";
            }
            // Started after processStore_, because its arguments carry that store's URI.
            server_ = std::make_unique<fnd::testing::CloudServerProcess>(arguments);
            ASSERT_FALSE(server_->url().empty()) << server_->startError();
            // Address, certificate file, API token and container are read from the running server,
            // so the clients are set up with the values it really uses.
            url_ = server_->clientConfig("CLOUD_SERVICES_URL");
            ca_ = server_->caFile();
            apiToken_ = server_->clientConfig("CLOUDKIT_API_TOKEN");
            containerID_ = server_->clientConfig("ICLOUD_CONTAINER_IDENTIFIER");
            ASSERT_FALSE(apiToken_.empty());
            // Leaving early keeps service_ and transport_ null. inProcess() relies on the first,
            // and Container::make on the second, to choose the HTTPS way.
            return;
        }
        store_ = std::make_unique<orvc::testing::BackendStore>(GetParam());
        if (!store_->available()) {
            GTEST_SKIP() << "ORVANE_TEST_POSTGRES_URI is not set: the PostgreSQL cases skip";
        }
        // The service works on the store's back end and sends its pushes to sink_, so both must
        // outlive it. TearDown therefore resets the service before the store.
        service_ = std::make_unique<orvc::ClouddbService>(
            store_->store(),
            orvc::ClouddbOptions{kInProcessContainer, kInProcessApiToken, store_->folder()},
            nullptr, &sink_);
        // Refers to the service directly, so requests reach the handler without a socket. The
        // address the clients are given comes from the transport too.
        transport_ = std::make_shared<testing::InProcessTransport>(*service_);
        url_ = transport_->baseURL();
        apiToken_ = kInProcessApiToken;
        containerID_ = kInProcessContainer;
    }
    // The order is that of use: push clients stop before the inboxes they fill go away, devices go
    // before the service they call, and each service or server goes before the store it keeps its
    // data in.
    void TearDown() override {
        for (auto& device : devices_) {
            // Null for in-process devices, whose pushes come through sink_ instead.
            if (device->pushClient) {
                device->pushClient->stop();
            }
        }
        devices_.clear();
        service_.reset();
        store_.reset();
        server_.reset();
        processStore_.reset();
        SandboxTest::TearDown();
    }

    // Only the in-process branch of SetUp makes a service, so a null pointer here means that the
    // server process is in use.
    bool inProcess() const { return service_ != nullptr; }

    // A device of the account `name` (made when new), with a push token of its own.
    Device& device(const std::string& name, const std::string& deviceName) {
        // Held by pointer from the start: the inbox's address is handed out below, before the
        // device is moved into devices_, and moving the pointer leaves the Device where it is.
        auto device = std::make_unique<Device>();
        device->accountName = name;
        if (inProcess()) {
            const auto made = service_->createDeviceToken(name);
            device->webAuthToken = made.webAuthToken;
            // Sixty letters and four digits make 64 characters. The number grows with the devices
            // made so far, 1000 for the first and 1001 for the second, so no two devices of a test
            // share a token.
            device->pushToken = std::string(60, 'c') + std::to_string(1000 + devices_.size());
            sink_.route(device->pushToken, &device->inbox);
        } else {
            const auto reply = server_->control("POST", "/icloud/accounts", json{{"name", name}}.dump());
            // A non-fatal check, because the ASSERT macros return without a value and cannot be
            // used in a function that returns a reference.
            EXPECT_EQ(reply.status, 200) << reply.body;
            device->webAuthToken = json::parse(reply.body)["WebAuthToken"].get<std::string>();
            push::PushClient::Options options;
            options.keychainAccount = deviceName;
            auto* inbox = &device->inbox;
            options.deliver = [inbox](const fnd::Value& payload) { inbox->add(payload); };
            device->pushClient = std::make_unique<push::PushClient>(push::PushEndpoint{url_, ca_}, options);
            auto token = device->pushClient->registeredToken();
            EXPECT_TRUE(token.ok());
            // When registration fails the token stays empty. The container then skips its own
            // registration and the calls still work, so the failure is reported here and not as a
            // failing call.
            device->pushToken = token.ok() ? *token : "";
            device->pushClient->start();
        }
        const auto folder = root() / deviceName;
        // The file must lie exactly three levels below the device's folder, since the container
        // climbs from it to that folder to read the account. A folder for each device keeps two
        // devices of one account apart.
        const auto accountFile = folder / "Library/Preferences/iCloudAccount.plist";
        // Has to be written before the container is made, because Container::make reads the
        // account at once.
        testing::writeAccountFile(accountFile, name, device->webAuthToken);
        ContainerConfiguration configuration;
        configuration.containerIdentifier = containerID_;
        configuration.serverURL = url_;
        configuration.trustedCertificatesFile = ca_;
        configuration.apiToken = apiToken_;
        configuration.accountFile = accountFile;
        configuration.assetCacheFolder = folder / "Library/Caches/CloudKit" / containerID_ / "Assets";
        // Zero means no watcher thread. The container still compares the account file's stamp at
        // each call, so nothing is missed.
        configuration.accountCheckInterval = std::chrono::milliseconds(0);
        // Copied so that the source does not depend on the Device. Setting it in the configuration
        // takes precedence over the process-wide source, which could hold just one token for both
        // devices.
        const std::string pushToken = device->pushToken;
        configuration.pushTokenSource = [pushToken] { return pushToken; };
        // With the server process transport_ is null, and make() builds an HTTPS transport that
        // uses the certificate file set above.
        device->container = Container::make(configuration, transport_);
        device->database = device->container->privateCloudDatabase();
        devices_.push_back(std::move(device));
        // Stays valid when further devices are added: the vector may move its pointers, but not
        // the devices they point to.
        return *devices_.back();
    }

    // A control call (path after /control/v1/icloud); its status.
    int control(const std::string& path, const json& body) {
        // The handler takes the path as it is, while the server expects it below "/icloud". The
        // cases can therefore pass the same short path, such as "/fault", in both set-ups.
        if (inProcess()) {
            return service_->control("POST", path, body.dump()).status;
        }
        return server_->control("POST", "/icloud" + path, body.dump()).status;
    }

    // Runs an operation on the device's database to its end.
    template <typename Operation>
    void run(Device& device, const std::shared_ptr<Operation>& operation) {
        device.database->addOperation(operation);
        // The wait is what makes the helpers' blocks sound: they write into local variables by
        // reference, so the caller must not go on before the operation has ended.
        operation->waitUntilFinished();
    }

    // After a partial failure both sides are filled: `saved` holds the records that went through
    // and `error` carries one entry for each that did not.
    struct Modified {
        std::vector<std::shared_ptr<Record>> saved;
        std::vector<RecordID> deleted;
        std::optional<fnd::Error> error;
    };
    // Saves and deletes in one operation and returns what its completion block reported. A failure
    // comes back in `error` and is not checked here, so each caller decides whether it was
    // expected.
    Modified modify(Device& device, std::vector<std::shared_ptr<Record>> save,
                    std::vector<RecordID> remove = {}) {
        Modified out;
        auto operation = ModifyRecordsOperation::make(std::move(save), std::move(remove));
        operation->setModifyRecordsCompletionBlock(
            [&](const std::vector<std::shared_ptr<Record>>& saved,
                const std::vector<RecordID>& deleted, const std::optional<fnd::Error>& error) {
                out = {saved, deleted, error};
            });
        run(device, operation);
        return out;
    }

    struct Fetched {
        std::map<RecordID, std::shared_ptr<Record>> records;
        std::optional<fnd::Error> error;
    };
    // Records are keyed by identifier, so the order of `ids` plays no part. Those not found are
    // missing from `records` and named in `error`.
    Fetched lookup(Device& device, std::vector<RecordID> ids) {
        Fetched out;
        auto operation = FetchRecordsOperation::make(std::move(ids));
        operation->setFetchRecordsCompletionBlock(
            [&](const std::map<RecordID, std::shared_ptr<Record>>& records,
                const std::optional<fnd::Error>& error) { out = {records, error}; });
        run(device, operation);
        return out;
    }

    // A private call outside the container (the web-auth URL of users/restrict), as the
    // application's restriction request makes it.
    int64_t restrictCall(Device& device, const std::string& verb) {
        // The token is asked for through an operation instead of being taken from the device, so
        // this also covers the way an application gets it.
        std::optional<std::string> token;
        auto operation = std::make_shared<FetchWebAuthTokenOperation>();
        operation->setFetchWebAuthTokenCompletionBlock(
            [&](const std::optional<std::string>& t, const std::optional<fnd::Error>& error) {
                EXPECT_FALSE(error) << (error ? error->localizedDescription() : "");
                token = t;
            });
        run(device, operation);
        if (!token) {
            // Zero stands for no token and -1 for a failed transfer. Neither can be mistaken for
            // an HTTP status, so a comparison with 200 fails in both cases.
            return 0;
        }
        TransportRequest request;
        request.url = url_ + "/database/1/" + containerID_ + "/production/private/users/" + verb +
                      "/?ckAPIToken=" + apiToken_ + "&ckWebAuthToken=" +
                      encodedWebAuthToken(*token);
        // Lives on this stack frame and is used by the reply block through a reference. The get()
        // at the end holds the frame until the reply has come.
        std::promise<int64_t> status;
        // Both branches need one common pointer type, hence the cast. Without the in-process
        // transport a new one is made for this single call.
        std::shared_ptr<Transport> transport =
            transport_ ? std::static_pointer_cast<Transport>(transport_)
                       : std::make_shared<URLSessionTransport>(ca_);
        transport->send(request, [&](fnd::Result<TransportResponse> reply) {
            status.set_value(reply.ok() ? reply->statusCode : -1);
        });
        return status.get_future().get();
    }

    // The schema the server process keeps its store in, on PostgreSQL; dropped after it stops.
    std::unique_ptr<orvc::testing::BackendStore> processStore_;
    std::unique_ptr<fnd::testing::CloudServerProcess> server_;
    std::unique_ptr<orvc::testing::BackendStore> store_;
    SinkToInboxes sink_;
    std::unique_ptr<orvc::ClouddbService> service_;
    std::shared_ptr<testing::InProcessTransport> transport_;
    std::string url_, ca_, apiToken_, containerID_;
    std::vector<std::unique_ptr<Device>> devices_;
};

std::shared_ptr<Record> recordNamed(const std::string& type, const std::string& name) {
    return std::make_shared<Record>(type, RecordID(name));
}

// The cases share two devices of one account and run in the order of the table. Later ones build
// on earlier ones: the record "known" saved by the first is looked up again by the last two, so
// moving or dropping a case can break others.
TEST_P(CloudKitServiceTest, TheCallOutTable) {
    Device& phone = device("dana", "phone");
    Device& pad = device("dana", "pad");

    struct Case {
        const char* name;
        // Returns nothing because the ASSERT macros need that. A failed ASSERT leaves just its own
        // case, and the ones after it still run.
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a lookup of three names, two unknown",
         [&] {
             auto known = recordNamed("Note", "known");
             known->setObject("text", RecordValue(std::string("here")));
             ASSERT_FALSE(modify(phone, {known}).error);
             // The known name stands between the two unknown ones, so an answer matched to the
             // wrong position would show.
             const auto fetched =
                 lookup(pad, {RecordID("nope-1"), RecordID("known"), RecordID("nope-2")});
             ASSERT_EQ(fetched.records.size(), 1u);
             EXPECT_EQ(std::get<std::string>(
                           *fetched.records.at(RecordID("known"))->objectForKey("text")),
                       "here");
             ASSERT_TRUE(fetched.error);
             EXPECT_EQ(fetched.error->code, kErrorPartialFailure);
             // Keyed by record name and holding failed items only, so a size of two also shows
             // that "known" was not reported as an error.
             const auto items = partialErrors(*fetched.error);
             ASSERT_EQ(items.size(), 2u);
             EXPECT_EQ(items.at("nope-1").code, kErrorUnknownItem);
             EXPECT_EQ(items.at("nope-2").code, kErrorUnknownItem);
         }},
        {"a modify of two records with one armed item error",
         [&] {
             // The pattern matches "part-b" but not "part-a", so one save of two fails. The check
             // that "part-a" has a change tag shows that the other was really stored and not
             // rolled back.
             EXPECT_EQ(control("/fault", {{"kind", "ck-partial"},
                                          {"serverErrorCode", "QUOTA_EXCEEDED"},
                                          {"recordName", "part-b*"}}),
                       200);
             const auto result = modify(phone, {recordNamed("Note", "part-a"),
                                                recordNamed("Note", "part-b")});
             ASSERT_EQ(result.saved.size(), 1u);
             EXPECT_EQ(result.saved[0]->recordID().recordName(), "part-a");
             EXPECT_FALSE(result.saved[0]->recordChangeTag().empty());
             ASSERT_TRUE(result.error);
             const auto items = partialErrors(*result.error);
             ASSERT_EQ(items.size(), 1u);
             EXPECT_EQ(items.at("part-b").code, kErrorQuotaExceeded);
         }},
        {"a three-page query read through its cursors",
         [&] {
             std::vector<std::shared_ptr<Record>> rows;
             // Rows 0 to 5, with row 2 given another owner. The filter leaves 0, 1, 3, 4 and 5;
             // sorted downwards and cut into twos they make the pages 5 and 4, then 3 and 1, then
             // 0.
             for (int i = 0; i < 6; ++i) {
                 auto row = recordNamed("Paged", "paged-" + std::to_string(i));
                 row->setObject("n", RecordValue(int64_t{i}));
                 row->setObject("owner", RecordValue(std::string(i == 2 ? "other" : "me")));
                 rows.push_back(row);
             }
             ASSERT_FALSE(modify(phone, rows).error);
             // "%K" takes the field name and "%@" the value, in the order of the list. The `false`
             // in the sort below asks for descending order.
             auto query = std::make_shared<Query>(
                 "Paged", *Predicate::predicateWithFormat(
                              "%K == %@", {std::string("owner"), std::string("me")}));
             query->setSortDescriptors({{"n", false}});
             std::vector<int64_t> seen;
             int pages = 0;
             auto operation = std::make_shared<QueryOperation>(query);
             while (operation) {
                 // Each page is a new operation made from a cursor, so the limit and the blocks
                 // have to be set again every time round.
                 operation->setResultsLimit(2);
                 operation->setRecordFetchedBlock([&](std::shared_ptr<Record> record) {
                     seen.push_back(std::get<int64_t>(*record->objectForKey("n")));
                 });
                 // Declared inside the loop, so it starts out null for each page. It stays null
                 // when the service hands back no cursor, and that ends the loop.
                 std::shared_ptr<QueryCursor> next;
                 operation->setQueryCompletionBlock(
                     [&](std::shared_ptr<QueryCursor> cursor, const std::optional<fnd::Error>& e) {
                         EXPECT_FALSE(e);
                         next = cursor;
                     });
                 run(pad, operation);
                 ++pages;
                 operation = next ? std::make_shared<QueryOperation>(next) : nullptr;
                 // Stops a cursor that never runs out, which would otherwise keep the loop going
                 // for ever.
                 ASSERT_LE(pages, 5);
             }
             // Two full pages and one of the last record.
             EXPECT_EQ(pages, 3);
             EXPECT_EQ(seen, (std::vector<int64_t>{5, 4, 3, 1, 0}));
         }},
        {"an asset saved by one device and fetched into the other's cache",
         [&] {
             const auto file = root() / "receipt.pdf";
             // The stream is a temporary, closed at the end of this statement, so all 70003 bytes
             // are in the file before the save reads it.
             std::ofstream(file, std::ios::binary) << std::string(70000, 'r') << "end";
             auto record = recordNamed("OrvaneFile", "file-1");
             record->setObject("data", RecordValue(Asset(file)));
             ASSERT_FALSE(modify(phone, {record}).error);
             const auto fetched = lookup(pad, {record->recordID()});
             ASSERT_FALSE(fetched.error);
             const auto& asset =
                 std::get<Asset>(*fetched.records.at(record->recordID())->objectForKey("data"));
             // The path must be the one device() configured for the pad. That proves the asset was
             // downloaded to its cache and does not point back at the phone's source file.
             EXPECT_EQ(asset.fileURL().parent_path(),
                       root() / "pad/Library/Caches/CloudKit" / containerID_ / "Assets");
             std::ifstream in(asset.fileURL(), std::ios::binary);
             const std::string bytes{std::istreambuf_iterator<char>(in), {}};
             EXPECT_EQ(bytes.size(), 70003u);
             // The distinct ending shows that the last bytes arrived, which the size alone would
             // not.
             EXPECT_EQ(bytes.substr(bytes.size() - 3), "end");
         }},
        {"a chain of three DELETE_SELF references cascading",
         [&] {
             auto top = recordNamed("Owner", "chain-a");
             auto middle = recordNamed("File", "chain-b");
             auto bottom = recordNamed("File", "chain-c");
             // "chain-b" points at "chain-a" through a single reference and "chain-c" at "chain-b"
             // through a list, so the cascade has to follow both forms and go two levels deep.
             middle->setObject("owner", RecordValue(Reference(top->recordID(),
                                                              Reference::Action::DeleteSelf)));
             bottom->setObject("owners", RecordValue(std::vector<Reference>{
                                             Reference(middle->recordID(),
                                                       Reference::Action::DeleteSelf)}));
             // The files first: references are not checked on save.
             ASSERT_FALSE(modify(phone, {bottom, middle, top}).error);
             const auto removed = modify(phone, {}, {top->recordID()});
             ASSERT_FALSE(removed.error);
             // Only the record that was asked for is reported as deleted. The two removed by the
             // cascade are found missing by the lookup that follows.
             EXPECT_EQ(removed.deleted, std::vector<RecordID>{top->recordID()});
             const auto fetched = lookup(pad, {middle->recordID(), bottom->recordID()});
             EXPECT_TRUE(fetched.records.empty());
             ASSERT_TRUE(fetched.error);
             EXPECT_EQ(partialErrors(*fetched.error).size(), 2u);
         }},
        {"a query subscription's push reaching the other device",
         [&] {
             // The empty predicate matches every record of the type. No other case uses "Pushed",
             // so the single payload expected below can only come from this case's save.
             auto subscription = std::make_shared<QuerySubscription>(
                 "Pushed", Predicate(), "",
                 QuerySubscription::kFiresOnRecordCreation | QuerySubscription::kFiresOnRecordUpdate);
             NotificationInfo info;
             info.setShouldSendContentAvailable(true);
             subscription->setNotificationInfo(info);
             auto save = std::make_shared<ModifySubscriptionsOperation>(
                 std::vector<std::shared_ptr<Subscription>>{subscription});
             std::optional<fnd::Error> saveError;
             save->setModifySubscriptionsCompletionBlock(
                 [&](const auto&, const auto&, const std::optional<fnd::Error>& e) { saveError = e; });
             run(pad, save);
             ASSERT_FALSE(saveError);
             // The pad's token is registered with its call above; the phone's with its first.
             ASSERT_FALSE(modify(phone, {recordNamed("Pushed", "pushed-1")}).error);
             // Returns as soon as the push arrives. The fifteen seconds are spent only when it
             // does not, and then the size check fails.
             const auto payloads = pad.inbox.waitFor(1, std::chrono::seconds(15));
             ASSERT_EQ(payloads.size(), 1u);
             // The factory returns the base type, and a null result of the cast means that the
             // payload was not read as a query notification.
             auto notification = std::dynamic_pointer_cast<QueryNotification>(
                 Notification::notificationFromRemoteNotificationDictionary(payloads[0]));
             ASSERT_TRUE(notification);
             EXPECT_EQ(notification->subscriptionID(), subscription->subscriptionID());
             EXPECT_EQ(notification->recordID()->recordName(), "pushed-1");
             EXPECT_EQ(notification->queryNotificationReason(),
                       QueryNotification::Reason::RecordCreated);
             EXPECT_EQ(notification->containerIdentifier(), containerID_);
             // Not to the device that wrote it.
             EXPECT_TRUE(phone.inbox.waitFor(1, std::chrono::seconds(1)).empty());
         }},
        {"change tokens across two pages, then expired",
         [&] {
             auto zones = std::make_shared<ModifyRecordZonesOperation>(
                 std::vector<std::shared_ptr<RecordZone>>{
                     std::make_shared<RecordZone>(RecordZoneID("zone-1")),
                     std::make_shared<RecordZone>(RecordZoneID("zone-2"))});
             run(phone, zones);
             // A null token asks for the changes from the beginning. Each pass then starts from
             // the token that the one before it returned.
             std::shared_ptr<ServerChangeToken> token;
             std::vector<std::string> changed;
             bool more = true;
             int passes = 0;
             // The limit of ten keeps a service that always reports more from hanging the test;
             // the check on `more` after the loop then fails.
             while (more && passes < 10) {
                 auto changes = std::make_shared<FetchDatabaseChangesOperation>(token);
                 changes->setResultsLimit(1);
                 // Without this the operation could follow the further pages by itself, and the
                 // loop would not see the single steps.
                 changes->setFetchAllChanges(false);
                 changes->setRecordZoneWithIDChangedBlock(
                     [&](const RecordZoneID& id) { changed.push_back(id.zoneName()); });
                 changes->setFetchDatabaseChangesCompletionBlock(
                     [&](std::shared_ptr<ServerChangeToken> t, bool moreComing,
                         const std::optional<fnd::Error>& e) {
                         EXPECT_FALSE(e);
                         token = t;
                         more = moreComing;
                     });
                 run(pad, changes);
                 ++passes;
             }
             // A lower bound, not an exact count: at one zone a page the two new zones need two
             // passes, and zones changed by earlier cases may add others.
             EXPECT_GE(passes, 2);
             EXPECT_FALSE(more);
             EXPECT_NE(std::find(changed.begin(), changed.end(), "zone-2"), changed.end());
             ASSERT_TRUE(token);
             // The token was accepted up to here, so the error that follows comes from this call
             // and not from a malformed token.
             EXPECT_EQ(control("/expire-tokens", {{"account", "dana"}}), 200);
             auto stale = std::make_shared<FetchDatabaseChangesOperation>(token);
             std::optional<fnd::Error> error;
             stale->setFetchDatabaseChangesCompletionBlock(
                 [&](auto, bool, const std::optional<fnd::Error>& e) { error = e; });
             run(pad, stale);
             ASSERT_TRUE(error);
             EXPECT_EQ(error->code, kErrorChangeTokenExpired);
         }},
        {"THROTTLED with a retry-after of 12 seconds",
         [&] {
             // Armed for lookups only, so other calls would not use the fault up.
             EXPECT_EQ(control("/fault", {{"kind", "ck-error"},
                                          {"serverErrorCode", "THROTTLED"},
                                          {"retryAfter", 12},
                                          {"call", "records/lookup"}}),
                       200);
             const auto fetched = lookup(pad, {RecordID("known")});
             ASSERT_TRUE(fetched.error);
             EXPECT_EQ(fetched.error->code, kErrorRequestRateLimited);
             // The delay has to come through the error as the 12 seconds set above.
             EXPECT_EQ(retryAfter(*fetched.error), 12.0);
             // The fault was for one call.
             EXPECT_FALSE(lookup(pad, {RecordID("known")}).error);
         }},
        {"a restriction refusing lookups until lifted",
         [&] {
             // Made by the phone and felt by the pad: the restriction belongs to the account, not
             // to one device.
             EXPECT_EQ(restrictCall(phone, "restrict"), 200);
             const auto refused = lookup(pad, {RecordID("known")});
             ASSERT_TRUE(refused.error);
             EXPECT_EQ(refused.error->code, kErrorPermissionFailure);
             std::optional<AccountStatus> status;
             // The handler may run on another thread after the call has returned, so its result is
             // read only once the promise is set.
             std::promise<void> asked;
             pad.container->accountStatusWithCompletionHandler(
                 [&](AccountStatus s, const std::optional<fnd::Error>&) {
                     status = s;
                     asked.set_value();
                 });
             asked.get_future().wait();
             EXPECT_EQ(status, AccountStatus::Restricted);
             // Has to be lifted again, since the account is shared with whatever case may follow
             // this one.
             EXPECT_EQ(restrictCall(phone, "unrestrict"), 200);
             EXPECT_FALSE(lookup(pad, {RecordID("known")}).error);
         }},
    };
    for (const auto& c : cases) {
        // Adds the case's name to each failure reported inside it; the checks alone would not tell
        // which row they belong to.
        SCOPED_TRACE(c.name);
        c.check();
    }
    // Nothing went to a token no device of the test holds.
    EXPECT_EQ(sink_.strays(), 0);
}

// Two devices saving the same fetched record at once: one wins, the other is told of the conflict
// and given the winner's record, and nothing of the loser's reaches the service.
TEST_P(CloudKitServiceTest, TwoWritersOfOneRecordConflict) {
    Device& phone = device("dana", "phone");
    Device& pad = device("dana", "pad");
    auto original = recordNamed("Note", "shared");
    original->setObject("text", RecordValue(std::string("first")));
    ASSERT_FALSE(modify(phone, {original}).error);
    // Both copies are fetched before either is changed, so they carry the same change tag. That
    // makes the second save a conflict, whichever device comes second.
    auto onPhone = lookup(phone, {RecordID("shared")}).records.at(RecordID("shared"));
    auto onPad = lookup(pad, {RecordID("shared")}).records.at(RecordID("shared"));
    onPhone->setObject("text", RecordValue(std::string("phone")));
    onPad->setObject("text", RecordValue(std::string("pad")));
    Modified fromPhone, fromPad;
    // Each thread uses its own device and writes its own result, and these are read only after
    // both joins, so they need no lock.
    std::thread a([&] { fromPhone = modify(phone, {onPhone}); });
    std::thread b([&] { fromPad = modify(pad, {onPad}); });
    a.join();
    b.join();
    // Compares two booleans: they differ only when exactly one save failed. Two successes would
    // mean a lost update, two failures that nobody won.
    ASSERT_NE(fromPhone.error.has_value(), fromPad.error.has_value());
    const bool phoneWon = !fromPhone.error;
    const auto& loser = phoneWon ? fromPad : fromPhone;
    const auto& winner = phoneWon ? onPhone : onPad;
    EXPECT_EQ(partialErrors(*loser.error).at("shared").code, kErrorServerRecordChanged);
    // Fetched anew, so the comparison is with what the service stores and not with either device's
    // copy.
    const auto now = lookup(phone, {RecordID("shared")}).records.at(RecordID("shared"));
    EXPECT_EQ(std::get<std::string>(*now->objectForKey("text")), phoneWon ? "phone" : "pad");
    // Works because a successful save puts the new change tag into the very record object that was
    // passed in.
    EXPECT_EQ(now->recordChangeTag(), winner->recordChangeTag());
}

// Another account's names in a body never reach its records.
TEST_P(CloudKitServiceTest, AnotherAccountsRecordsStayOutOfReach) {
    Device& dana = device("dana", "phone");
    Device& eli = device("eli", "laptop");
    auto secret = recordNamed("Note", "secret");
    secret->setObject("text", RecordValue(std::string("dana's")));
    ASSERT_FALSE(modify(dana, {secret}).error);
    // The same name is asked for with another account's token, so the answer depends on whose
    // token the call carries.
    const auto fetched = lookup(eli, {RecordID("secret")});
    EXPECT_TRUE(fetched.records.empty());
    // Eli's save of the same name makes Eli's own record; Dana's is untouched.
    auto mine = recordNamed("Note", "secret");
    mine->setObject("text", RecordValue(std::string("eli's")));
    ASSERT_FALSE(modify(eli, {mine}).error);
    const auto again = lookup(dana, {RecordID("secret")});
    ASSERT_EQ(again.records.size(), 1u);
    EXPECT_EQ(std::get<std::string>(*again.records.begin()->second->objectForKey("text")),
              "dana's");
}

// The parameter doubles as the suffix of the test's name, so a new value may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, CloudKitServiceTest,
                         ::testing::Values("process", "sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace ck
