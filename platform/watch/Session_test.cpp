/*
 * Runs a real session over a temporary data folder against watch ends in the same process, so both
 * sides talk through the actual socket. RecordingDelegate turns what the application side is told
 * into strings in arrival order, and WatchInbox collects what the watch side receives. Callbacks
 * come on other threads, so both recorders lock, and the tests poll with eventually() instead of
 * reading a result straight after an action. The fixture activates the session before a test body
 * runs; the body then connects a watch end and reports its state, as messages, contexts and
 * transfers depend on that state.
 */
#include "platform/watch/Session.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/watch/Link.h"
#include "platform/watch/WatchEndpoint.h"
#include "platform/watch/WireFrame.h"

namespace {

namespace fs = std::filesystem;

// Polls every 5 ms on the calling thread until the condition holds or the time is up. A condition
// that reads data filled by callbacks has to take the lock itself.
bool eventually(const std::function<bool()>& condition, double seconds = 30.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look after the deadline, so a condition that came true during the final sleep still
    // counts.
    return condition();
}

// What the application's side was told, in order.
class RecordingDelegate : public wc::SessionDelegate {
public:
    // The state is recorded as its number: ActivationState::activated is 2, which gives the
    // "activated 2" that SetUp waits for.
    void activationDidComplete(wc::Session&, wc::ActivationState state, const std::optional<fnd::Error>&) override {
        add("activated " + std::to_string(int(state)));
    }
    // The text comes from asking the session during the callback, so it tells the state at that
    // moment.
    void sessionWatchStateDidChange(wc::Session& session) override {
        add(std::string("watch state ") + (session.isWatchAppInstalled() ? "installed" : "not installed"));
    }
    void sessionReachabilityDidChange(wc::Session& session) override {
        add(session.isReachable() ? "reachable" : "unreachable");
    }
    // Replies before returning, with the request under "echo", so a sender can match the answer to
    // what it asked.
    void didReceiveMessageWithReply(wc::Session&, const fnd::Value::Dictionary& message,
                                    std::function<void(const fnd::Value::Dictionary&)> reply) override {
        add("message " + message.at("request").stringOr(""));
        reply({{"echo", message.at("request")}});
    }
    void didReceiveUserInfo(wc::Session&, const fnd::Value::Dictionary& userInfo) override {
        add("userInfo " + userInfo.at("request").stringOr(""));
    }
    // The contents are read here because the file is deleted once the callback returns; only its
    // path is kept for later.
    void didReceiveFile(wc::Session&, const wc::SessionFile& file) override {
        std::ifstream in(file.fileURL, std::ios::binary);
        std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        add("file " + file.metadata.at("name").stringOr("") + " " + contents);
        // Taken only after add() has returned: add() locks the same mutex, which is not recursive.
        std::lock_guard lock(mutex_);
        receivedFile_ = file.fileURL;
    }
    // Adds the event directly, not through add(), so that event and value change under one lock.
    // Once saw("context") is true, context() already returns the matching dictionary.
    void didReceiveApplicationContext(wc::Session&, const fnd::Value::Dictionary& context) override {
        std::lock_guard lock(mutex_);
        events_.push_back("context");
        context_ = context;
    }
    void didFinishUserInfoTransfer(wc::Session&, const std::shared_ptr<wc::UserInfoTransfer>& transfer,
                                   const std::optional<fnd::Error>& error) override {
        // A failed transfer gets the suffix " failed". As saw() compares whole strings, "finished
        // x" matches only a transfer that ended without error.
        add("finished " + transfer->userInfo().at("name").stringOr("") + (error ? " failed" : ""));
    }
    bool saw(const std::string& event) const {
        std::lock_guard lock(mutex_);
        return std::find(events_.begin(), events_.end(), event) != events_.end();
    }
    size_t count(const std::string& event) const {
        std::lock_guard lock(mutex_);
        return size_t(std::count(events_.begin(), events_.end(), event));
    }
    // Returns a copy, so the caller can go on using it without the lock while further callbacks
    // arrive.
    fnd::Value::Dictionary context() const {
        std::lock_guard lock(mutex_);
        return context_;
    }
    fs::path receivedFile() const {
        std::lock_guard lock(mutex_);
        return receivedFile_;
    }

private:
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    // Guards the three fields below: the session's delegate queue writes them, the test thread
    // reads them.
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    fnd::Value::Dictionary context_;
    fs::path receivedFile_;
};

// What the watch end received.
struct WatchInbox {
    std::mutex mutex;
    std::vector<std::string> userInfos;
    std::vector<fnd::Value::Dictionary> contexts;
    std::vector<std::string> closes;

