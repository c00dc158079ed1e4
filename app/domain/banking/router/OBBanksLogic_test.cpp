/*
 * Checks the provider-side behaviour of the bank logic with scripted providers: a load reports
 * once on the main queue, a later call replaces a waiting completion, and a new search silences
 * the earlier one. Banks carry codes that tell which provider and which path produced them, so one
 * joined string proves both content and order. Gates hold a search inside a provider while the
 * test asks for the next one. Searches report on background threads, so their results sit behind a
 * mutex and are read after the queues have settled.
 */
#include "app/domain/banking/router/OBBanksLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/banking/router/testing/RouterTestSupport.h"
#include "app/domain/banking/router/testing/ScriptedBankProvider.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/Gate.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using testing::ScriptedBankProvider;
using testing::testBankOf;

// Three providers in a fixed order, which the index-based tables of the load test rely on. Each
// code is built from the source number: the provider of source 1 loads "b1" and finds "s1", so a
// result shows its origin.
struct BanksScene {
    BanksScene() {
        for (const OBBankSource source :
             {OBBankHelper::kSaltedgePartners, OBBankHelper::kSaltedge, OBBankHelper::kPlaid}) {
            auto provider = std::make_shared<ScriptedBankProvider>(source);
            provider->answerThread = ScriptedBankProvider::AnswerThread::own;
            provider->banksAnswer =
                OBBanksLogic::BankList{testBankOf("b" + std::to_string(source), source)};
            provider->searchAnswer = {testBankOf("s" + std::to_string(source), source)};
            providers.push_back(provider);
        }
        // The logic shares the very objects kept in providers, so a test can still change the
        // script of a provider after this point and read its call counts.
        logic = std::make_shared<OBBanksLogic>(
            std::vector<OBBanksLogic::ProviderPtr>(providers.begin(), providers.end()));
    }
    std::vector<std::shared_ptr<ScriptedBankProvider>> providers;
    std::shared_ptr<OBBanksLogic> logic;
};

// Takes the list by value because it sorts it. Providers load in parallel and may answer in any
// order; sorting makes the joined string comparable, for example "b1;b2;b3;".
std::string sortedCodes(OBBanksLogic::BankList banks) {
    std::sort(banks.begin(), banks.end(),
              [](const auto& a, const auto& b) { return a->bankCode() < b->bankCode(); });
    std::string all;
    for (const auto& bank : banks) {
        all += bank->bankCode() + ";";
    }
    return all;
}

TEST(BanksLogicTest, LoadsReportOnceOnTheMainQueueWithWhatTheProvidersAnswered) {
    const fnd::Error down("BankListError", 1);
    // The needs and fail flags follow the order of scene.providers. In the two-fail row providers
    // 0 and 2 fail, so the one list left is that of provider 1, whose source number is 1: "b1;".
    const struct {
        const char* name;
        std::vector<bool> needs;
        std::vector<bool> fail;
        std::string banks;
        bool error;
    } rows[] = {
        {"no provider needs a load", {false, false, false}, {false, false, false}, "", false},
        {"all three load", {true, true, true}, {false, false, false}, "b1;b2;b3;", false},
        {"two fail, the third's banks come with one error",
         {true, true, true},
         {true, false, true},
         "b1;",
         true},
        {"only the due lists load", {false, true, false}, {false, false, false}, "b1;", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BanksScene scene;
        for (size_t i = 0; i < 3; ++i) {
            scene.providers[i]->needsLoad = row.needs[i];
            if (row.fail[i]) {
                scene.providers[i]->errorAnswer = down;
            }
        }
        testing::LogCapture log;
        int calls = 0;
        std::string banks;
        bool error = false;
        bool onMain = false;
        // The completion captures locals of this row by reference, so the row must not end before
        // the load has reported; the run loop and the settling below see to that.
        scene.logic->loadBanks([&](const auto& list, const std::optional<fnd::Error>& failure) {
            ++calls;
            // A missing list becomes "(none)", which differs from the "" of an empty one. The
            // first row thus demands a list that is present but has no banks.
            banks = list ? sortedCodes(*list) : "(none)";
            error = failure.has_value();
            onMain = fnd::isMainThread();
        });
        // The completion is delivered on the main queue, so the main thread has to run its loop
        // here; blocking it would keep the report from ever arriving.
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return calls > 0; }));
        // A second report would come after the first one ended the wait above, so the queues are
        // drained before the count is compared with 1.
        EXPECT_TRUE(fnd::testing::settleQueues());
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(onMain);
        EXPECT_EQ(banks, row.banks);
        EXPECT_EQ(error, row.error);
        size_t errorLines = 0;
        // Counts the log lines about failure: a load writes one such line even when two providers
        // failed, and none when all went well.
        for (const auto& line : log.messages()) {
            errorLines += line.find("Banks loaded with error: ") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(errorLines, row.error ? 1u : 0u);
    }
}

