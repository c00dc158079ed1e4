/*
 * Gives the watch exchange tests a sender and a receiver that meet in the fixture's root() folder.
 * WatchExchangeTest builds the sending side, a session and its controller, and pairWatch()
 * connects a RecordingWatch whose handlers store what comes in on the endpoint's reader thread.
 * Tests read those lists as copies made under one mutex. Delivery is asynchronous, so a test
 * triggers something, calls waitFor() or settle(), and then looks at the records. TearDown() takes
 * both sides apart, the receiver first.
 */
#pragma once

// The watch exchange's tests: the report engine's fixture ledger (at its fixed "now") as the
// open profile, a watch session over the test's data folder and a watch end in the test that
// records everything that arrives, decoded.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/mapping/BSONSerialization.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/exchange/watch/WatchExtensiontDataController.h"
#include "app/domain/reports/engine/testing/ReportEngineTestSupport.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/watch/Session.h"
#include "platform/watch/WatchEndpoint.h"

namespace orv::testing {

// Polls the condition on the calling thread and drains the main queue between tries, so work
// posted there can run while the test waits. The check after the deadline catches a condition that
// came true during the final sleep.
inline bool waitFor(const std::function<bool()>& condition, double seconds = 10.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        fnd::testing::drainMainQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// One data object as the watch received it.
struct ArrivedObject {
    std::string name;
    std::string channel;  // "message", "userInfo" or "file"
    // Length in bytes of the encoded payload; 0 for complicationInfo, which is not sent as encoded
    // data.
    size_t size = 0;
    // Stays unset when the metadata has no profilePK, which a test can tell from an empty key.
    std::optional<std::string> profilePK;
    fnd::Value value;  // decoded from BSON
};

// The watch: records what arrives; messages fail while `failMessages` is set.
class RecordingWatch {
public:
    explicit RecordingWatch(const std::filesystem::path& dataFolder) {
        wc::WatchEndpoint::Handlers handlers;
        handlers.message = [this](const fnd::Value::Dictionary& message,
                                  bool) -> std::optional<fnd::Value::Dictionary> {
            // Returns before record(), so a message refused here leaves nothing in the lists.
            if (failMessages) return std::nullopt;
            record(message, "message");
            return fnd::Value::Dictionary{};
        };
        handlers.userInfo = [this](const fnd::Value::Dictionary& info, bool complication) {
            record(info, complication ? "complication" : "userInfo");
        };
        handlers.file = [this](const fnd::Data& contents, const fnd::Value::Dictionary& metadata) {
            ArrivedObject object;
            object.name = metadata.count("name") ? metadata.at("name").stringOr("") : "";
            object.channel = "file";
            object.size = contents.length();
            if (metadata.count("profilePK")) object.profilePK = metadata.at("profilePK").stringOr("");
            // Decoded before the lock is taken, so readers wait only for the append.
            object.value = decode(object.name, contents);
            std::lock_guard lock(mutex_);
            objects_.push_back(std::move(object));
        };
        handlers.context = [this](const fnd::Value::Dictionary& context) {
            std::lock_guard lock(mutex_);
            contexts_.push_back(context);
        };
        // Connected last: the handlers capture this and may run on the reader thread from here on,
        // when the members they use are already constructed.
        endpoint = wc::WatchEndpoint::connect(dataFolder, std::move(handlers));
    }
    // The endpoint's reader thread records into the lists below: it is stopped before they go
    // (members are destroyed after the destructor's body, the lists before the endpoint).
    ~RecordingWatch() { endpoint.reset(); }
    // The handlers hold this object's address, so a copy would not receive anything of its own.
    RecordingWatch(const RecordingWatch&) = delete;
    RecordingWatch& operator=(const RecordingWatch&) = delete;

    static fnd::Value decode(const std::string& name, const fnd::Data& data) {
        // The name decides how the bytes are read: "images_1" or "incomesTab.plist" as a
        // dictionary, a name outside these patterns as an array. Bytes that fail to decode give a
        // default Value instead of an error.
        const bool dictionary = name.rfind("images_", 0) == 0 || name == "expensesTab.plist" || name == "incomesTab.plist";
        auto read = dictionary ? BSONSerialization::dictionaryFromBSON(data) : BSONSerialization::arrayFromBSON(data);
        return read.ok() ? *read : fnd::Value();
    }

    // Returns a copy, so a caller can loop over it while new objects arrive; names(), count() and
    // last() build on it and take no lock themselves.
    std::vector<ArrivedObject> objects() const {
        std::lock_guard lock(mutex_);
        return objects_;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto& object : objects()) names.push_back(object.name);
        return names;
    }
    size_t count(const std::string& name) const {
        size_t n = 0;
        for (const auto& object : objects()) n += object.name == name ? 1 : 0;
        return n;
    }
    std::optional<ArrivedObject> last(const std::string& name) const {
        std::optional<ArrivedObject> found;
        for (const auto& object : objects()) {
            // The loop runs to the end, so the newest arrival of that name wins.
            if (object.name == name) found = object;
        }
        return found;
    }
    std::vector<fnd::Value::Dictionary> notices() const {
        std::lock_guard lock(mutex_);
        return notices_;
    }
    std::optional<fnd::Value::Dictionary> lastContext() const {
        std::lock_guard lock(mutex_);
        if (contexts_.empty()) return std::nullopt;
        return contexts_.back();
    }
    // Contexts are kept, so lastContext() can still return one received before this call.
    void clear() {
        std::lock_guard lock(mutex_);
        objects_.clear();
        notices_.clear();
    }

    std::unique_ptr<wc::WatchEndpoint> endpoint;
    std::atomic<bool> failMessages{false};

private:
    void record(const fnd::Value::Dictionary& envelope, const std::string& channel) {
        const auto metadata = envelope.find("metadata");
        const auto data = envelope.find("data");
        // The mutex is not recursive, so a handler must not hold it when it calls record().
        std::lock_guard lock(mutex_);
        // An envelope without both metadata and binary data counts as a notice, not as a data
        // object.
        if (metadata == envelope.end() || data == envelope.end() || !data->second.data()) {
            notices_.push_back(envelope);
            // This notice goes into both lists, its transactions stored just as they came, so
            // count() and last() find it too.
            if (envelope.count("messageIdentifier") && envelope.at("messageIdentifier").stringOr("") == "complicationInfo") {
                objects_.push_back({"complicationInfo", channel, 0, std::nullopt, envelope.at("transactions")});
            }
            return;
        }
        ArrivedObject object;
        object.name = metadata->second["name"].stringOr("");
        object.channel = channel;
        object.size = data->second.data()->length();
        if (const auto* profile = metadata->second.find("profilePK")) object.profilePK = profile->stringOr("");
        object.value = decode(object.name, *data->second.data());
        objects_.push_back(std::move(object));
    }

    mutable std::mutex mutex_;
    std::vector<ArrivedObject> objects_;
    std::vector<fnd::Value::Dictionary> notices_;
    std::vector<fnd::Value::Dictionary> contexts_;
};

class WatchExchangeTest : public ReportEngineTest {
protected:
    // Set in the constructor to be in place before ReportEngineTest::SetUp() runs.
    WatchExchangeTest() { setsJanuary = false; }