    // The handlers keep a pointer to this inbox, so it must outlive the endpoint that uses them.
    // The tests declare the inbox first, which destroys it last.
    wc::WatchEndpoint::Handlers handlers() {
        wc::WatchEndpoint::Handlers handlers;
        handlers.userInfo = [this](const fnd::Value::Dictionary& info, bool) {
            std::lock_guard lock(mutex);
            userInfos.push_back(info.at("name").stringOr(""));
        };
        handlers.context = [this](const fnd::Value::Dictionary& context) {
            std::lock_guard lock(mutex);
            contexts.push_back(context);
        };
        handlers.closed = [this](const std::string& why) {
            std::lock_guard lock(mutex);
            closes.push_back(why);
        };
        return handlers;
    }
    size_t userInfoCount() {
        std::lock_guard lock(mutex);
        return userInfos.size();
    }
};

// Gives each test an activated session with a recording delegate. The session lives inside the
// sandbox's lifetime: made after the base SetUp, invalidated before the base TearDown.
class WatchSessionTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        session_ = wc::Session::make(root());
        // The session holds the delegate weakly; the fixture's shared pointer is what keeps it
        // alive for the whole test.
        session_->setDelegate(delegate_);
        session_->activate();
        ASSERT_TRUE(eventually([&] { return delegate_->saw("activated 2"); }));
    }
    void TearDown() override {
        session_->invalidate();
        SandboxTest::TearDown();
    }
    // Returns a watch end only after the session shows the reported state, so callers can act on
    // it at once. Each of the three attempts may wait the full 30 seconds of eventually(), so a
    // watch end that is never taken costs up to 90 seconds.
    std::unique_ptr<wc::WatchEndpoint> pairedWatch(WatchInbox& inbox, bool reachable = true,
                                                   const std::string& pairingId = "5E2B61C4-1A4B-4C38-9D0B-0F3E0E3A7C11") {
        // A watch end that came while the session still served the one before is closed at
        // once: connect again then.
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto watch = wc::WatchEndpoint::connect(root(), inbox.handlers());
            if (!watch) continue;
            watch->setState({true, true, reachable, false, pairingId});
            if (eventually([&] {
                    // The endpoint's own connection is part of the condition, because the session
                    // can still show a paired and installed watch from an earlier watch end.
                    return watch->isConnected() && session_->isWatchAppInstalled() &&
                           session_->isReachable() == reachable;
                })) {
                return watch;
            }
        }
        // Marks the test as failed but does not stop it; the caller gets null and has to check
        // before using it.
        ADD_FAILURE() << "the watch end was not taken";
        return nullptr;
    }

    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
    std::shared_ptr<wc::Session> session_;
};

TEST_F(WatchSessionTest, theSocketIsTheUsersAloneAndOnlyOneWatchEndIsTaken) {
    const auto socket = session_->socketPath();
    struct stat folder {}, file {};
    ASSERT_EQ(::stat(socket.parent_path().c_str(), &folder), 0);
    // lstat, not stat, so that the socket's own entry is examined and a symbolic link would not
    // pass for its target.
    ASSERT_EQ(::lstat(socket.c_str(), &file), 0);
    // The mask drops the file type bits: a folder's mode of 040700 leaves 0700.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_TRUE(S_ISSOCK(file.st_mode));

    WatchInbox first, second;
    auto watch = pairedWatch(first);
    auto other = wc::WatchEndpoint::connect(root(), second.handlers());
    // Connecting succeeds even for the surplus watch end; the refusal shows only afterwards, when
    // the session closes it. The first one must stay connected.
    ASSERT_TRUE(other);
    EXPECT_TRUE(eventually([&] { return !other->isConnected(); }));
    EXPECT_TRUE(watch->isConnected());
    // A second session of the same data folder does not take the socket over.
    auto rival = wc::Session::make(root());
    rival->activate();
    EXPECT_EQ(rival->activationState(), wc::ActivationState::notActivated);
}

