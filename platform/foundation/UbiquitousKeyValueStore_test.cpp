/*
 * Tests the key-value store with pairs of stores standing for two devices: in the file form, where
 * both resolve to one property list, then in the server form against a scripted HTTP service and a
 * started cloud server process. A typical test changes a value on one store, synchronizes that
 * store and then the other, and reads the result there; the order matters, because a store learns
 * of a change only after the writer has handed it on. Change notices arrive through the main
 * queue, so they are collected when a test runs that queue. The clock, the server lookup and the
 * push token source are process-wide, and the code that sets them resets them at the end.
 */
#include "platform/foundation/UbiquitousKeyValueStore.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/Clock.h"
#include "platform/foundation/JSONText.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URLComponents.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/Gate.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace fnd {
namespace {

namespace fs = std::filesystem;

// Two data folders (two "devices") and a storage folder standing for the
// iCloud account's storage.
class UbiquitousKeyValueStoreTest : public ::testing::Test {
protected:
    // Writes an account file without a token, so the stores made from these folders take the file
    // form. A failing ASSERT_TRUE leaves this helper but not the calling test, which goes on with
    // the failure recorded.
    void configure(const fs::path& dataFolder, const std::string& account) {
        fs::create_directories(dataFolder / "Library" / "Preferences");
        ASSERT_TRUE(
            PropertyList::writeFile(Value::dictionary({{"AccountIdentifier", account},
                                                       {"StorageFolder", iCloud_.path().string()}}),
                                    dataFolder / "Library" / "Preferences" / "iCloudAccount.plist")
                .ok());
    }
    // Both folders name the same account and storage folder, which is what makes their stores
    // share one backing file. The observer names no object, so notices of either store land in
    // notices_ and are told apart by the notice's object.
    void SetUp() override {
        configure(phone_.path(), "ann@example.com");
        configure(tablet_.path(), "ann@example.com");
        token_ = NotificationCenter::defaultCenter().addObserver(
            kUbiquitousKeyValueStoreDidChangeExternallyNotification, nullptr, nullptr,
            [this](const Notification& n) { notices_.push_back(n); });
    }
    // The observer goes first and the queue is run afterwards, so a notice still waiting is not
    // delivered to a callback that holds this fixture, and no queued work is left for the next
    // test.
    void TearDown() override {
        NotificationCenter::defaultCenter().removeObserver(token_);
        testing::drainMainQueue();
    }

    // Written into both account files as StorageFolder; the shared property list ends up one
    // folder below it.
    testing::TemporaryFolder iCloud_;
    testing::TemporaryFolder phone_;
    testing::TemporaryFolder tablet_;
    std::vector<Notification> notices_;
    // Needed to take the observer out again in TearDown(), since its callback captures the
    // fixture.
    NotificationObserverToken token_;
};

TEST_F(UbiquitousKeyValueStoreTest, DevicesOfOneAccountSeeEachOthersChanges) {
    auto phone = UbiquitousKeyValueStore::storeForDataFolder(phone_.path());
    auto tablet = UbiquitousKeyValueStore::storeForDataFolder(tablet_.path());
    EXPECT_EQ(phone->backingFile(), tablet->backingFile());
    // The tablet reads the still empty store once before the phone writes. The change that follows
    // is then one made on another device, reason 0, and not a first read, reason 1.
    ASSERT_TRUE(tablet->synchronize());

    phone->setBool(true, "iPhoneVersionKey");
    phone->setObject(Value("417"), "iPhoneVersionKey_buildNumber");
    EXPECT_TRUE(phone->boolForKey("iPhoneVersionKey"));
    // The phone reads its own change at once from memory, while the tablet sees nothing although
    // both name the same file: a local change stays pending until synchronize().
    EXPECT_TRUE(tablet->objectForKey("iPhoneVersionKey").isNull());
    // The writer goes first. With the two calls swapped, the tablet would read the file before the
    // phone's values are in it.
    ASSERT_TRUE(phone->synchronize());
    ASSERT_TRUE(tablet->synchronize());

    EXPECT_TRUE(tablet->boolForKey("iPhoneVersionKey"));
    EXPECT_EQ(tablet->stringForKey("iPhoneVersionKey_buildNumber"), "417");
    // Announced on the main queue, to the receiving store's observers only.
    EXPECT_TRUE(notices_.empty());
    testing::drainMainQueue();
    // Two changed keys taken in by one synchronize() make one notice, not one per key.
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].object.get(), tablet.get());
    EXPECT_EQ(notices_[0].userInfo[kUbiquitousKeyValueStoreChangeReasonKey],
              Value(kUbiquitousKeyValueStoreServerChange));
    // Array comparison is sensitive to order, so this also expects the keys sorted: the shorter
    // key is a prefix of the other and comes first.
    EXPECT_EQ(notices_[0].userInfo[kUbiquitousKeyValueStoreChangedKeysKey],
              Value::array({"iPhoneVersionKey", "iPhoneVersionKey_buildNumber"}));

    // Removals travel too.
    phone->removeObjectForKey("iPhoneVersionKey");
    ASSERT_TRUE(phone->synchronize());
    // The tablet has the key in memory from the exchange before, so it must notice that the key is
    // now missing from the file and drop its own copy.
    ASSERT_TRUE(tablet->synchronize());
    EXPECT_TRUE(tablet->objectForKey("iPhoneVersionKey").isNull());
}