    void SetUp() override {
        ReportEngineTest::SetUp();
        // A fatal failure in the base's SetUp() only returns from that function, so it has to be
        // checked here.
        if (HasFatalFailure()) return;
        WatchControllerHooks::shared() = WatchControllerHooks{};
        // The profile list is the process's (the exchange asks the shared one).
        accounts = AccountDataProvider::initSharedProvider();
        ASSERT_TRUE(accounts);
        profile = UserAccount::create();
        profile->setPrimaryKey(profileKey);
        profile->setName("Household");
        accounts->setLastAccount(profile);
        // watchOpenProfile() takes the open profile's database from this data provider.
        accounts->setDataProvider(provider);
        session = wc::Session::make(root());
        controller = WatchExtensiontDataController::makeWithSession(session);
        ASSERT_TRUE(waitFor([&] { return session->activationState() == wc::ActivationState::activated; }));
    }
    void TearDown() override {
        // The watch goes first, so nothing more is recorded; the controller then finishes its work
        // before its session is invalidated. The null checks matter because TearDown() also runs
        // when SetUp() stopped halfway.
        watch.reset();
        if (controller) controller->waitUntilIdle();
        if (session) session->invalidate();
        controller.reset();
        session.reset();
        fnd::testing::settleQueues();
        if (accounts) {
            // The account provider is shared by the process, so it must not hold on to this test's
            // database and profile.
            accounts->setDataProvider(nullptr);
            accounts->setLastAccount(nullptr);
        }
        accounts.reset();
        WatchControllerHooks::shared() = WatchControllerHooks{};
        ReportEngineTest::TearDown();
    }

    // The watch connected, paired and installed, reachable or not.
    void pairWatch(bool reachable = true, bool holding = false, const std::string& pairing = "PAIRED-WATCH-1") {
        // A later call in the same test keeps the watch and its records and changes only the
        // state.
        if (!watch) watch = std::make_unique<RecordingWatch>(root());
        ASSERT_TRUE(watch->endpoint);
        watch->endpoint->setState({true, true, reachable, holding, pairing});
        ASSERT_TRUE(waitFor([&] { return controller->isSessionActivated() && session->isReachable() == reachable; }));
    }
    // Waits until the generation runs and writes settled and the watch has had time to answer.
    void settle() {
        // Repeated because an answer from the watch can give the controller new work. The inner
        // condition is never true, so each wait lasts its full 0.15 seconds while the main queue
        // is drained: at least 0.45 seconds in all.
        for (int i = 0; i < 3; ++i) {
            controller->waitUntilIdle();
            waitFor([&] { return false; }, 0.15);
        }
    }
    fnd::Value::Dictionary request(const fnd::Value::Dictionary& message) {
        return controller->handleWatchKitExtensionRequest(message);
    }

    std::shared_ptr<AccountDataProvider> accounts;
    std::shared_ptr<UserAccount> profile;
    std::shared_ptr<wc::Session> session;
    std::shared_ptr<WatchExtensiontDataController> controller;
    std::unique_ptr<RecordingWatch> watch;
};

}  // namespace orv::testing