TEST_F(WatchSessionTest, theWatchStateAndDirectoryFollowWhatTheWatchReports) {
    EXPECT_FALSE(session_->watchDirectoryURL().has_value());
    WatchInbox inbox;
    auto watch = pairedWatch(inbox, true, "PAIRING-1");
    const auto directory = session_->watchDirectoryURL();
    ASSERT_TRUE(directory.has_value());
    EXPECT_EQ(*directory, root() / "Library" / "WatchConnectivity" / "PAIRING-1");
    fs::create_directories(*directory);
    // A marker: if the directory were removed and made again, the path would exist but this file
    // would be missing.
    std::ofstream(*directory / "balances.plist") << "kept";

    // Out of reach: still paired, the directory stays.
    watch->setState({true, true, false, false, "PAIRING-1"});
    ASSERT_TRUE(eventually([&] { return !session_->isReachable(); }));
    EXPECT_TRUE(fs::exists(*directory / "balances.plist"));
    // Gone: still paired, unreachable.
    watch.reset();
    EXPECT_TRUE(eventually([&] { return delegate_->count("unreachable") >= 1; }));
    EXPECT_TRUE(session_->isPaired());
    EXPECT_TRUE(fs::exists(*directory));

    // Unpaired: the directory goes.
    auto again = wc::WatchEndpoint::connect(root(), inbox.handlers());
    // This report carries no pairing id, so the directory to remove has to come from the state the
    // session held before.
    again->setState({false, false, false, false, ""});
    ASSERT_TRUE(eventually([&] { return !session_->isPaired(); }));
    // Checked without waiting: the directory must already be gone when isPaired() turns false.
    EXPECT_FALSE(fs::exists(*directory));
    EXPECT_FALSE(session_->watchDirectoryURL().has_value());
}

TEST_F(WatchSessionTest, aPairingIdThatIsNoPlainNameGivesNoDirectory) {
    WatchInbox inbox;
    auto watch = wc::WatchEndpoint::connect(root(), inbox.handlers());
    // Ids that would climb out of the folder, add a level, name the folder itself, or run to 65
    // characters.
    for (const std::string& id : std::vector<std::string>{"../../Documents", "a/b", "", std::string(65, 'a')}) {
        watch->setState({true, true, true, false, id});
        ASSERT_TRUE(eventually([&] { return session_->isPaired(); }));
        EXPECT_FALSE(session_->watchDirectoryURL().has_value()) << id;
    }
    // Unpairing removes a directory, so the id matters here too:
    // "Library/WatchConnectivity/../../Documents" resolves to the data folder's own "Documents",
    // which must survive.
    watch->setState({false, false, false, false, "../../Documents"});
    ASSERT_TRUE(eventually([&] { return !session_->isPaired(); }));
    EXPECT_TRUE(fs::exists(root() / "Documents"));
}