TEST(BanksLogicTest, ALaterLoadReplacesTheWaitingCompletion) {
    BanksScene scene;
    scene.providers[1]->needsLoad = true;
    // The delay keeps the first load unanswered while the second call is made; without it the
    // first completion could be served before it is replaced.
    scene.providers[1]->answerDelay = 0.2;
    int first = 0, second = 0;
    scene.logic->loadBanks([&](const auto&, const auto&) { ++first; });
    scene.logic->loadBanks([&](const auto&, const auto&) { ++second; });
    // Waits for the second completion alone. Had the first one been kept as well, it would show in
    // its counter after the queues settle.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return second > 0; }));
    EXPECT_TRUE(fnd::testing::settleQueues());
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(scene.providers[1]->count("loadBanks"), 1u) << "one load served both";
}

TEST(BanksLogicTest, ASearchAsksTheProvidersOfItsSourcesAndReportsOnce) {
    const struct {
        std::vector<OBBankSource> sources;
        // Source 0 belongs to no provider of the scene, so that row and the empty one both expect
        // silence. "(never)" is also the initial value of the result, which stays as it is when no
        // completion runs.
        std::string banks;
    } rows[] = {{{3}, "s3;"}, {{1, 2, 3}, "s1;s2;s3;"}, {{}, "(never)"}, {{0}, "(never)"}};
    for (const auto& row : rows) {
        BanksScene scene;
        std::mutex mutex;
        int calls = 0;
        std::string banks = "(never)";
        scene.logic->searchBanks("Ban", row.sources, [&](const auto& list, const auto& error) {
            std::lock_guard<std::mutex> lock(mutex);
            ++calls;
            banks = sortedCodes(list);
            EXPECT_FALSE(error);
        });
        // A search that must stay silent offers no event to wait for, so settling the queues is
        // what makes the absence of a call provable.
        EXPECT_TRUE(fnd::testing::settleQueues());
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(banks, row.banks);
        EXPECT_EQ(calls, row.banks == "(never)" ? 0 : 1);
        // Adds up the calls over all three providers: 1 for {3}, 3 for {1, 2, 3}. The {0} row
        // needs the special case, as it names one source but reaches no provider.
        EXPECT_EQ(scene.providers[0]->count("searchBanks Ban") +
                      scene.providers[1]->count("searchBanks Ban") +
                      scene.providers[2]->count("searchBanks Ban"),
                  row.banks == "(never)" ? 0u : row.sources.size());
    }
}