// The file holds 1 for the key when the tablet, which has not synchronized yet, hands on its
// pending 5. The 5 replaces the 1 in the file, and the phone takes it in at its next call.
TEST_F(UbiquitousKeyValueStoreTest, ALocalChangeWinsAndIsNotReportedAsExternal) {
    auto phone = UbiquitousKeyValueStore::storeForDataFolder(phone_.path());
    auto tablet = UbiquitousKeyValueStore::storeForDataFolder(tablet_.path());
    phone->setLongLong(1, "budgetPeriod_P");
    ASSERT_TRUE(phone->synchronize());
    tablet->setLongLong(5, "budgetPeriod_P");
    tablet->setLongLong(2, "other");
    ASSERT_TRUE(tablet->synchronize());
    testing::drainMainQueue();
    // The tablet met a foreign 1 but kept its own 5, and "other" came from itself, so nothing
    // changed for it from outside. This has to be checked before the phone synchronizes below, as
    // that call does take in foreign values.
    EXPECT_TRUE(notices_.empty());
    EXPECT_EQ(tablet->longLongForKey("budgetPeriod_P"), 5);
    ASSERT_TRUE(phone->synchronize());
    EXPECT_EQ(phone->longLongForKey("budgetPeriod_P"), 5);
    // The two keys are "budgetPeriod_P" and "other"; the phone never set the second one itself.
    EXPECT_EQ(phone->dictionaryRepresentation().size(), 2u);
}

TEST_F(UbiquitousKeyValueStoreTest, OtherAccountsAndUnconfiguredFoldersShareNothing) {
    testing::TemporaryFolder bob;
    testing::TemporaryFolder signedOut;
    // Used as a path unchanged, this identifier would climb out of the storage folder. The check
    // on the parent's parent below expects exactly one folder level between the storage folder and
    // the file.
    configure(bob.path(), "../ann@example.com");
    auto phone = UbiquitousKeyValueStore::storeForDataFolder(phone_.path());
    auto bobs = UbiquitousKeyValueStore::storeForDataFolder(bob.path());
    // This data folder has no account file, so its store keeps its values inside the folder
    // itself.
    auto local = UbiquitousKeyValueStore::storeForDataFolder(signedOut.path());
    EXPECT_NE(bobs->backingFile(), phone->backingFile());
    // An identifier that looks like a path stays inside the storage folder.
    EXPECT_EQ(bobs->backingFile().parent_path().parent_path(), iCloud_.path());
    EXPECT_EQ(local->backingFile().parent_path(), signedOut.path() / "Library" / "Preferences");

    phone->setBool(true, "k");
    ASSERT_TRUE(phone->synchronize());
    ASSERT_TRUE(bobs->synchronize());
    // A store without an account still synchronizes successfully; it has its own file to write and
    // nothing to take in.
    ASSERT_TRUE(local->synchronize());
    EXPECT_TRUE(bobs->objectForKey("k").isNull());
    EXPECT_TRUE(local->objectForKey("k").isNull());
}

// Polling runs on Clock time, so a manual clock lets the test pass the interval without waiting
// for it.
TEST_F(UbiquitousKeyValueStoreTest, PollingDeliversChangesWithoutBeingAsked) {
    auto clock = std::make_shared<ManualClock>();
    Clock::install(clock);
    auto phone = UbiquitousKeyValueStore::storeForDataFolder(phone_.path());
    auto tablet = UbiquitousKeyValueStore::storeForDataFolder(tablet_.path());
    // Sets the file state the poll compares against, so that the phone's later write shows up as a
    // change.
    ASSERT_TRUE(tablet->synchronize());
    tablet->startPolling(1.0);

    phone->setBool(true, "MacVersionKey");
    ASSERT_TRUE(phone->synchronize());
    // 1.5 seconds passes the one-second interval once, so a single look at the file is due.
    clock->advance(1.5);
    // The look happens on the main queue, and so does the notice that follows, so the queue is run
    // until the notice arrives, for at most 2 seconds.
    EXPECT_TRUE(testing::runMainUntil([&] { return !notices_.empty(); }, 2.0));
    EXPECT_TRUE(tablet->boolForKey("MacVersionKey"));

    tablet->stopPolling();
    phone->setBool(false, "MacVersionKey");
    ASSERT_TRUE(phone->synchronize());
    // Five intervals' worth of time passes after stopPolling(). The file holds false by now, and
    // the tablet still answering true shows that no further look took place.
    clock->advance(5);
    testing::drainMainQueue();
    EXPECT_TRUE(tablet->boolForKey("MacVersionKey"));
    // Goes back to the default clock, so that later tests in this process do not run on one that
    // stands still.
    Clock::install(nullptr);
}

// Run only as a child of the test below: stores 150 keys in the file named
// by the parent, synchronizing after each.
TEST(UbiquitousKeyValueStoreProcessTest, DISABLED_WriterProcess) {
    // The DISABLED_ prefix keeps GoogleTest from running this in a normal run. The parent passes
    // the file and the key prefix through the environment.
    const std::string file = testing::childEnvironment("ORVANE_TEST_STORE_FILE");
    const std::string prefix = testing::childEnvironment("ORVANE_TEST_KEY_PREFIX");
    // Without a file from the parent, for example when disabled tests are run by hand, there is
    // nothing to write to, so the test is skipped and not failed.
    if (file.empty()) {
        GTEST_SKIP() << "runs only as a child process";
    }
    auto store = UbiquitousKeyValueStore::storeWithFile(file);
    for (int i = 0; i < 150; ++i) {
        store->setLongLong(i, prefix + std::to_string(i));
        // Synchronizing after each key makes 150 read-and-write rounds per process, which gives
        // the two processes many chances to overlap on the file.
        ASSERT_TRUE(store->synchronize());
    }
}

// Two children write to one file under different prefixes, first0 to first149 and second0 to
// second149. Each synchronize() has to merge its key into what the file holds at that moment;
// writing back an older copy would drop keys of the other process.
TEST(UbiquitousKeyValueStoreProcessTest, StoresInTwoProcessesKeepEveryKey) {
    testing::TemporaryFolder folder;
    const fs::path file = folder.path() / "KeyValueStore.plist";
    EXPECT_TRUE(testing::runChildTestProcesses(
        "UbiquitousKeyValueStoreProcessTest.DISABLED_WriterProcess",
        {{{"ORVANE_TEST_STORE_FILE", file.string()}, {"ORVANE_TEST_KEY_PREFIX", "first"}},
         {{"ORVANE_TEST_STORE_FILE", file.string()}, {"ORVANE_TEST_KEY_PREFIX", "second"}}}));
    auto stored = PropertyList::readFile(file);
    ASSERT_TRUE(stored.ok());
    // 2 processes times 150 keys. A smaller count means that one process overwrote the other's
    // additions.
    EXPECT_EQ(stored->count(), 300u) << "keys lost between the processes";
}

