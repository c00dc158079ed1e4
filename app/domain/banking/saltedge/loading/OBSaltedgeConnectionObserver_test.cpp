// The connection observer over scripted provider answers, on the virtual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <thread>
#include <mutex>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/providers/testing/RecordingBankProvider.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeConnection.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeConnectionObserver.h"
#include "app/domain/banking/saltedge/loading/testing/RelayBankProvider.h"
#include "app/domain/banking/saltedge/loading/testing/SaltedgeRelay.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "platform/foundation/Clock.h"

namespace orv {
namespace {

// Polls in real time until the condition holds or the seconds have passed.
bool waitFor(const std::function<bool()>& condition, double seconds) {
    // Measured on the steady clock and not on fnd::Clock, because the tests install a manual clock
    // there that would leave this loop without an end.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last look, so a condition that came true during the final sleep still counts. With a
    // condition that is never true, the function serves as a plain pause.
    return condition();
}

// A connection as the relay's "Connection/Show" gives it, at the stage named (none: without a
// last stage), partial or not (none: without the key).
std::shared_ptr<OVAPIOnlineBankingConnection> connectionAt(const std::optional<std::string>& stage,
                                                           std::optional<bool> partial = false) {
    // The attempt's JSON is put together in pieces and stays open until the closing brace is added
    // below, so that optional keys can be left out entirely instead of being null.
    std::string attempt = R"({"id": "77", "automatic_fetch": true, "daily_refresh": false, "finished": false,)";
    // Three cases come from the optional: true, false, and no key at all, which the observer has
    // to treat as a complete fetch.
    if (partial) attempt += std::string(R"( "partial": )") + (*partial ? "true," : "false,");
    attempt += R"( "fail_message": null, "success_at": null, "fail_at": null, "updated_at": "2020-05-20T10:26:00Z")";
    if (stage) {
        attempt += R"(, "last_stage": {"id": "9", "name": ")" + *stage +
                   R"(", "interactive_fields_names": null, "interactive_html": null,
                      "created_at": "2020-05-20T10:26:00Z", "updated_at": "2020-05-20T10:26:00Z"})";
    }
    attempt += "}";
    const std::string text = R"({"id": "1042", "secret": null, "customer_id": "1001", "provider_id": "101",
      "provider_code": "fakebank_three_xf", "provider_name": "Fake Three Accounts Bank",
      "country_code": "XF", "status": "active", "daily_refresh": false, "store_credentials": true,
      "show_consent_confirmation": false, "consent_types": ["account_details"],
      "created_at": "2020-05-20T10:25:02Z", "updated_at": "2020-05-20T10:26:00Z",
      "last_success_at": null, "next_refresh_possible_at": "2020-05-20T11:26:00Z", "last_attempt": )" +
                             attempt + "}";
    const auto json = OVJSON::jsonWithJSONString(text);
    // Only an expectation, because gtest's fatal assertions cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(json.ok()) << text;
    auto connection = std::make_shared<OVAPIOnlineBankingConnection>();
    connection->identifier = "1042";
    // The record is built from JSON by its own initializer, so the stage and the partial flag
    // reach the observer through the real mapping.
    connection->saltedgeConnection = OVSaltedgeConnection::initWithDictionary(json.value()->jsonObject());
    EXPECT_TRUE(connection->saltedgeConnection) << text;
    return connection;
}

// Answers each fetch with the next scripted connection (the last one again when the script
// has run out), at once or only when told.
class ScriptedFetchProvider : public testing::RecordingBankProvider {
public:
    void fetchConnection(const std::optional<std::string>& connectionId,
                         const std::shared_ptr<OBConnectionDelegate>& delegate, int64_t attempt) override {
        RecordingBankProvider::fetchConnection(connectionId, delegate, attempt);
        // Held during the answer as well, which works because the observer never fetches again
        // from within an answer but schedules the next fetch on a queue. A direct call back into
        // this method would deadlock.
        std::lock_guard lock(mutex);
        ++fetches;
        pending = delegate;
        if (!holdAnswers) answerLocked();
        // Raised only after the answer has returned, when the observer has already scheduled its
        // next step. Were it raised earlier, a test could move the clock before that step was
        // registered, and the step would then come due five seconds late.
        ++answered;
    }
    void answer() {
        std::lock_guard lock(mutex);
        answerLocked();
    }
    int fetchCount() {
        std::lock_guard lock(mutex);
        return fetches;
    }