TEST_F(WatchSessionTest, contextsAndMessagesKeepTheirValues) {
    WatchInbox inbox;
    // One text, one fraction and one integer, to show that each kind survives the trip.
    // 1700000000.25 has an exact binary form, so comparing for equality is sound.
    const fnd::Value::Dictionary context{{"currentLanguage", "de"}, {"changeTag", 1700000000.25},
                                         {"notificationDays", fnd::Value::integer(-1)}};
    // Published before the watch comes: it gets it when it does.
    EXPECT_FALSE(session_->updateApplicationContext(context).ok());
    auto watch = pairedWatch(inbox);
    // Publishing needs a paired watch with the application installed, which pairedWatch() has just
    // confirmed, so the same context is accepted now.
    ASSERT_TRUE(session_->updateApplicationContext(context).ok());
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(inbox.mutex);
        return !inbox.contexts.empty();
    }));
    {
        std::lock_guard lock(inbox.mutex);
        EXPECT_EQ(fnd::Value(inbox.contexts.back()), fnd::Value(context));
        // Checks the kind apart from the value: -1 must come back as an integer, not as a
        // floating-point number.
        EXPECT_TRUE(inbox.contexts.back().at("notificationDays").isInteger());
    }
    watch->updateApplicationContext({{"currentLanguage", "fr"}, {"when", fnd::Date(12)}});
    ASSERT_TRUE(eventually([&] { return delegate_->saw("context"); }));
    EXPECT_TRUE(delegate_->context().at("when").isDate());
    EXPECT_EQ(session_->receivedApplicationContext().at("currentLanguage"), fnd::Value("fr"));

    std::mutex mutex;
    std::optional<fnd::Value::Dictionary> reply;
    watch->sendMessage({{"request", "todayList"}}, true, [&](fnd::Result<fnd::Value::Dictionary> answer) {
        std::lock_guard lock(mutex);
        // A failure also fills the reply, so the wait below ends either way and the check on
        // "echo" reveals it.
        reply = answer.ok() ? *answer : fnd::Value::Dictionary{{"error", true}};
    });
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return reply.has_value();
    }));
    EXPECT_EQ(reply->at("echo"), fnd::Value("todayList"));
}

TEST_F(WatchSessionTest, anUnreachableWatchFailsMessagesAndQueuesUserInfos) {
    WatchInbox inbox;
    auto watch = wc::WatchEndpoint::connect(root(), inbox.handlers());
    // Installed but out of reach, and with the fourth flag, holding, set: the watch takes no
    // transfers yet.
    watch->setState({true, true, false, true, "P"});
    ASSERT_TRUE(eventually([&] { return session_->isWatchAppInstalled(); }));
    std::atomic<int64_t> code{0};
    session_->sendMessage({{"name", "x"}}, [](const fnd::Value::Dictionary&) {},
                          [&](const fnd::Error& error) { code = error.code; });
    EXPECT_TRUE(eventually([&] { return code.load() == wc::kErrorNotReachable; }));

    // User infos travel whether or not the watch is reachable, once it takes them.
    session_->transferUserInfo({{"name", "balances.plist"}});
    // Queued between two others, so cancelling it also shows that its neighbours keep their order.
    auto cancelled = session_->transferUserInfo({{"name", "old.plist"}});
    session_->transferUserInfo({{"name", "categories.plist"}});
    // That nothing arrives cannot be polled for, so the session gets 100 ms in which a wrongly
    // sent user info would show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(inbox.userInfoCount(), 0u);
    EXPECT_EQ(session_->outstandingUserInfoTransfers().size(), 3u);
    cancelled->cancel();
    EXPECT_FALSE(cancelled->isTransferring());
    // Only holding changes; the watch remains unreachable. That alone must release the two user
    // infos left.
    watch->setState({true, true, false, false, "P"});
    ASSERT_TRUE(eventually([&] { return inbox.userInfoCount() == 2; }));
    {
        std::lock_guard lock(inbox.mutex);
        EXPECT_EQ(inbox.userInfos, (std::vector<std::string>{"balances.plist", "categories.plist"}));
    }
    // Arrival at the watch is not the end: a transfer stays outstanding until it is acknowledged,
    // hence the separate wait.
    EXPECT_TRUE(eventually([&] { return session_->outstandingUserInfoTransfers().empty(); }));
    EXPECT_TRUE(eventually([&] { return delegate_->saw("finished categories.plist"); }));
    EXPECT_FALSE(delegate_->saw("finished old.plist"));
}

