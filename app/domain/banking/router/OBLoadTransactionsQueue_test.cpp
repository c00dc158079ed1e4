/*
 * Drives a router of bank transaction loads with scripted providers and checks that Salt Edge
 * loads pass one at a time through a single slot while further requests wait. The tests build a
 * scene, queue balances with `load`, wait with `handed` until a provider has received a load, and
 * then free the slot, cancel or ask for a refresh. The outcome is read back from recorders: status
 * lines, provider calls, questions to the requester, the current request and the number waiting. A
 * table covers the step-by-step sequences, and the last test races queueing against cancelling and
 * accounts for the requests by number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "app/domain/banking/providers/OBLoadTransactionsData.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/router/testing/RouterQueueSupport.h"
#include "app/domain/banking/router/testing/ScriptedBankProvider.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "platform/foundation/RunLoop.h"

namespace orv {
namespace {

using testing::balanceOfBank;
using testing::ScriptedBankProvider;

// The tables spell these codes out in their status lines, as in "b1:ended:14" and "x1:ended:0", so
// a changed value has to be changed there as well.
constexpr int64_t kCancelledCode = 14;
constexpr int64_t kUnknownCode = 0;

// A router over a Salt Edge and a Plaid provider (no Salt Edge Partners provider), the
// balances "a1" to "a3" of bank "alpha", "b1" of "beta", "c1" of "gamma" (Salt Edge), "p1"
// of "plaidbank" (Plaid) and "x1" of "partner" (Salt Edge Partners, which has no provider).
struct QueueScene {
    QueueScene() {
        saltedge = std::make_shared<ScriptedBankProvider>(OBBankHelper::kSaltedge);
        plaid = std::make_shared<ScriptedBankProvider>(OBBankHelper::kPlaid);
        const std::vector<OBCommonProvidersLogic::ProviderPtr> providers{saltedge, plaid};
        // `statuses` can be passed here because default member initializers run before the
        // constructor body, although the member is declared further down.
        router = std::make_shared<OBCommonProvidersLogic>(
            providers, std::make_shared<OBBanksLogic>(providers), nullptr, statuses);
        for (const auto& [key, code] :
             std::vector<std::pair<std::string, std::string>>{{"a1", "alpha"},
                                                              {"a2", "alpha"},
                                                              {"a3", "alpha"},
                                                              {"b1", "beta"},
                                                              {"c1", "gamma"}}) {
            balances[key] = balanceOfBank(key, code, OBBankHelper::kSaltedge);
        }
        balances["p1"] = balanceOfBank("p1", "plaidbank", OBBankHelper::kPlaid);
        balances["x1"] = balanceOfBank("x1", "partner", OBBankHelper::kSaltedgePartners);
        // The last two balances are the rejected inputs: "nocode" has no bank code, while
        // "unbound" has the valid code "alpha" but is built without an online account.
        balances["nocode"] = balanceOfBank("nocode", std::nullopt, OBBankHelper::kSaltedge);
        balances["unbound"] = balanceOfBank("unbound", "alpha", OBBankHelper::kSaltedge, false);
    }
    // Makes one router call for all the keys, so the grouping by bank happens in the router. The
    // order and any repetition of keys are passed on as given. An unknown key throws from at(),
    // which also never inserts, so the threads of the last test can look balances up at the same
    // time.
    void load(const std::vector<std::string>& keys) {
        std::vector<std::shared_ptr<Balance>> list;
        for (const auto& key : keys) {
            list.push_back(balances.at(key));
        }
        router->loadTransactionsForBalances(list, profile, false, requester);
    }
    // Waits until the provider was handed `n` loads in all; the n-th of them.
    std::shared_ptr<OBLoadTransactionsData> handed(ScriptedBankProvider& provider, size_t n) {
        // ASSERT_TRUE cannot be used in a function that returns a value, so a load that never came
        // is recorded as a failure and nullptr is returned. `n` starts at 1 and counts the
        // provider's loads since the scene was built: 2 waits for two loads and returns loads[1].
        EXPECT_TRUE(provider.waitFor("loadTransactions", n)) << "load " << n << " never started";
        const auto loads = provider.loads();
        return loads.size() >= n ? loads[n - 1] : nullptr;
    }
    // The keys of the request holding the slot, or "(none)" when the slot is free, so that a table
    // row can expect either with a plain string.
    std::string current() const {
        const auto data = router->currentLoadTransactionsData();
        return data ? ScriptedBankProvider::keysOf(*data) : "(none)";
    }
    // The request in the slot is not counted: with "a1" running and "b1" queued behind it this is
    // 1.
    size_t waiting() const { return router->waitingLoadTransactionsData().size(); }

    std::shared_ptr<ScriptedBankProvider> saltedge, plaid;
    std::shared_ptr<testing::RecordingStatusDelegate> statuses =
        std::make_shared<testing::RecordingStatusDelegate>();
    std::shared_ptr<testing::RecordingRequester> requester =
        std::make_shared<testing::RecordingRequester>();
    std::shared_ptr<OBCommonProvidersLogic> router;
    std::map<std::string, std::shared_ptr<Balance>> balances;
    std::shared_ptr<UserAccount> profile = std::make_shared<UserAccount>();
};

// One scenario and the state expected after it. `statuses`, `plaidCalls` and `questions` must
// match in exact order, while `saltedgeCalls` is compared regardless of order. `current` and
// `waiting` are read after the main loop has gone idle.
struct QueueCase {
    const char* name;
    std::function<void(QueueScene&)> run;
    std::vector<std::string> statuses;
    std::vector<std::string> saltedgeCalls;
    std::vector<std::string> plaidCalls;
    std::string current;
    size_t waiting;
    std::vector<std::string> questions;
};

TEST(LoadTransactionsQueueTest, RequestsRunOneBankAtATimeAsTheTableSays) {
    const std::string url = "https://connect.example/refresh";
    // Code 7 differs from both codes the queue produces itself, so "ended:7" in a row proves that
    // the error handed in was the one reported.
    const fnd::Error failure("Orvane.OBPartnersProviderError", 7);
    const std::vector<QueueCase> cases = {
        {"three balances of one bank make one request in the given order",
         [](QueueScene& s) {
             // The keys are deliberately unsorted: the request must keep "a2,a1,a3" rather than
             // order them by name.
             s.load({"a2", "a1", "a3"});
             s.handed(*s.saltedge, 1);
         },
         {"a2:waiting", "a1:waiting", "a3:waiting"},
         {"loadTransactions alpha [a2,a1,a3]"},
         {},
         "a2,a1,a3",
         0,
         {}},
        {"two banks make two requests; the second starts when the first frees the slot",
         [](QueueScene& s) {
             s.load({"b1", "a1"});
             s.handed(*s.saltedge, 1);
             EXPECT_EQ(s.waiting(), 1u);
             // Takes the place of the provider's answer. The scripted provider does not free the
             // slot by itself, so the second bank would wait forever without this call.
             s.router->loadNextTransactions();
             s.handed(*s.saltedge, 2);
         },
         {"b1:waiting", "a1:waiting"},
         {"loadTransactions alpha [a1]", "loadTransactions beta [b1]"},
         {},
         "b1",
         0,
         {}},
        {"a second call for a running bank queues it again",
         [](QueueScene& s) {
             s.load({"a1"});
             s.handed(*s.saltedge, 1);
             s.load({"a1"});
             // The new request must neither start beside the running one nor be merged into it. It
             // waits, and so "a1:waiting" and the alpha load both appear twice in the end.
             EXPECT_EQ(s.saltedge->count("loadTransactions"), 1u);
             s.router->loadNextTransactions();
             s.handed(*s.saltedge, 2);
         },
         {"a1:waiting", "a1:waiting"},
         {"loadTransactions alpha [a1]", "loadTransactions alpha [a1]"},
         {},
         "a1",
         0,
         {}},
        {"cancelling all ends the waiting requests and marks the current one",
         [](QueueScene& s) {
             s.load({"a1"});
             const auto running = s.handed(*s.saltedge, 1);
             // Two separate calls fix the queue order of beta and gamma, and with it the order of
             // the two "ended:14" lines.
             s.load({"b1"});
             s.load({"c1"});
             s.router->cancelAllOperations();
             // `handed` may have returned nullptr. The assertion leaves just this lambda, so the
             // row's comparisons still run afterwards. The running request gets the cancelled flag
             // but no "ended" line.
             ASSERT_TRUE(running);
             EXPECT_TRUE(running->isCancelled());
         },
         {"a1:waiting", "b1:waiting", "c1:waiting", "b1:ended:14", "c1:ended:14"},
         {"loadTransactions alpha [a1]", "cancelAllOperations"},
         {"cancelAllOperations"},
         "(none)",
         0,
         {}},
        {"a refresh by link keeps the slot until the requester continues",
         [&url](QueueScene& s) {
             // Set before the load is queued, since the provider may run it right away. The filter
             // on "alpha" keeps beta's load from asking too, which would add a second question to
             // the one expected.
             s.saltedge->onLoad = [&s, url](const auto& data) {
                 if (data->bank()->bankCode() == "alpha") {
                     s.router->refreshConnectionWithRedirectUrl(data, url);
                 }
             };
             s.load({"a1"});
             s.handed(*s.saltedge, 1);
             s.load({"b1"});
             ASSERT_TRUE(
                 fnd::RunLoop::main().runUntil([&] { return !s.requester->questions().empty(); }));
             // Asking the requester must not release the slot: alpha stays current and beta keeps
             // waiting until the answer is in.
             EXPECT_EQ(s.current(), "a1");
             EXPECT_EQ(s.waiting(), 1u);
             // Passes the answer to alpha's provider and also frees the slot; beta starts without
             // a call to loadNextTransactions.
             s.router->continueLoadTransactions();
             s.handed(*s.saltedge, 2);
         },
         {"a1:waiting", "b1:waiting"},
         {"loadTransactions alpha [a1]", "continueLoadTransactions alpha",
          "loadTransactions beta [b1]"},
         {},
         "b1",
         0,
         {"url " + url}},
        {"the requester's cancel ends the current request with its error and starts the next",
         [&url, &failure](QueueScene& s) {
             s.saltedge->onLoad = [&s, url](const auto& data) {
                 if (data->bank()->bankCode() == "alpha") {
                     s.router->refreshConnectionWithRedirectUrl(data, url);
                 }
             };
             s.load({"a1", "b1"});
             s.handed(*s.saltedge, 1);
             ASSERT_TRUE(
                 fnd::RunLoop::main().runUntil([&] { return !s.requester->questions().empty(); }));
             // Unlike continuing, this ends alpha with the given error and sends nothing more to
             // the provider, so no "continueLoadTransactions alpha" is expected.
             s.router->cancelLoadTransactionsWithError(failure);
             s.handed(*s.saltedge, 2);
         },
         {"a1:waiting", "b1:waiting", "a1:ended:7"},
         {"loadTransactions alpha [a1]", "loadTransactions beta [b1]"},
         {},
         "b1",
         0,
         {"url " + url}},
        {"a provider's failure ends its request once and frees the slot",
         [&failure](QueueScene& s) {
             // Fails from inside the provider's own load call, so the router has to cope with
             // being re-entered while it is handing a request over.
             s.saltedge->onLoad = [&s, &failure](const auto& data) {
                 if (data->bank()->bankCode() == "alpha") {
                     s.router->cancelLoadTransactions(data, failure);
                 }
             };
             s.load({"a1", "b1"});
             // Waiting for the second load shows that the failure alone moved the queue on; the
             // test never frees the slot itself.
             s.handed(*s.saltedge, 2);
         },
         {"a1:waiting", "b1:waiting", "a1:ended:7"},
         {"loadTransactions alpha [a1]", "loadTransactions beta [b1]"},
         {},
         "b1",
         0,
         {}},
        {"a request without provider never takes the slot",
         [](QueueScene& s) {
             s.load({"x1"});
             // Alpha can start at once because "x1" was ended with code 0 when no provider was
             // found, and left the slot free.
             s.load({"a1"});
             s.handed(*s.saltedge, 1);
         },
         {"x1:waiting", "x1:ended:0", "a1:waiting"},
         {"loadTransactions alpha [a1]"},
         {},
         "a1",
         0,
         {}},
        {"a Plaid request is handed over without the slot and the next starts at once",
         [](QueueScene& s) {
             s.load({"p1"});
             s.handed(*s.plaid, 1);
             // Nothing frees a slot between the two loads. If the Plaid request held it, alpha
             // would stay in the queue and the wait below would fail.
             s.load({"a1"});
             s.handed(*s.saltedge, 1);
         },
         {"p1:waiting", "a1:waiting"},
         {"loadTransactions alpha [a1]"},
         {"loadTransactions plaidbank [p1]"},
         "a1",
         0,
         {}},
        {"a Plaid refresh by token frees no other request's slot",
         [](QueueScene& s) {
             s.load({"p1"});
             const auto plaidLoad = s.handed(*s.plaid, 1);
             s.load({"a1"});
             s.handed(*s.saltedge, 1);
             // By now alpha holds the slot. The question for the Plaid load must still reach the
             // requester, and "a1" must remain current.
             s.router->refreshConnectionWithLinkToken(plaidLoad, "link-1");
             ASSERT_TRUE(
                 fnd::RunLoop::main().runUntil([&] { return !s.requester->questions().empty(); }));
         },
         {"p1:waiting", "a1:waiting"},
         {"loadTransactions alpha [a1]"},
         {"loadTransactions plaidbank [p1]"},
         "a1",
         0,
         {"token link-1"}},
        {"a failure of a request that lost the slot leaves the current one alone",
         [&failure](QueueScene& s) {
             s.load({"p1"});
             const auto plaidLoad = s.handed(*s.plaid, 1);
             s.load({"a1"});
             s.handed(*s.saltedge, 1);
             // The error is reported for "p1" although that request is not the current one; the
             // slot is released just for the request that holds it.
             s.router->cancelLoadTransactions(plaidLoad, failure);
         },
         {"p1:waiting", "a1:waiting", "p1:ended:7"},
         {"loadTransactions alpha [a1]"},
         {"loadTransactions plaidbank [p1]"},
         "a1",
         0,
         {}},
        {"a balance without bank code queues and reports nothing",
         [](QueueScene& s) {
             // One bad balance rejects the whole call: "a1" and "b1" are valid, yet they get no
             // "waiting" line and no load.
             s.load({"a1", "b1", "nocode"});
         },
         {},
         {},
         {},
         "(none)",
         0,
         {}},
        {"a balance without online account queues and reports nothing",
         [](QueueScene& s) {
             // Again the entire call is dropped, even though "a1" belongs to the same bank and
             // could be loaded.
             s.load({"a1", "unbound"});
         },
         {},
         {},
         {},
         "(none)",
         0,
         {}},
        {"continue and cancel with no current request",
         [](QueueScene& s) {
             // Both calls must do nothing when the slot is empty, also with no error given: no
             // status line and no provider call.
             s.router->continueLoadTransactions();
             s.router->cancelLoadTransactionsWithError(std::nullopt);
         },
         {},
         {},
         {},
         "(none)",
         0,
         {}},
        {"a refresh for a cancelled request is ignored",
         [&url](QueueScene& s) {
             s.load({"a1"});
             const auto running = s.handed(*s.saltedge, 1);
             s.router->cancelAllOperations();
             // The test still holds the request after the router dropped it, as a provider
             // answering late would. Neither kind of refresh may reach the requester.
             s.router->refreshConnectionWithRedirectUrl(running, url);
             s.router->refreshConnectionWithLinkToken(running, "late");
             // Gives a question wrongly posted to the main loop the chance to arrive, so that the
             // empty list of questions means something.
             fnd::RunLoop::main().runUntilIdle();
         },
         {"a1:waiting"},
         {"loadTransactions alpha [a1]", "cancelAllOperations"},
         {"cancelAllOperations"},
         "(none)",
         0,
         {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh scene for each row keeps recorded calls, queue and slot from leaking into the
        // next one.
        QueueScene scene;
        row.run(scene);
        // Runs what is still posted to the main loop before anything is compared, since a row may
        // end right after its last step.
        fnd::RunLoop::main().runUntilIdle();
        EXPECT_EQ(scene.statuses->lines(), row.statuses);
        auto saltedgeCalls = scene.saltedge->calls();
        // The order in which two banks of one call start is not fixed: compare as sets.
        std::sort(saltedgeCalls.begin(), saltedgeCalls.end());
        auto expectedSaltedge = row.saltedgeCalls;
        std::sort(expectedSaltedge.begin(), expectedSaltedge.end());
        EXPECT_EQ(saltedgeCalls, expectedSaltedge);
        EXPECT_EQ(scene.plaid->calls(), row.plaidCalls);
        EXPECT_EQ(scene.current(), row.current);
        EXPECT_EQ(scene.waiting(), row.waiting);
        EXPECT_EQ(scene.requester->questions(), row.questions);
    }
}

TEST(LoadTransactionsQueueTest, TheSlotIsFreedByTheProvidersAnswerInTheOrderQueued) {
    QueueScene scene;
    scene.load({"a1"});
    scene.handed(*scene.saltedge, 1);
    // Queued in separate calls while alpha runs, so beta is ahead of gamma and must be started
    // first when the slot is freed.
    scene.load({"b1"});
    scene.load({"c1"});
    scene.router->loadNextTransactions();
    EXPECT_EQ(scene.handed(*scene.saltedge, 2)->bank()->bankCode(), "beta");
    scene.router->loadNextTransactions();
    EXPECT_EQ(scene.handed(*scene.saltedge, 3)->bank()->bankCode(), "gamma");
}

TEST(LoadTransactionsQueueTest, ErrorsOfTheQueueAreTheProviderErrorsNamed) {
    QueueScene scene;
    scene.load({"x1"});
    scene.load({"a1"});
    scene.handed(*scene.saltedge, 1);
    scene.load({"b1"});
    scene.router->cancelAllOperations();
    const auto errors = scene.statuses->errors();
    // Exactly two: "x1" for want of a provider and the waiting "b1" as cancelled. The running "a1"
    // is just flagged and reports no error. The size is asserted because the elements are indexed
    // below.
    ASSERT_EQ(errors.size(), 2u);
    const auto noProvider = OBPartnersProviderError::fromError(errors[0]);
    ASSERT_TRUE(noProvider);
    EXPECT_EQ(noProvider->code(), kUnknownCode);
    EXPECT_EQ(noProvider->message(), std::string("No provider for the bank's source"));
    EXPECT_EQ(OBPartnersProviderError::fromError(errors[1])->code(), kCancelledCode);
}

// Two threads queue while a third cancels and the providers free the slot from their own
// threads: every request is started at most once, and each is either started or ended as
// cancelled; none is lost.
TEST(LoadTransactionsQueueTest, QueueingAndCancellingFromThreeThreadsStartsEveryRequestOnce) {
    QueueScene scene;
    constexpr int kRounds = 10000;
    std::mutex startedMutex;
    // Holding the requests keeps their addresses from being reused.
    std::map<std::shared_ptr<OBLoadTransactionsData>, int> started;
    // Loads the providers returned from: the scene may only go once every started load has
    // left the provider, since a load still running calls into the router.
    std::atomic<size_t> returned{0};
    auto record = [&](const std::shared_ptr<OBLoadTransactionsData>& data) {
        // The providers call this from their own threads while the test's thread reads the map, so
        // both sides take the mutex.
        std::lock_guard<std::mutex> lock(startedMutex);
        ++started[data];
    };
    // The Salt Edge provider frees the slot of a request it still holds; the Plaid one never
    // holds it.
    scene.saltedge->onLoad = [&](const std::shared_ptr<OBLoadTransactionsData>& data) {
        record(data);
        // A cancelled request has already lost the slot. Freeing it on that request's behalf could
        // release the slot of another request that started since.
        if (!data->isCancelled()) {
            scene.router->loadNextTransactions();
        }
        // Must stay the last step: once this count matches the starts, the test may finish and
        // destroy what this callback uses.
        ++returned;
    };
    scene.plaid->onLoad = [&](const std::shared_ptr<OBLoadTransactionsData>& data) {
        record(data);
        ++returned;
    };
    std::atomic<bool> stop{false};
    std::thread first([&] {
        for (int i = 0; i < kRounds; ++i) {
            scene.load({"a1"});
        }
    });
    std::thread second([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Alternates between a Plaid request, which bypasses the slot, and a Salt Edge one,
            // which needs it: i = 0 queues "p1", i = 1 queues "b1", giving 5000 of each.
            scene.load({i % 2 ? "b1" : "p1"});
        }
    });
    std::thread canceller([&] {
        while (!stop.load()) {
            scene.router->cancelAllOperations();
            std::this_thread::yield();
        }
    });
    first.join();
    second.join();
    // Set after both queueing threads have finished, so that cancelling overlaps with the queueing
    // up to its end.
    stop = true;
    canceller.join();
    // What is still waiting ends here; what was handed over before runs to its provider.
    scene.router->cancelAllOperations();
    auto cancelled = [&] {
        return scene.statuses->count("a1:ended:14") + scene.statuses->count("b1:ended:14") +
               scene.statuses->count("p1:ended:14");
    };
    // Distinct started requests plus those ended as cancelled. With 12000 started and 8000
    // cancelled this gives 20000; a lost request leaves the sum short, and one both started and
    // ended as cancelled makes it too large.
    auto accounted = [&] {
        std::lock_guard<std::mutex> lock(startedMutex);
        return started.size() + cancelled();
    };
    EXPECT_TRUE(fnd::RunLoop::main().runUntil(
        [&] { return accounted() == static_cast<size_t>(2 * kRounds); }, 30));
    // Repeats the condition so that a failure prints the actual sum, which tells lost requests
    // from doubly counted ones.
    EXPECT_EQ(accounted(), static_cast<size_t>(2 * kRounds));
    // Adds up the calls rather than the distinct requests, because `returned` counts calls: a
    // request started twice also has to return twice.
    auto starts = [&] {
        std::lock_guard<std::mutex> lock(startedMutex);
        size_t total = 0;
        for (const auto& [request, times] : started) {
            total += static_cast<size_t>(times);
        }
        return total;
    };
    // Without this wait a provider thread could still be inside its callback while the mutex, the
    // counters and the scene it refers to are destroyed.
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return returned.load() == starts(); }, 30));
    {
        std::lock_guard<std::mutex> lock(startedMutex);
        for (const auto& [request, times] : started) {
            EXPECT_EQ(times, 1);
        }
    }
    // Each of the 20000 requests must also have been reported as waiting, whether it was started
    // or cancelled later.
    EXPECT_EQ(scene.statuses->count("a1:waiting") + scene.statuses->count("b1:waiting") +
                  scene.statuses->count("p1:waiting"),
              static_cast<size_t>(2 * kRounds));
}

}  // namespace
}  // namespace orv