// A search superseded while its provider still answers never reports; the new one does.
TEST(BanksLogicTest, ANewSearchSilencesThePreviousOne) {
    BanksScene scene;
    // The provider opens entered once the first search is inside it, and the test opens release to
    // let it go on. Both gates are used by pointer from the search thread, so they have to outlive
    // the searches.
    fnd::testing::Gate entered, release;
    struct Blocking : ScriptedBankProvider {
        using ScriptedBankProvider::ScriptedBankProvider;
        void searchBanksWithName(const std::string& name, SearchCompletion completion) override {
            if (name == "first") {
                entered->open();
                release->wait();
            }
            ScriptedBankProvider::searchBanksWithName(name, std::move(completion));
        }
        fnd::testing::Gate* entered = nullptr;
        fnd::testing::Gate* release = nullptr;
    };
    auto blocking = std::make_shared<Blocking>(OBBankHelper::kSaltedge);
    blocking->searchAnswer = {testBankOf("found", OBBankHelper::kSaltedge)};
    blocking->entered = &entered;
    blocking->release = &release;
    OBBanksLogic logic({blocking});
    std::mutex mutex;
    std::vector<std::string> reports;
    logic.searchBanks("first", {OBBankHelper::kSaltedge}, [&](const auto&, const auto&) {
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back("first");
    });
    // Makes sure the first search has already started; otherwise the second one could cancel it in
    // the queue, which is a different case from the one tested.
    ASSERT_TRUE(entered.wait());
    logic.searchBanks("second", {OBBankHelper::kSaltedge}, [&](const auto& banks, const auto&) {
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back("second " + sortedCodes(banks));
    });
    // Released after the second search was asked, so the provider's answer to the first comes when
    // that search is already superseded.
    release.open();
    EXPECT_TRUE(fnd::testing::settleQueues());
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(reports, (std::vector<std::string>{"second found;"}));
}

// A search asks its providers one after another in provider order, and its banks come in that
// order; a later search stops a running one before its next provider, which never hears of it.
TEST(BanksLogicTest, ALaterSearchStopsTheRunningOneBeforeItsNextProvider) {
    fnd::testing::Gate entered, release;
    struct Blocking : ScriptedBankProvider {
        using ScriptedBankProvider::ScriptedBankProvider;
        void searchBanksWithName(const std::string& name, SearchCompletion completion) override {
            if (name == "first") {
                entered->open();
                release->wait();
            }
            ScriptedBankProvider::searchBanksWithName(name, std::move(completion));
        }
        fnd::testing::Gate* entered = nullptr;
        fnd::testing::Gate* release = nullptr;
    };
    auto blocking = std::make_shared<Blocking>(OBBankHelper::kSaltedge);
    // The code sorts after those of the next provider, so provider order (z-first, a-next, b-next)
    // cannot be mistaken for alphabetical order.
    blocking->searchAnswer = {testBankOf("z-first", OBBankHelper::kSaltedge)};
    blocking->entered = &entered;
    blocking->release = &release;
    auto next = std::make_shared<ScriptedBankProvider>(OBBankHelper::kPlaid);
    next->searchAnswer = {testBankOf("a-next", OBBankHelper::kPlaid),
                          testBankOf("b-next", OBBankHelper::kPlaid)};
    OBBanksLogic logic({blocking, next});
    std::mutex mutex;
    std::vector<std::string> reports;
    const auto report = [&](const std::string& name) {
        // The name is copied because the returned completion outlives the argument; the mutex and
        // the reports belong to the test and are taken by reference.
        return [&, name](OBFoundBanks found, const std::optional<fnd::Error>&) {
            std::string codes;
            for (size_t i = 0; i < found.size(); ++i)
                codes += found.get(i)->bankCode() + ";";
            std::lock_guard<std::mutex> lock(mutex);
            reports.push_back(name + " " + codes);
        };
    };
    // Plaid is named first here while the logic holds the Saltedge provider first; the expected
    // result shows that the order of the sources has no effect.
    const std::vector<OBBankSource> both{OBBankHelper::kPlaid, OBBankHelper::kSaltedge};
    logic.findBanks("first", both, report("first"));
    ASSERT_TRUE(entered.wait());
    logic.findBanks("second", both, report("second"));
    release.open();
    EXPECT_TRUE(fnd::testing::settleQueues());
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(reports, (std::vector<std::string>{"second z-first;a-next;b-next;"}));
    EXPECT_EQ(next->count("searchBanks first"), 0u);
    EXPECT_EQ(next->count("searchBanks second"), 1u);
}