TEST_F(WatchSessionTest, aWatchThatGoesMidTransferGetsItAgainWhenBack) {
    WatchInbox inbox;
    auto handlers = inbox.handlers();
    std::atomic<bool> drop{true};
    // The handler must close the endpoint that is only created from these handlers, so the pointer
    // is filled in after connecting. Nothing is queued until later, so it is set before the first
    // user info can arrive.
    wc::WatchEndpoint* raw = nullptr;
    handlers.userInfo = [&](const fnd::Value::Dictionary& info, bool) {
        if (drop.load()) {
            // Gone before acknowledging.
            raw->close();
            return;
        }
        std::lock_guard lock(inbox.mutex);
        inbox.userInfos.push_back(info.at("name").stringOr(""));
    };
    auto watch = wc::WatchEndpoint::connect(root(), handlers);
    raw = watch.get();
    watch->setState({true, true, true, false, "P"});
    ASSERT_TRUE(eventually([&] { return session_->isReachable(); }));
    session_->transferUserInfo({{"name", "paidTransactions.plist"}});
    ASSERT_TRUE(eventually([&] { return !session_->isReachable(); }));
    // The user info was sent but not acknowledged, so it still counts as outstanding and can go
    // out again.
    EXPECT_EQ(session_->outstandingUserInfoTransfers().size(), 1u);
    EXPECT_FALSE(delegate_->saw("finished paidTransactions.plist"));

    // Cleared before the new connection, so the handler records the repeated user info and no
    // longer touches the raw pointer.
    drop = false;
    // The new endpoint connects before the assignment destroys the old one. The old one has closed
    // itself and the session has noticed, so the place is free.
    watch = wc::WatchEndpoint::connect(root(), handlers);
    raw = watch.get();
    watch->setState({true, true, true, false, "P"});
    ASSERT_TRUE(eventually([&] { return inbox.userInfoCount() == 1; }));
    EXPECT_TRUE(eventually([&] { return delegate_->saw("finished paidTransactions.plist"); }));
}

TEST_F(WatchSessionTest, aFrameCutShortOrBrokenDropsTheWatchEndAndTheSessionGoesOn) {
    // A valid user info frame to cut from. Its request "never" would be recorded as "userInfo
    // never" if a partial frame were delivered.
    const fnd::Data whole = *wc::encodeFrame({"userInfo", 9, fnd::Value::dictionary({{"userInfo", fnd::Value::dictionary({{"request", "never"}})}})});
    struct Case {
        const char* what;
        fnd::Data bytes;
        bool closeAfter;
    };
    // Read with the highest byte first, these are 2147483647. Nothing is sent after them.
    const uint8_t oversize[] = {0x7f, 0xff, 0xff, 0xff};
    const std::vector<Case> cases = {
        {"cut short, then the peer goes", fnd::Data(whole.bytes(), whole.length() / 2), true},
        {"cut short, the peer stays", fnd::Data(whole.bytes(), whole.length() - 3), false},
        {"a length above the limit", fnd::Data(oversize, sizeof oversize), false},
    };
    for (const auto& test : cases) {
        WatchInbox inbox;
        auto watch = pairedWatch(inbox);
        watch->sendRaw(test.bytes);
        if (test.closeAfter) watch->close();
        // The stall limit of a frame is a few seconds.
        EXPECT_TRUE(eventually([&] { return !session_->isReachable(); }, wc::Link::kStallSeconds + 3)) << test.what;
        EXPECT_FALSE(delegate_->saw("userInfo never")) << test.what;
        // The broken watch end is destroyed before the next connects, as the session serves one at
        // a time.
        watch.reset();
        // A new watch end is taken at once.
        auto next = pairedWatch(inbox);
        ASSERT_TRUE(next) << test.what;
        next->transferUserInfo({{"request", "after"}}, nullptr);
        EXPECT_TRUE(eventually([&] { return delegate_->saw("userInfo after"); })) << test.what;
    }
}

TEST_F(WatchSessionTest, aFileFromTheWatchLiesInTheInboxOnlyDuringItsCallback) {
    WatchInbox inbox;
    auto watch = pairedWatch(inbox);
    std::atomic<bool> acknowledged{false};
    // The delegate joins the metadata's name and the bytes it read, giving "file transactions
    // bson", so one event proves that both arrived.
    watch->transferFile(fnd::Data::fromString("bson"), {{"name", "transactions"}},
                        [&](fnd::Result<fnd::Value::Dictionary> done) { acknowledged = done.ok(); });
    ASSERT_TRUE(eventually([&] { return delegate_->saw("file transactions bson"); }));
    EXPECT_TRUE(eventually([&] { return acknowledged.load(); }));
    // The path was noted during the callback. By the time the watch has its acknowledgement, the
    // file there must be gone.
    EXPECT_FALSE(fs::exists(delegate_->receivedFile()));
}

}  // namespace