// MARK: The server form

// The services' key-value route as the store sees it: per key the last write to arrive wins,
// every change bumps one counter, and GET ?since=N answers what changed after N. It can be told
// to refuse the next requests, or to hold a POST until the test lets it go.
class ScriptedKeyValueService {
public:
    // The text of this token matters to the failure test, which searches the console output for a
    // word contained in it. A new value has to keep that word, or the search proves nothing.
    static constexpr const char* kAPIToken = "api-secret-7f3a";
    // Built from the container set in server() and the default environment; answer() compares the
    // whole path, so a change to either must be made here too.
    static constexpr const char* kRoute = "/database/1/iCloud.test/development/private/kvs/values";

    // A removed key keeps its entry with a null value and a new change number. Erasing it would
    // leave a later GET with no way to report the removal.
    struct Entry {
        nlohmann::json value;  // null once removed
        int64_t changed = 0;
    };

    // Requests are answered while a test's thread is blocked inside synchronize(), so the handler
    // runs on another thread and the state it shares with the test is guarded by mutex_.
    ScriptedKeyValueService() {
        http_.setRequestHandler([this](const testing::LoopbackHTTPServer::Request& request) {
            return answer(request);
        });
    }

    UbiquitousKeyValueStore::Server server() const {
        UbiquitousKeyValueStore::Server server;
        // With the trailing slash, a store that merely appended the route would ask for
        // "//database/..." and miss kRoute, so these tests also cover how the two are joined.
        server.url = http_.baseURL() + "/";
        server.apiToken = kAPIToken;
        server.container = "iCloud.test";
        server.timeout = 5;
        return server;
    }
    testing::LoopbackHTTPServer& http() { return http_; }

    // The next request with `method` ("" for any) gets `status` with the services' error body.
    void refuseNext(const std::string& method, int status, const std::string& code) {
        std::lock_guard lock(mutex_);
        // Refusals are used up in order, one per matching request. A front entry for another
        // method stays where it is and holds back those behind it.
        refusals_.push_back({method, status, code});
    }
    // The next POST waits for `release` after opening `arrived`.
    void holdNextPost(testing::Gate* arrived, testing::Gate* release) {
        std::lock_guard lock(mutex_);
        // The gates are borrowed: they belong to the test and must live until the held request has
        // been answered.
        arrived_ = arrived;
        release_ = release;
    }
    std::optional<nlohmann::json> stored(const std::string& key) const {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(key);
        // A key that was removed and a key that was never written give the same answer here, none.
        if (it == entries_.end() || it->second.value.is_null()) {
            return std::nullopt;
        }
        return it->second.value;
    }
    int64_t counter() const {
        std::lock_guard lock(mutex_);
        return counter_;
    }

private:
    // The body carries the code under "serverErrorCode"; the failure tests expect status and code
    // together on the store's console line.
    static testing::LoopbackHTTPServer::Reply error(int status, const std::string& code) {
        return {status, nlohmann::json{{"serverErrorCode", code}, {"reason", "scripted"}}.dump(),
                "application/json"};
    }

    // Answers one request in this order: scripted refusal, route and tokens, the optional hold,
    // then the values. A request turned away by one of the first checks leaves the entries and the
    // counter untouched.
    testing::LoopbackHTTPServer::Reply answer(const testing::LoopbackHTTPServer::Request& request) {
        // The request target holds just path and query, so a dummy scheme and host make it a
        // complete URL for the parser.
        auto url = URLComponents::componentsWithString("http://h" + request.target);
        std::map<std::string, std::string> query;
        const auto items = url ? url->queryItems() : std::nullopt;
        for (const auto& item : items.value_or(std::vector<URLQueryItem>{})) {
            query[item.name] = item.value.value_or("");
        }
        testing::Gate* arrived = nullptr;
        testing::Gate* release = nullptr;
        {
            std::lock_guard lock(mutex_);
            // Only the front refusal is looked at, and before the tokens are checked, so the
            // scripted status is returned whatever credentials the request carries.
            if (!refusals_.empty() &&
                (refusals_.front().method.empty() || refusals_.front().method == request.method)) {
                const Refusal refusal = refusals_.front();
                refusals_.erase(refusals_.begin());
                return error(refusal.status, refusal.code);
            }
            if (request.method == "POST") {
                // Taking the pointers out and leaving null makes the hold apply to one POST; the
                // next one passes straight through.
                arrived = std::exchange(arrived_, nullptr);
                release = std::exchange(release_, nullptr);
            }
        }
        if (!url || url->path() != kRoute || query["ckAPIToken"] != kAPIToken) {
            return error(401, "AUTHENTICATION_FAILED");
        }
        // rfind with start 0 matches only at the beginning, so this is a prefix test. Which device
        // the token names makes no difference: they all share one set of entries.
        if (query["ckWebAuthToken"].rfind("device-token-", 0) != 0) {
            return error(401, "AUTHENTICATION_REQUIRED");
        }
        // The wait happens with mutex_ released; otherwise other requests and the test's own calls
        // such as stored() would block until the gate opens. Nothing of the held request has been
        // stored yet at this point.
        if (arrived != nullptr) {
            arrived->open();
            // The wait has a limit of 10 seconds, so a test that never opens the gate does not
            // hang the server.
            release->wait(10);
        }
        std::lock_guard lock(mutex_);
        if (request.method == "GET") {
            // Change numbers start at 1, so a request without "since" counts as 0 and gets every
            // entry.
            const int64_t since = std::stoll(query.count("since") ? query["since"] : "0");
            nlohmann::json values = nlohmann::json::object();
            nlohmann::json removed = nlohmann::json::array();
            for (const auto& [key, entry] : entries_) {
                // Entries at or below the caller's counter are left out. With since=2 and entries
                // changed at 1, 2 and 3, only the third is sent.
                if (entry.changed <= since) {
                    continue;
                }
                if (entry.value.is_null()) {
                    removed.push_back(key);
                } else {
                    values[key] = entry.value;
                }
            }
            // Sends the counter along with the changes, both read under one lock, so a client that
            // passes it as the next "since" misses nothing in between.
            return {200,
                    nlohmann::json{{"values", values}, {"removed", removed}, {"counter", counter_}}
                        .dump(),
                    "application/json"};
        }
        // With exceptions switched off, nlohmann::json answers broken text with a discarded value,
        // which the next line turns into a 400.
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) {
            return error(400, "BAD_REQUEST");
        }
        const nlohmann::json set = body.value("set", nlohmann::json::object());
        const nlohmann::json remove = body.value("remove", nlohmann::json::array());
        for (const auto& [key, value] : set.items()) {
            // The limit counts bytes, not characters: a key of 64 bytes is taken, one of 65 is
            // refused.
            if (key.size() > 64) {
                return error(400, "BAD_REQUEST");
            }
            // The counter is raised before use, so the first change is number 1. Writing the value
            // a key already has counts as a change too.
            entries_[key] = {value, ++counter_};
        }
        for (const auto& key : remove) {
            // A key that was never set gets an entry here as well, so its removal is reported to
            // the other devices.
            entries_[key.get<std::string>()] = {nullptr, ++counter_};
        }
        return {200, nlohmann::json{{"counter", counter_}}.dump(), "application/json"};
    }

    testing::LoopbackHTTPServer http_{nullptr};
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    // Equals the change number of the newest entry, or 0 while nothing has been written.
    int64_t counter_ = 0;
    struct Refusal {
        std::string method;
        int status;
        std::string code;
    };
    std::vector<Refusal> refusals_;
    testing::Gate* arrived_ = nullptr;
    testing::Gate* release_ = nullptr;
};

class UbiquitousKeyValueServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        token_ = NotificationCenter::defaultCenter().addObserver(
            kUbiquitousKeyValueStoreDidChangeExternallyNotification, nullptr, nullptr,
            [this](const Notification& n) { notices_.push_back(n); });
    }
    // The lookup set by a test may capture this fixture, so it is cleared here, before the fixture
    // and its service go away.
    void TearDown() override {
        NotificationCenter::defaultCenter().removeObserver(token_);
        UbiquitousKeyValueStore::setServerLookup(nullptr);
        testing::drainMainQueue();
    }
    // Calling this again with the same folder gives a new store over the same cache file, which is
    // how the tests play a restart of a device.
    std::shared_ptr<UbiquitousKeyValueStore> device(const testing::TemporaryFolder& folder,
                                                    const std::string& name) {
        return deviceOn(service_.server(), folder, name);
    }
    static std::shared_ptr<UbiquitousKeyValueStore> deviceOn(UbiquitousKeyValueStore::Server server,
                                                             const testing::TemporaryFolder& folder,
                                                             const std::string& name) {
        // The account identifier is the same for every store made here, which makes them devices
        // of one account; just the token and the cache folder differ.
        return UbiquitousKeyValueStore::storeWithServer(
            std::move(server), "_0123456789abcdef0123456789abcdef", "device-token-" + name,
            folder.path() / "Library" / "Preferences" / "KeyValues.plist");
    }
    // The changed keys of the notices so far, each notice's keys sorted.
    std::vector<Value> announcedKeys() {
        testing::drainMainQueue();
        std::vector<Value> keys;
        for (const auto& notice : notices_) {
            // Takes a copy, since the array is sorted below and the notice should stay as it was
            // received.
            Value::Array changed = *notice.userInfo[kUbiquitousKeyValueStoreChangedKeysKey].array();
            std::sort(changed.begin(), changed.end(), [](const Value& a, const Value& b) {
                return a.stringOr("") < b.stringOr("");
            });
            keys.emplace_back(std::move(changed));
        }
        // Forgets what was reported, so each call answers only for the time since the one before.
        notices_.clear();
        return keys;
    }

    ScriptedKeyValueService service_;
    testing::TemporaryFolder phoneFolder_;
    testing::TemporaryFolder tabletFolder_;
    std::vector<Notification> notices_;
    NotificationObserverToken token_;
};