// Providers that find in place answer on the caller's thread before the call returns, in
// provider order; the search waiting in the queue is silenced and asks no further provider. One
// provider that cannot (or no provider of the sources) leaves the way to the queue, and nothing
// is silenced.
TEST(BanksLogicTest, ASearchInPlaceAnswersAtOnceAndSilencesTheWaitingOne) {
    fnd::testing::Gate entered, release;
    struct Switchable : ScriptedBankProvider {
        using ScriptedBankProvider::ScriptedBankProvider;
        bool findsBanksInPlace() override { return inPlace; }
        void searchBanksWithName(const std::string& name, SearchCompletion completion) override {
            // Blocks for the first search only where gates were set; the second provider has none
            // and would answer it straight away.
            if (name == "first" && entered) {
                entered->open();
                release->wait();
            }
            ScriptedBankProvider::searchBanksWithName(name, std::move(completion));
        }
        // Atomic because the test switches it while the search thread is still inside the
        // provider.
        std::atomic<bool> inPlace{false};
        fnd::testing::Gate* entered = nullptr;
        fnd::testing::Gate* release = nullptr;
    };
    auto blocking = std::make_shared<Switchable>(OBBankHelper::kSaltedge);
    blocking->searchAnswer = {testBankOf("z-first", OBBankHelper::kSaltedge)};
    blocking->entered = &entered;
    blocking->release = &release;
    auto next = std::make_shared<Switchable>(OBBankHelper::kPlaid);
    next->searchAnswer = {testBankOf("a-next", OBBankHelper::kPlaid),
                          testBankOf("b-next", OBBankHelper::kPlaid)};
    next->inPlace = true;
    OBBanksLogic logic({blocking, next});
    const std::vector<OBBankSource> both{OBBankHelper::kPlaid, OBBankHelper::kSaltedge};
    const auto codes = [](const OBFoundBanks& found) {
        std::string all;
        for (size_t i = 0; i < found.size(); ++i)
            all += found.get(i)->bankCode() + ";";
        return all;
    };

    std::mutex mutex;
    std::vector<std::string> reports;
    logic.findBanks("first", both, [&](OBFoundBanks found, const std::optional<fnd::Error>&) {
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back("first " + codes(found));
    });
    ASSERT_TRUE(entered.wait());
    // One of the two cannot yet, or the sources name no provider: the queue's way.
    EXPECT_FALSE(logic.findBanksInPlace("second", both));
    EXPECT_FALSE(logic.findBanksInPlace("second", {OBBankHelper::kSaltedgePartners}));
    // The refused calls must not have asked the provider that could have answered in place, so its
    // count is still zero.
    EXPECT_EQ(next->count("searchBanks second"), 0u);

    // The roles are swapped, so the refusal is checked for a later provider too and not just for
    // the first in the list.
    blocking->inPlace = true;
    next->inPlace = false;
    EXPECT_FALSE(logic.findBanksInPlace("second", both));
    next->inPlace = true;
    const auto found = logic.findBanksInPlace("second", both);
    ASSERT_TRUE(found);
    // The first provider answers here although another thread is still held inside it by the first
    // search; that gate reacts to the name "first" alone.
    EXPECT_EQ(codes(*found), "z-first;a-next;b-next;");
    EXPECT_EQ(next->count("searchBanks second"), 1u);
    // Only the Plaid list searched: only its provider is asked.
    EXPECT_EQ(codes(*logic.findBanksInPlace("third", {OBBankHelper::kPlaid})), "a-next;b-next;");
    EXPECT_EQ(blocking->count("searchBanks third"), 0u);

    // The held search must be let go before settling, as its thread would otherwise wait on the
    // gate for good.
    release.open();
    EXPECT_TRUE(fnd::testing::settleQueues());
    fnd::RunLoop::main().runUntilIdle();
    std::lock_guard<std::mutex> lock(mutex);
    // The message after the check is built only on failure, when the list has an element, so
    // front() is never called on an empty vector.
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_EQ(next->count("searchBanks first"), 0u);
}

}  // namespace
}  // namespace orv