    // Fetches whose answer has been given (and whose next step is scheduled).
    std::atomic<int> answered{0};
    // Needs at least one entry unless a failure is set, because the answer takes the front without
    // checking for an empty script.
    std::deque<std::shared_ptr<OVAPIOnlineBankingConnection>> script;
    std::optional<fnd::Error> failure;
    bool holdAnswers = false;

private:
    void answerLocked() {
        const auto delegate = pending.lock();
        if (!delegate) return;
        // Cleared before the answer is given, so that one fetch gets at most one answer even if
        // answer() is called again.
        pending.reset();
        // A failure takes precedence over the script, which may then stay empty.
        if (failure) {
            delegate->failedCreateConnectionWithError(*failure);
            return;
        }
        auto next = script.front();
        // The last entry is never removed, so a script with a single connection describes one that
        // is stuck at its stage for as long as the test goes on.
        if (script.size() > 1) script.pop_front();
        delegate->successCreateConnectionWithConnection(next);
    }

    std::mutex mutex;
    int fetches = 0;
    std::weak_ptr<OBConnectionDelegate> pending;
};

// Records what the observer reports as plain texts that can be compared. The mutex is needed
// because reports may arrive on a queue's thread while the test thread polls the lists.
class RecordingObserverDelegate : public OBSaltedgeConnectionObserverDelegate {
public:
    void connectionStageChanged(OBSaltedgeConnectionObserver&, const std::shared_ptr<OVAPIOnlineBankingConnection>&,
                                ConnectionStage stage) override {
        std::lock_guard lock(mutex);
        stages.push_back(rawValue(stage));
    }
    void connectionFinished(OBSaltedgeConnectionObserver&, const std::shared_ptr<OVAPIOnlineBankingConnection>&) override {
        std::lock_guard lock(mutex);
        endings.push_back("finished");
    }
    void connectionError(OBSaltedgeConnectionObserver&, const std::string& connectionId,
                         const fnd::Error& error) override {
        std::lock_guard lock(mutex);
        const auto known = OBPartnersProviderError::fromError(error);
        // A known error gives the id, its code and any message, as in "1042 error 17"; an error of
        // another kind shows its domain in place of the code.
        endings.push_back(connectionId + " error " + (known ? std::to_string(known->code()) : error.domain) +
                          (known && known->message() ? " " + *known->message() : ""));
    }
    std::vector<std::string> stagesSeen() {
        // Returns a copy made under the lock, so the caller can compare it while further reports
        // come in.
        std::lock_guard lock(mutex);
        return stages;
    }
    std::vector<std::string> endingsSeen() {
        std::lock_guard lock(mutex);
        return endings;
    }

private:
    std::mutex mutex;
    std::vector<std::string> stages;
    std::vector<std::string> endings;
};

class ConnectionObserverTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<fnd::ManualClock>();
        // Installed before the first fetch, which takes the observation's start time from this
        // clock; the delayed steps then come due only when a test advances it.
        fnd::Clock::install(clock_);
        provider_ = std::make_shared<ScriptedFetchProvider>();
        delegate_ = std::make_shared<RecordingObserverDelegate>();
        observer_ = std::make_shared<OBSaltedgeConnectionObserver>("1042", provider_, delegate_);
    }
    void TearDown() override {
        // The observer goes first, so a step that is still pending finds its weak reference empty
        // and does nothing once the manual clock is removed.
        observer_.reset();
        fnd::Clock::install(nullptr);
    }

    // Moves the clock in five-second steps, waiting after each for the fetch it brings.
    void advanceSteps(int steps) {
        // Stops as soon as an ending is recorded, so the number of steps is an upper bound and
        // callers can pass more than they need.
        for (int i = 0; i < steps && delegate_->endingsSeen().empty(); ++i) {
            // Read before the clock moves; a quick fetch could otherwise be counted already, and
            // the wait below would miss it.
            const int before = provider_->answered.load();
            clock_->advance(OBSaltedgeConnectionObserver::kFetchInterval);
            // An ending also releases the wait, because a step that meets a stop or the limit ends
            // without fetching.
            waitFor([&] { return provider_->answered.load() > before || !delegate_->endingsSeen().empty(); }, 10);
        }
    }

    std::shared_ptr<fnd::ManualClock> clock_;
    std::shared_ptr<ScriptedFetchProvider> provider_;
    std::shared_ptr<RecordingObserverDelegate> delegate_;
    std::shared_ptr<OBSaltedgeConnectionObserver> observer_;
};

