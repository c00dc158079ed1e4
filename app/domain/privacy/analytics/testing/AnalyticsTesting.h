/*
 * Lets tests compare analytics traffic as plain strings. The recording system and the recording
 * delegate turn each call into a line of a CallLog, while ScriptedDataSource supplies values for a
 * delegate to read back. The remaining helpers run code off the main thread, wait for an object to
 * be released, and reset the app-wide settings around each test.
 */
#pragma once

// What the analytics tests share: a system that records every call it gets, a source with
// values the test sets, a delegate that records the reports, and a data folder with fresh
// app-wide settings.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/privacy/analytics/AnalyticSystemProtocol.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemDataSource.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {

// One line a call, "<name>:<operation>[:<source type>:<keys>]", in a log shared by systems.
class CallLog {
public:
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    // Returns a copy made under the lock, so a test can compare it while other threads still add
    // lines.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Keeps the given order, so {"a", "b"} gives "a,b" and not the same line as {"b", "a"}; no keys
// give an empty string.
inline std::string joinedForLog(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& key : keys) out += (out.empty() ? "" : ",") + key;
    return out;
}

// Does nothing but log. The name put before each line tells several systems in one log apart,
// which also shows the order of calls between them.
class RecordingAnalyticSystem : public AnalyticSystemProtocol {
public:
    // hasLastSendDate decides only what implementsLastSendDate answers; lastSendDate returns what
    // setLastSendDate stored in either case.
    RecordingAnalyticSystem(std::string name, CallLog& log, bool hasLastSendDate = true)
        : name_(std::move(name)), log_(log), hasLastSendDate_(hasLastSendDate) {}

    int64_t type() const override { return 0; }
    void configure() override { add("configure"); }
    void startSession() override { add("startSession"); }
    void stopSession() override { add("stopSession"); }
    void submitEvents() override { add("submitEvents"); }
    void signUp() override { add("signUp"); }
    void amplifyUsed() override { add("amplifyUsed"); }
    void signIn() override { add("signIn"); }
    void signInFail() override { add("signInFail"); }
    void openReport(const std::optional<std::string>& name, const std::string& source) override {
        add("openReport:" + name.value_or("<none>") + ":" + source);
    }
    void confirmEmail() override { add("confirmEmail"); }
    void signUpEmail() override { add("signUpEmail"); }
    void maillistSettingsChanged() override { add("maillistSettingsChanged"); }
    bool implementsLastSendDate() const override { return hasLastSendDate_; }
    std::optional<fnd::Date> lastSendDate() const override {
        std::lock_guard lock(mutex_);
        return lastSendDate_;
    }
    void setLastSendDate(std::optional<fnd::Date> date) {
        std::lock_guard lock(mutex_);
        lastSendDate_ = date;
    }
    bool implementsSendData() const override { return true; }
    // Logs the keys but not their values: a system named "A" given type 9 and keys x and y adds
    // "A:sendData:9:x,y".
    void sendData(const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>& source,
                  const std::vector<std::string>& keys) override {
        add("sendData:" + std::to_string(source->type()) + ":" + joinedForLog(keys));
    }
    bool implementsSendEvent() const override { return true; }
    // The event stands between the type and the keys, as in "A:sendEvent:9:open:x,y".
    void sendEvent(const std::string& event,
                   const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>& source,
                   const std::vector<std::string>& keys) override {
        add("sendEvent:" + std::to_string(source->type()) + ":" + event + ":" +
            joinedForLog(keys));
    }

private:
    void add(const std::string& operation) { log_.add(name_ + ":" + operation); }

    std::string name_;
    // A reference, not a copy: the log must outlive every system that writes to it.
    CallLog& log_;
    bool hasLastSendDate_;
    // Guards lastSendDate_ alone; the log has a lock of its own.
    mutable std::mutex mutex_;
    std::optional<fnd::Date> lastSendDate_;
};

// A source of a given type and keys whose values the test sets.
class ScriptedDataSource : public OVAnalyticSystemDataSource {
public:
    ScriptedDataSource(int64_t type, std::vector<std::string> keys,
                       std::vector<std::string> keysBeforeDisabled = {})
        : type_(type), keys_(std::move(keys)), beforeDisabled_(std::move(keysBeforeDisabled)) {}

    int64_t type() const override { return type_; }
    std::vector<std::string> supportedKeys() const override { return keys_; }
    std::optional<std::string> stringForKey(const std::string& key) override {
        std::lock_guard lock(mutex_);
        const auto found = values_.find(key);
        return found == values_.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    std::vector<std::string> keysForSendBeforeAnalyticsDisabled() const override {
        return beforeDisabled_;
    }
    // None erases the entry, so stringForKey answers as for a key that was never set. The key is
    // not checked against keys_, and setting a value reports nothing by itself.
    void setValue(const std::string& key, std::optional<std::string> value) {
        std::lock_guard lock(mutex_);
        if (value) values_[key] = *value;
        else values_.erase(key);
    }

private:
    int64_t type_;
    std::vector<std::string> keys_;
    std::vector<std::string> beforeDisabled_;
    // Guards values_ only. The type and the two key lists are set in the constructor and not
    // written afterwards, so they are read without it.
    std::mutex mutex_;
    std::map<std::string, std::string> values_;
};

// Records what sources report, as "<type>:changed:<keys>" and "<type>:<event>:<keys>".
class RecordingUpdateDelegate : public OVAnalyticSystemDataSourceUpdateProtocol {
public:
    void analyticSystemDataSource(const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>& source,
                                  const std::vector<std::string>& keys) override {
        log.add(std::to_string(source->type()) + ":changed:" + joinedForLog(keys));
    }
    // Asks the source for each attribute during the call and leaves out keys that have none. With
    // keys a and b, of which only b has the value 1, type 9 logs "9:open:b=1"; with no values the
    // line ends in the colon.
    void analyticSystemDataSource(const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>& source,
                                  const std::string& event,
                                  const std::vector<std::string>& keys) override {
        std::string values;
        for (const auto& key : keys) {
            if (auto value = source->attributeForEvent(event, key)) {
                values += (values.empty() ? "" : ",") + key + "=" + *value;
            }
        }
        log.add(std::to_string(source->type()) + ":" + event + ":" + values);
    }
    CallLog log;
};

// Runs `fn` on a thread of its own: off the main thread the sources detect and report at once.
inline void offMainThread(const std::function<void()>& fn) {
    std::thread thread(fn);
    // Joining makes the call synchronous, so what fn did is visible to the test on return and
    // locals that fn captured by reference stay alive throughout.
    thread.join();
}

// Whether the object is released within two seconds (a cache refill queued on the global queue
// holds its source until it ran).
template <typename T>
bool releasedSoon(const std::weak_ptr<T>& weak) {
    // 200 rounds of 10 ms make up the two seconds, and the loop ends early once the last owner
    // lets go. A caller that still holds a shared_ptr waits the full time and gets false.
    for (int i = 0; i < 200 && !weak.expired(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return weak.expired();
}

// A fresh data folder and app-wide settings for each test.
class AnalyticsSandboxTest : public fnd::testing::SandboxTest {
protected:
    // The reset follows the base's set-up here and precedes its tear-down in TearDown, so both
    // resets run while the sandbox stands and no settings pass from one test to the next.
    void SetUp() override {
        SandboxTest::SetUp();
        OVUserDefaults::resetStandardUserDefaults();
    }
    void TearDown() override {
        OVUserDefaults::resetStandardUserDefaults();
        SandboxTest::TearDown();
    }
};

}  // namespace orv::testing