// Sends one value of each kind through the JSON exchange, then checks that the second exchange
// carries just the later changes. The dictionaries with keys such as "$date" must not be mistaken
// for encoded dates or data on the way back.
TEST_F(UbiquitousKeyValueServerTest, ValuesOfEveryKindReachTheOtherDeviceUnchanged) {
    auto phone = device(phoneFolder_, "phone");
    auto tablet = device(tabletFolder_, "tablet");
    // The first read happens while the service is empty, so the values below are reported as
    // changes by another device and not as an initial sync.
    ASSERT_TRUE(tablet->synchronize());
    EXPECT_TRUE(phone->isServerBacked());

    const std::vector<std::pair<std::string, Value>> cases = {
        {"text", Value("März € 417")},
        {"whole", Value::integer(-9'000'000'000)},
        {"real", Value(2.0)},
        {"flag", Value(true)},
        {"budgetPBD_P1", Value(Date(1'700'000'000.5))},
        {"bytes", Value(Data::fromString(std::string("\0\x01\xff-", 4)))},
        {"list", Value::array({1, "two", Value(Date(86400))})},
        {"nested", Value::dictionary({{"a", Value::dictionary({{"b", 1}})}, {"c", "d"}})},
        // A dictionary that looks like the encoding of a date stays a dictionary.
        {"lookalike", Value::dictionary({{"$date", 5}})},
        {"lookalike2", Value::dictionary({{"$dictionary", Value::dictionary({{"$data", "x"}})}})},
    };
    for (const auto& [key, value] : cases) {
        phone->setObject(value, key);
    }
    ASSERT_TRUE(phone->synchronize());
    ASSERT_TRUE(tablet->synchronize());
    for (const auto& [key, value] : cases) {
        const Value got = tablet->objectForKey(key);
        EXPECT_EQ(got, value) << key << ": " << got.description();
        // The type is compared besides the value, so that a value which comes back as another kind
        // is caught.
        EXPECT_EQ(got.type(), value.type()) << key;
    }
    // 2.0 has no fraction and could easily turn into the whole number 2 in JSON text; it must come
    // back as a real.
    EXPECT_TRUE(tablet->objectForKey("real").isReal());

    testing::drainMainQueue();
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].object.get(), tablet.get());
    EXPECT_EQ(notices_[0].userInfo[kUbiquitousKeyValueStoreChangedKeysKey].count(), cases.size());
    EXPECT_EQ(notices_[0].userInfo[kUbiquitousKeyValueStoreChangeReasonKey],
              Value(kUbiquitousKeyValueStoreServerChange));
    notices_.clear();

    // Only what changed since the last exchange is asked for, and reported.
    phone->removeObjectForKey("flag");
    phone->setObject(Value("new"), "text");
    // Sets the value the key already has. The service still counts it as a change, but for the
    // tablet nothing differs, so "whole" is missing from the announced keys below.
    phone->setObject(Value::integer(-9'000'000'000), "whole");
    ASSERT_TRUE(phone->synchronize());
    ASSERT_TRUE(tablet->synchronize());
    EXPECT_TRUE(tablet->objectForKey("flag").isNull());
    EXPECT_EQ(announcedKeys(), (std::vector<Value>{Value::array({"flag", "text"})}));
    const auto requests = service_.http().receivedRequests();
    // The ten values brought the counter to 10, which the tablet took in. One removal and two
    // writes raise it to 13, so the tablet's last request must ask for since=10, that is 13 - 3.
    EXPECT_NE(requests.back().target.find("&since=" + std::to_string(service_.counter() - 3)),
              std::string::npos)
        << requests.back().target;
}

TEST_F(UbiquitousKeyValueServerTest, TheFirstReadOfAnAccountIsAnInitialSync) {
    auto phone = device(phoneFolder_, "phone");
    phone->setLongLong(3, "budgetPeriod_P1");
    ASSERT_TRUE(phone->synchronize());
    auto tablet = device(tabletFolder_, "tablet");
    ASSERT_TRUE(tablet->synchronize());
    testing::drainMainQueue();
    // The single notice is the tablet's. The phone's exchange was its first too, but it brought
    // back nothing except its own write, which is not announced.
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].userInfo[kUbiquitousKeyValueStoreChangeReasonKey],
              Value(kUbiquitousKeyValueStoreInitialSyncChange));
    EXPECT_EQ(tablet->longLongForKey("budgetPeriod_P1"), 3);
}

// The server form has to follow the same rule as the file form: the service holds 1 when the
// tablet sends its pending 5, which then replaces the 1 for both devices.
TEST_F(UbiquitousKeyValueServerTest, ALocalChangeNotYetSentWinsOverAnotherDevices) {
    auto phone = device(phoneFolder_, "phone");
    auto tablet = device(tabletFolder_, "tablet");
    phone->setLongLong(1, "budgetPeriod_P");
    ASSERT_TRUE(phone->synchronize());
    tablet->setLongLong(5, "budgetPeriod_P");
    tablet->setLongLong(2, "other");
    ASSERT_TRUE(tablet->synchronize());
    // The tablet's first exchange meets the phone's key, but its own pending value stands, so
    // there is nothing to announce.
    EXPECT_TRUE(announcedKeys().empty());
    EXPECT_EQ(tablet->longLongForKey("budgetPeriod_P"), 5);
    ASSERT_TRUE(phone->synchronize());
    EXPECT_EQ(phone->longLongForKey("budgetPeriod_P"), 5);
    EXPECT_EQ(phone->dictionaryRepresentation().size(), 2u);
}

// Holds the first POST at the service while the test changes both of its keys again. The store
// must tell the values it has sent from those set since, and may not clear the newer ones from its
// pending changes.
TEST_F(UbiquitousKeyValueServerTest, AChangeMadeWhileAnExchangeRunsIsSentByTheNext) {
    auto phone = device(phoneFolder_, "phone");
    auto tablet = device(tabletFolder_, "tablet");
    testing::Gate arrived;
    testing::Gate release;
    // Has to be set before the exchange starts, or the POST could pass before the gates are in
    // place.
    service_.holdNextPost(&arrived, &release);
    phone->setLongLong(1, "period");
    phone->setLongLong(7, "steady");
    std::atomic<bool> first{false};
    // synchronize() blocks until the service answers, so it needs a thread of its own while the
    // test goes on changing values.
    std::thread exchange([&] { first = phone->synchronize(); });
    // Once this gate opens, the request body with 1 and 7 is complete, so the changes below come
    // too late for this exchange.
    ASSERT_TRUE(arrived.wait(10));
    // The server has the first value on its way; this one must not be taken for sent.
    phone->setLongLong(2, "period");
    phone->removeObjectForKey("steady");
    release.open();
    exchange.join();
    EXPECT_TRUE(first);
    // The finished exchange carried period=1 and steady=7. Neither its success nor the values read
    // back may undo the newer 2 and the removal.
    EXPECT_EQ(phone->longLongForKey("period"), 2);
    EXPECT_TRUE(phone->objectForKey("steady").isNull());
    EXPECT_TRUE(announcedKeys().empty()) << "its own writes came back as another device's";

    ASSERT_TRUE(phone->synchronize());
    ASSERT_TRUE(tablet->synchronize());
    EXPECT_EQ(tablet->longLongForKey("period"), 2);
    EXPECT_TRUE(tablet->objectForKey("steady").isNull());
    // Shows that the 2 was kept as pending and went out with the second exchange.
    EXPECT_EQ(service_.stored("period"), nlohmann::json(2));
}

// Three threads share one store and synchronize it at the same time. A thread's key may go out
// with another thread's exchange, and its own call must still succeed.
TEST_F(UbiquitousKeyValueServerTest, StoresSynchronizingAtOnceLoseNothing) {
    auto phone = device(phoneFolder_, "phone");
    std::atomic<bool> failed{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < 12; ++i) {
                phone->setLongLong(i, "w" + std::to_string(w) + "-" + std::to_string(i));
                if (!phone->synchronize()) {
                    failed = true;
                }
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_FALSE(failed);
    // A new store with an empty cache reads the whole account, so it counts what reached the
    // service: 3 threads times 12 keys, w0-0 to w2-11, make 36.
    auto tablet = device(tabletFolder_, "tablet");
    ASSERT_TRUE(tablet->synchronize());
    EXPECT_EQ(tablet->dictionaryRepresentation().size(), 36u);
}

// A failed exchange keeps the changes for the next, says what went wrong on the console, and
// never shows a token there.
TEST_F(UbiquitousKeyValueServerTest, FailuresKeepThePendingChangesAndHideTheTokens) {
    struct Case {
        const char* name;
        const char* method;  // the request refused
        int status;
        const char* code;
        bool othersTakenIn;  // whether the other device's change still arrives
    };
    // A refused POST ends the exchange before the values are read, except for 413, after which the
    // other device's changes are still taken in. In the last row the POST succeeds and the GET
    // fails, which counts as a failed exchange as well.
    const Case cases[] = {
        {"token revoked", "POST", 401, "AUTHENTICATION_REQUIRED", false},
        {"too many keys", "POST", 413, "LIMIT_EXCEEDED", true},
        {"busy", "POST", 503, "TRY_AGAIN_LATER", false},
        {"values not read", "GET", 500, "INTERNAL_ERROR", false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The service and the folders last through all rounds, so each round uses its own keys, k1
        // and k1-other up to k4 and k4-other.
        const std::string key = "k" + std::to_string(++round);
        auto tablet = device(tabletFolder_, "tablet");
        auto phone = device(phoneFolder_, "phone");
        // Takes in what earlier rounds left behind, so that the tablet's next write is the one
        // foreign change outstanding.
        ASSERT_TRUE(phone->synchronize());
        tablet->setObject(Value("from tablet"), key + "-other");
        ASSERT_TRUE(tablet->synchronize());
        phone->setObject(Value("from phone"), key);
        // Scripted after the tablet has synchronized, since the refusal hits whichever matching
        // request comes next, and that must be the phone's.
        service_.refuseNext(c.method, c.status, c.code);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(phone->synchronize());
        const std::string console = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(console.find(std::to_string(c.status) + " " + c.code), std::string::npos)
            << console;
        EXPECT_EQ(console.find("secret"), std::string::npos) << console;
        EXPECT_EQ(console.find("device-token"), std::string::npos) << console;
        // The local value stays readable although the exchange failed.
        EXPECT_EQ(phone->stringForKey(key), "from phone");
        // The value is expected to be missing exactly when othersTakenIn is false, so in the 413
        // round it must be there already.
        EXPECT_EQ(phone->objectForKey(key + "-other").isNull(), !c.othersTakenIn);

        // The next exchange hands the change on and takes the other device's in.
        ASSERT_TRUE(phone->synchronize());
        EXPECT_EQ(service_.stored(key), nlohmann::json("from phone"));
        EXPECT_EQ(phone->stringForKey(key + "-other"), "from tablet");
    }
}

TEST_F(UbiquitousKeyValueServerTest, ValuesCounterAndUnsentChangesOutlastARestart) {
    // Nothing listens at the address: the changes cannot be sent.
    UbiquitousKeyValueStore::Server unreachable = service_.server();
    {
        // Started just to get an address with a free port; the server is gone at the end of the
        // scope.
        testing::LoopbackHTTPServer gone(nullptr);
        unreachable.url = gone.baseURL();
    }
    auto phone = device(phoneFolder_, "phone");
    phone->setObject(Value("kept"), "sent");
    ASSERT_TRUE(phone->synchronize());
    const int64_t counter = service_.counter();
    {
        auto offline = deviceOn(unreachable, phoneFolder_, "phone");
        // Read before any exchange, so the value can only come from the cache file the first store
        // wrote.
        EXPECT_EQ(offline->stringForKey("sent"), "kept");
        offline->setObject(Value("offline"), "unsent");
        offline->removeObjectForKey("sent");
        ::testing::internal::CaptureStderr();
        // The exchange fails, yet both changes must be in the cache file by the time this store is
        // released, as the next one starts from that file.
        EXPECT_FALSE(offline->synchronize());
        const std::string console = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(console.find("not reached"), std::string::npos) << console;
    }
    // Started again, with the services back: the changes made offline go out, and only what
    // changed since the counter kept is asked for.
    auto restarted = device(phoneFolder_, "phone");
    EXPECT_EQ(restarted->stringForKey("unsent"), "offline");
    EXPECT_TRUE(restarted->objectForKey("sent").isNull());
    ASSERT_TRUE(restarted->synchronize());
    EXPECT_EQ(service_.stored("unsent"), nlohmann::json("offline"));
    // The removal made offline has to survive the restart as a pending change; a cache holding
    // just the present values could not tell the service about it.
    EXPECT_EQ(service_.stored("sent"), std::nullopt);
    // The counter is 1 after the first write, and the failed exchange must not move it. The
    // restarted store therefore asks for since=1, although its own two changes have raised the
    // service's counter by then.
    EXPECT_NE(
        service_.http().receivedRequests().back().target.find("&since=" + std::to_string(counter)),
        std::string::npos);
    // What comes back after since=1 are this device's own changes, which are not news to it.
    EXPECT_TRUE(announcedKeys().empty());

    // Values kept for another account are not this account's.
    auto other = UbiquitousKeyValueStore::storeWithServer(
        service_.server(), "_ffffffffffffffffffffffffffffffff", "device-token-phone",
        phoneFolder_.path() / "Library" / "Preferences" / "KeyValues.plist");
    // This store opens the same cache file under another account identifier, so it must start
    // empty and not show the values kept there.
    EXPECT_TRUE(other->dictionaryRepresentation().empty());
}

// The key-value service of a started orvane-cloud, as its client configuration names it (the
// device's token is added per test).
UbiquitousKeyValueStore::Server keyValueServerOf(const testing::CloudServerProcess& cloud) {
    // Environment and time-out keep their defaults. The certificate file is needed because the
    // server's https certificate is checked against its own authority.
    UbiquitousKeyValueStore::Server server;
    server.url = cloud.url();
    server.trustedCertificatesFile = cloud.caFile();
    server.apiToken = cloud.clientConfig("CLOUDKIT_API_TOKEN");
    server.container = cloud.clientConfig("ICLOUD_CONTAINER_IDENTIFIER");
    return server;
}

// The same against the built orvane-cloud: two devices of one account, each with its own token.
TEST(UbiquitousKeyValueCloudTest, DevicesOfOneAccountShareValuesThroughTheCloudServer) {
    testing::CloudServerProcess cloud;
    ASSERT_FALSE(cloud.url().empty()) << cloud.startError();
    UbiquitousKeyValueStore::Server server = keyValueServerOf(cloud);
    ASSERT_FALSE(server.apiToken.empty());
    testing::TemporaryFolder phoneFolder;
    testing::TemporaryFolder tabletFolder;
    // Signs one more device in to the account "ann" and builds its store. The checks are EXPECT
    // and not ASSERT, because an ASSERT can only be used in a function that returns nothing.
    auto device = [&](const testing::TemporaryFolder& folder, std::string* token = nullptr) {
        const auto reply = cloud.control("POST", "/icloud/accounts", R"({"name": "ann"})");
        const auto json = valueFromJSONText(reply.body);
        EXPECT_EQ(reply.status, 200) << reply.body;
        const std::string webAuthToken = json ? (*json)["WebAuthToken"].stringOr("") : "";
        if (token != nullptr) {
            *token = webAuthToken;
        }
        return UbiquitousKeyValueStore::storeWithServer(
            server, json ? (*json)["AccountIdentifier"].stringOr("") : "", webAuthToken,
            folder.path() / "KeyValues.plist");
    };
    std::string phoneToken;
    auto phone = device(phoneFolder, &phoneToken);
    auto tablet = device(tabletFolder);

    phone->setLongLong(2, "budgetPeriod_P1");
    phone->setObject(Value(Date(1'765'000'000)), "budgetPBD_P1_w");
    ASSERT_TRUE(phone->synchronize());
    ASSERT_TRUE(tablet->synchronize());
    EXPECT_EQ(tablet->longLongForKey("budgetPeriod_P1"), 2);
    EXPECT_EQ(tablet->objectForKey("budgetPBD_P1_w"), Value(Date(1'765'000'000)));

    // A change the tablet has not sent yet wins over the phone's.
    tablet->setLongLong(4, "budgetPeriod_P1");
    phone->setLongLong(3, "budgetPeriod_P1");
    ASSERT_TRUE(phone->synchronize());
    // The tablet sends its 4 after the phone's 3 has arrived, and the later write stands at the
    // service. The phone needs another synchronize() to learn of it.
    ASSERT_TRUE(tablet->synchronize());
    ASSERT_TRUE(phone->synchronize());
    EXPECT_EQ(tablet->longLongForKey("budgetPeriod_P1"), 4);
    EXPECT_EQ(phone->longLongForKey("budgetPeriod_P1"), 4);

    // A revoked token: refused, the change kept, no token on the console.
    ASSERT_EQ(cloud.control("POST", "/icloud/revoke", R"({"WebAuthToken": ")" + phoneToken + "\"}")
                  .status,
              200);
    phone->setLongLong(5, "budgetPeriod_P1");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(phone->synchronize());
    const std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("401 AUTHENTICATION_REQUIRED"), std::string::npos) << console;
    EXPECT_EQ(console.find(phoneToken), std::string::npos) << console;
    EXPECT_EQ(console.find(server.apiToken), std::string::npos) << console;
    EXPECT_EQ(phone->longLongForKey("budgetPeriod_P1"), 5);
    // The tablet has a token of its own, which still works. It goes on reading 4, since the
    // phone's 5 was refused and never reached the service.
    ASSERT_TRUE(tablet->synchronize());
    EXPECT_EQ(tablet->longLongForKey("budgetPeriod_P1"), 4);
}

// The store registers the device's push token under its account before it exchanges values,
// once per token: again only when the token changes or the services did not take it, never
// without a token, and a refused registration does not hold the exchange up.
TEST(UbiquitousKeyValueCloudTest, TheStoreRegistersThePushTokenOncePerToken) {
    testing::CloudServerProcess cloud;
    ASSERT_FALSE(cloud.url().empty()) << cloud.startError();
    UbiquitousKeyValueStore::Server server = keyValueServerOf(cloud);
    const auto reply = cloud.control("POST", "/icloud/accounts", R"({"name": "ann"})");
    const auto account = valueFromJSONText(reply.body);
    ASSERT_TRUE(account) << reply.body;
    testing::TemporaryFolder folder;
    auto store = UbiquitousKeyValueStore::storeWithServer(
        server, (*account)["AccountIdentifier"].stringOr(""),
        (*account)["WebAuthToken"].stringOr(""), folder.path() / "KeyValues.plist");
    const std::string route =
        "/database/1/" + server.container + "/development/private/tokens/register";
    // Remembers where the request log ends now, so that the counts below cover just this test's
    // steps.
    const long long start = cloud.requestLogEnd();

    std::string token;
    // The source reads the variable by reference, so assigning token in the loop is enough to
    // change what the store is told. It must be taken out before the variable goes out of scope.
    UbiquitousKeyValueStore::setPushTokenSource([&token] { return token; });
    struct Step {
        std::string token;
        // A running total: the refused token of 300 characters is sent in two steps and raises it
        // from 1 to 2 and then 3, while a repeated accepted token leaves it as it is.
        int registrations;  // in all, after the step's synchronize()
    } steps[] = {
        {"", 0},                    // no token yet
        {std::string(64, 'a'), 1},  // the first token
        {std::string(64, 'a'), 1},  // the same again: not sent again
        {std::string(300, 'b'), 2}, // refused (too long): the values are still exchanged
        {std::string(300, 'b'), 3}, // and the registration is tried again
        {std::string(64, 'c'), 4},  // a new token
    };
    ::testing::internal::CaptureStderr();
    for (const auto& step : steps) {
        token = step.token;
        store->setLongLong(static_cast<int64_t>(step.token.size()), "length");
        // Stays true in the refused steps as well, since the result speaks for the values and not
        // for the registration.
        EXPECT_TRUE(store->synchronize()) << step.token.size();
        EXPECT_EQ(cloud.requestsTo(route, start), step.registrations) << step.token.size();
    }
    const std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("the push token was not registered"), std::string::npos) << console;
    EXPECT_EQ(console.find(std::string(300, 'b')), std::string::npos) << "no token in a log";
    EXPECT_TRUE(store->registerPushToken()) << "the current token is registered";
    // The call above answered true without a request: the count is still the 4 reached in the last
    // step.
    EXPECT_EQ(cloud.requestsTo(route, start), 4);
    EXPECT_FALSE(UbiquitousKeyValueStore::storeWithFile(folder.path() / "Local.plist")
                     ->registerPushToken())
        << "the file form has nothing to register";
    UbiquitousKeyValueStore::setPushTokenSource(nullptr);
}

// The data folder's account file and keychain decide the form.
TEST_F(UbiquitousKeyValueServerTest, TheDataFolderChoosesTheForm) {
    const fs::path root = phoneFolder_.path();
    const fs::path file = root / "Library" / "Preferences" / "iCloudAccount.plist";
    fs::create_directories(file.parent_path());
    // The file exists beforehand with nothing but a storage folder, so the checks below can tell
    // whether naming the account keeps the other keys.
    ASSERT_TRUE(PropertyList::writeFile(
                    Value::dictionary({{"StorageFolder", tabletFolder_.path().string()}}), file)
                    .ok());
    ASSERT_TRUE(
        UbiquitousKeyValueStore::setAccountOfDataFolder(root, "_abc", "device-token-x").ok());

    // The account is named in the file, its storage folder kept, the token sealed elsewhere.
    auto written = PropertyList::readFile(file);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ((*written)["AccountIdentifier"], Value("_abc"));
    EXPECT_EQ((*written)["StorageFolder"], Value(tabletFolder_.path().string()));
    EXPECT_TRUE((*written)["WebAuthToken"].isNull());
    // Searches the raw bytes too, so a token written under some other key would also be found.
    std::ifstream plain(file);
    std::stringstream bytes;
    bytes << plain.rdbuf();
    EXPECT_EQ(bytes.str().find("device-token-x"), std::string::npos);
    auto configuration = UbiquitousKeyValueStore::configurationOfDataFolder(root);
    ASSERT_TRUE(configuration);
    // The account file holds no token at this point, so this value was read back from the data
    // folder's keychain.
    EXPECT_EQ(configuration->webAuthToken, "device-token-x");
    EXPECT_EQ(configuration->storageFolder, tabletFolder_.path());

    // Without cloud services: the shared file of the storage folder, as before.
    EXPECT_FALSE(UbiquitousKeyValueStore::storeForDataFolder(root)->isServerBacked());
    // The lookup is asked when a store is made, so the same data folder gives a server-backed
    // store from here on.
    UbiquitousKeyValueStore::setServerLookup([this] { return service_.server(); });
    auto store = UbiquitousKeyValueStore::storeForDataFolder(root);
    ASSERT_TRUE(store->isServerBacked());
    EXPECT_EQ(store->backingFile().parent_path(), root / "Library" / "Preferences");
    store->setBool(true, "reached");
    ASSERT_TRUE(store->synchronize());
    EXPECT_EQ(service_.stored("reached"), nlohmann::json(true));

    // A token written into the file by hand counts too; an account without one stays local.
    testing::TemporaryFolder handWritten;
    fs::create_directories(handWritten.path() / "Library" / "Preferences");
    ASSERT_TRUE(PropertyList::writeFile(
                    Value::dictionary({{"AccountIdentifier", "_abc"}, {"WebAuthToken", "t"}}),
                    handWritten.path() / "Library" / "Preferences" / "iCloudAccount.plist")
                    .ok());
    // The token in the file is enough for the server form; this folder's keychain was given none.
    EXPECT_TRUE(UbiquitousKeyValueStore::storeForDataFolder(handWritten.path())->isServerBacked());
    // Takes away the only token of the first folder. The lookup is still set and the account still
    // named, so the fall back to the file form below comes from the missing token alone.
    ASSERT_TRUE(Keychain(root / "Library" / "Keychains" / "keychain.plist")
                    .removeItems({UbiquitousKeyValueStore::kKeychainService, "_abc"})
                    .ok());
    EXPECT_FALSE(UbiquitousKeyValueStore::storeForDataFolder(root)->isServerBacked());
}

}  // namespace
}  // namespace fnd