// Each row gives the provider's answers in order and expects the exact stages, the single ending
// and the number of fetches. The first fetch needs no step, so four answers take three steps.
TEST_F(ConnectionObserverTest, ScriptsEndOnceWithTheirOutcome) {
    const std::string stageError = "1042 error 0 Can't get connection stage!";
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<OVAPIOnlineBankingConnection>> script;
        int steps;
        std::vector<std::string> stages;
        std::vector<std::string> endings;
        int fetches;
    };
    // In the third row fetch_accounts is answered twice but listed once. The partial row still
    // lists finish as a stage although it ends in an error, and the unknown name leaves only the
    // stage before it.
    const std::vector<Case> cases = {
        {"finish at once", {connectionAt("finish")}, 3, {"finish"}, {"finished"}, 1},
        {"finish without partial key", {connectionAt("finish", std::nullopt)}, 3, {"finish"}, {"finished"}, 1},
        {"stages then finish",
         {connectionAt("start"), connectionAt("fetch_accounts"), connectionAt("fetch_accounts"), connectionAt("finish")},
         5, {"start", "fetch_accounts", "finish"}, {"finished"}, 4},
        {"partial", {connectionAt("fetch_recent"), connectionAt("finish", true)}, 3, {"fetch_recent", "finish"},
         {"1042 error 17"}, 2},
        {"interactive", {connectionAt("interactive")}, 3, {"interactive"}, {"1042 error 16"}, 1},
        {"unknown name", {connectionAt("start"), connectionAt("fetch_everything")}, 3, {"start"}, {stageError}, 2},
        {"no stage", {connectionAt(std::nullopt)}, 3, {}, {stageError}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand so that each row gets a new clock, provider, delegate and observer; an
        // observer that has ended could not be used again. The matching TearDown closes the row.
        SetUp();
        provider_->script.assign(c.script.begin(), c.script.end());
        observer_->fetchConnection();
        advanceSteps(c.steps);
        // Moves well past the next interval and then pauses in real time, so that a stray fetch or
        // a second ending has the chance to appear before the counts are compared.
        clock_->advance(60);
        waitFor([] { return false; }, 0.2);
        EXPECT_EQ(delegate_->stagesSeen(), c.stages);
        EXPECT_EQ(delegate_->endingsSeen(), c.endings);
        EXPECT_EQ(provider_->fetchCount(), c.fetches);
        TearDown();
    }
}

// The single scripted connection repeats for ever, so only the limit can end this observation.
TEST_F(ConnectionObserverTest, AConnectionStuckAtFetchAccountsIsFetchedEveryFiveSecondsUntilThirtyMinutes) {
    provider_->script = {connectionAt("fetch_accounts")};
    observer_->fetchConnection();
    advanceSteps(10);
    // One fetch at the start and one for each of the ten steps; the stage is reported for the
    // first of them alone.
    EXPECT_EQ(provider_->fetchCount(), 11);
    EXPECT_EQ(delegate_->stagesSeen(), std::vector<std::string>{"fetch_accounts"});
    EXPECT_TRUE(delegate_->endingsSeen().empty());

    // Fifty seconds have passed, so 350 more steps reach 1800 seconds and the 400 leave some room.
    // The step at 1800 ends the observation instead of fetching, which is why one is subtracted
    // from the expected count below.
    advanceSteps(400);
    EXPECT_EQ(delegate_->endingsSeen(), std::vector<std::string>{"1042 error 8"});
    // One fetch at the start and one each five seconds until the half hour has passed.
    EXPECT_EQ(provider_->fetchCount(), 1 + 30 * 60 / 5 - 1);
    const int fetched = provider_->fetchCount();
    clock_->advance(60);
    waitFor([] { return false; }, 0.2);
    EXPECT_EQ(provider_->fetchCount(), fetched) << "nothing is scheduled after the ending";
}

// Covers the two moments at which a stop can arrive: between two fetches, and while a fetch waits
// for its answer.
TEST_F(ConnectionObserverTest, StopTakesEffectAtTheNextStepOrAnswer) {
    // While a step is pending: the step ends it without another fetch.
    provider_->script = {connectionAt("fetch_accounts")};
    observer_->fetchConnection();
    observer_->stop();
    // The first answer has already scheduled a step, and moving the clock five seconds makes it
    // due; it sees the flag and ends without a second fetch.
    advanceSteps(1);
    EXPECT_EQ(delegate_->endingsSeen(), std::vector<std::string>{"1042 error 14"});
    EXPECT_EQ(provider_->fetchCount(), 1);

    // While a fetch is on its way: its answer is turned into the cancellation.
    SetUp();
    provider_->script = {connectionAt("finish")};
    // Has to be set before the fetch, since the provider otherwise answers within the call and the
    // stop would come after the ending.
    provider_->holdAnswers = true;
    observer_->fetchConnection();
    observer_->stop();
    EXPECT_TRUE(delegate_->endingsSeen().empty()) << "nothing is reported at the stop itself";
    provider_->answer();
    EXPECT_EQ(delegate_->endingsSeen(), std::vector<std::string>{"1042 error 14"});
    // The held answer was at finish, yet no stage is recorded, because the stop is checked before
    // the stage is read.
    EXPECT_TRUE(delegate_->stagesSeen().empty());
}

TEST_F(ConnectionObserverTest, AProviderFailureEndsWithItsErrorAndClearsTheProvidersDelegate) {
    auto other = std::make_shared<testing::RecordingConnectionDelegate>();
    // A delegate is set first so that the last expectation proves something: without one, the
    // provider's delegate would be empty whether or not the observer cleared it.
    provider_->setConnectionDelegate(other);
    provider_->failure = OBPartnersProviderError(OBPartnersProviderError::Case::connectionNotFound).error();
    // The provider answers inside this call, so the ending can be checked without waiting or
    // moving the clock.
    observer_->fetchConnection();
    EXPECT_EQ(delegate_->endingsSeen(), std::vector<std::string>{"1042 error 6"});
    EXPECT_FALSE(provider_->connectionDelegate());
}

class ConnectionObserverOnRelayTest : public testing::RelayTest {
protected:
    // The clock and both factories are installed through static functions and outlive the test, so
    // they are reset here to keep them from reaching the tests that follow.
    void TearDown() override {
        fnd::Clock::install(nullptr);
        banking::OBBank::setSaltedgeRecordFactory(nullptr);
        OVAPIOnlineBankingConnection::setSaltedgeConnectionFactory(nullptr);
        RelayTest::TearDown();
    }
};

// Runs the observer against the relay instead of a script, so the stages come from real replies
// and only the waiting between fetches is virtual.
TEST_P(ConnectionObserverOnRelayTest, ANewConnectionIsFollowedStageByStageUntilItFinishes) {
    testing::useCloudServicesOf(*server_);
    OBSaltedgeModels::registerRecordFactories();
    const auto user = testing::cloudTestUser(*server_, "salt2-observer");
    const std::string connectionId = testing::connectThroughPage(
        *server_, *user.client, std::make_shared<testing::NewConnectionSession>("fakebank_three_xf"));
    ASSERT_FALSE(connectionId.empty());
    // The virtual clock starts at the real time: the relay's calls are signed with it.
    auto clock = std::make_shared<fnd::ManualClock>(fnd::Date::now());
    fnd::Clock::install(clock);
    auto provider = std::make_shared<testing::RelayBankProvider>(user.client, connectionId);
    auto delegate = std::make_shared<RecordingObserverDelegate>();
    auto observer = std::make_shared<OBSaltedgeConnectionObserver>(connectionId, provider, delegate);
    observer->fetchConnection();
    // Each fetch moves the relay's attempt one stage; a step comes 5 s after each answer.
    for (int step = 0; step < 20 && delegate->endingsSeen().empty(); ++step) {
        const size_t seen = delegate->stagesSeen().size();
        waitFor([&] { return delegate->stagesSeen().size() > seen || !delegate->endingsSeen().empty(); }, 10);
        // The stage is reported before the observer schedules its next step, so this short pause
        // gives it time to do so before the clock moves on.
        waitFor([] { return false; }, 0.05);
        clock->advance(OBSaltedgeConnectionObserver::kFetchInterval);
    }
    // The last advance may have started a fetch that is still under way when the loop ends, so its
    // ending is awaited here.
    waitFor([&] { return !delegate->endingsSeen().empty(); }, 10);
    EXPECT_EQ(delegate->endingsSeen(), std::vector<std::string>{"finished"});
    // The relay's script, from the stage the first fetch found, each stage once.
    const std::vector<std::string> script{"start", "connect", "fetch_holder_info", "fetch_accounts", "fetch_recent",
                                          "finish"};
    const auto seen = delegate->stagesSeen();
    ASSERT_FALSE(seen.empty());
    const auto from = std::find(script.begin(), script.end(), seen.front());
    ASSERT_NE(from, script.end());
    // The first fetch may find the attempt at start or already at connect, so an index of 0 or 1
    // is accepted; from there on, every stage must follow in order.
    EXPECT_LE(from - script.begin(), 1);
    EXPECT_EQ(seen, std::vector<std::string>(from, script.end()));
}

// Runs the relay test once for each of the two database stores.
INSTANTIATE_TEST_SUITE_P(Stores, ConnectionObserverOnRelayTest, ::testing::Values("sqlite", "postgresql"));

// The observer ends with an error on any name that gives no stage, so a name that failed to read
// back would break off a working connection.
TEST(ConnectionStageTest, RawValuesReadBackAndOtherTextsAreNoStage) {
    for (const char* name : {"start", "connect", "interactive", "fetch_holder_info", "fetch_accounts",
                             "fetch_recent", "fetch_full", "disconnect", "finish"}) {
        const auto stage = connectionStageWithRawValue(name);
        ASSERT_TRUE(stage) << name;
        EXPECT_EQ(rawValue(*stage), name);
    }
    // Matching is exact: a capital letter, a trailing space or just the beginning of a name gives
    // no stage.
    for (const char* other : {"", "Finish", "finish ", "fetch"}) {
        EXPECT_FALSE(connectionStageWithRawValue(other)) << other;
    }
}

}  // namespace
}  // namespace orv
