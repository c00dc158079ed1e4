/*
 * Drives the router against scripted providers that record the calls they receive and answer what
 * a test tells them to. The table test turns each routing rule into one text: a row scripts the
 * providers, calls the router, and joins results and recorded calls into a string that must match
 * exactly. The fixture tests go further and follow a duplicate mark from the provider's answer
 * through to the ledger rows and the log. Answers promised on the main queue need the main run
 * loop to turn, so those rows run it before they read their result, while synchronous answers are
 * read straight away.
 */
#include "app/domain/banking/router/OBCommonProvidersLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/banking/import/testing/LoadedTransactionBuilder.h"
#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/testing/RouterQueueSupport.h"
#include "app/domain/banking/router/testing/RouterTestSupport.h"
#include "app/domain/banking/router/testing/ScriptedBankProvider.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "platform/foundation/RunLoop.h"

namespace orv {
namespace {

using testing::ScriptedBankProvider;
using testing::testBankOf;
using Sources = std::vector<OBBankSource>;

// The router over the three providers in the configured order (Salt Edge Partners, Salt Edge,
// Plaid); a Plaid provider and a second one of the same scheme can be left out or added.
struct RouterScene {
    // All three providers are built even when Plaid is left out of the list, so a test can still
    // script `plaid` or read its calls; the router just does not know it then.
    explicit RouterScene(bool withPlaid = true) {
        // Partners and Salt Edge share one scheme on purpose: it is what lets a row tell which of
        // two matching providers gets a link.
        partners =
            std::make_shared<ScriptedBankProvider>(OBBankHelper::kSaltedgePartners, "orvane-se");
        saltedge = std::make_shared<ScriptedBankProvider>(OBBankHelper::kSaltedge, "orvane-se");
        plaid = std::make_shared<ScriptedBankProvider>(OBBankHelper::kPlaid, "orvane-plaid");
        // The order here is part of the expected answers. Partners comes before Salt Edge, so it
        // wins a lookup where the first provider decides and loses one where the last does.
        providers = {partners, saltedge};
        if (withPlaid) {
            providers.push_back(plaid);
        }
        // The list has to be complete at this point: the router takes it by value, so a provider
        // pushed into `providers` later would not reach it. The banks and accounts logic get the
        // same provider objects, so their calls land in the same recordings.
        router = std::make_shared<OBCommonProvidersLogic>(
            providers, std::make_shared<OBBanksLogic>(providers),
            std::make_shared<OBAccountsLogic>(providers, nullptr),
            std::make_shared<testing::RecordingStatusDelegate>());
    }
    std::shared_ptr<ScriptedBankProvider> partners, saltedge, plaid;
    std::vector<OBCommonProvidersLogic::ProviderPtr> providers;
    std::shared_ptr<OBCommonProvidersLogic> router;
    // Stands for "some profile": the rows here care whether a profile was passed, not what it
    // holds.
    std::shared_ptr<UserAccount> profile = std::make_shared<UserAccount>();
};

// Writes banks as code/source in list order, such as "s/1,p/3", so one comparison checks content,
// order and repeats. An empty list gives an empty text. Each entry is dereferenced, so a missing
// bank must be handled before the call.
std::string codesOf(const OBBankProviderProtocol::BankList& banks) {
    std::string all;
    for (const auto& bank : banks) {
        all += (all.empty() ? "" : ",") + bank->bankCode() + "/" + std::to_string(bank->source());
    }
    return all;
}

// Joins with semicolons, and no lines give an empty text. A list holding one empty line gives the
// same empty text, so where that difference matters the caller has to add the count itself.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines) {
        all += (all.empty() ? "" : ";") + line;
    }
    return all;
}

// A connection flow's owner that is told nothing in these tests.
class SilentConnectionDelegate : public OBConnectionDelegate {
public:
    // The bodies are empty because the router is only checked for passing on or refusing a call;
    // what matters is that the owner is not null.
    void successCreateConnectionWithConnection(const std::shared_ptr<OVAPIOnlineBankingConnection>&) override {}
    void failedCreateConnectionWithError(const fnd::Error&) override {}
};

// One row of the table. `run` gets a scene of its own, does the scripting and the calls, and packs
// everything it observed into the returned text, so one string comparison covers results and side
// effects.
struct RouterEdgeCase {
    const char* name;
    // Answers what the row checks, as a text.
    std::function<std::string(RouterScene&)> run;
    std::string answer;
};

TEST(CommonProvidersLogicTest, TheRoutersEdgeCases) {
    const std::vector<RouterEdgeCase> cases = {
        {"a code both Salt Edge sources know answers the Partners bank",
         [](RouterScene& s) {
             // Both banks carry the same code, so only the source number after the slash shows
             // which provider answered: 2 for Partners, 1 for Salt Edge.
             s.saltedge->cacheAnswer = {testBankOf("shared", OBBankHelper::kSaltedge)};
             s.partners->cacheAnswer = {testBankOf("shared", OBBankHelper::kSaltedgePartners)};
             const auto bank = s.router->searchBankWithBankCode("shared");
             // `codesOf` would dereference a null bank; the placeholder turns a failed lookup into
             // a readable mismatch instead of a crash.
             return bank ? codesOf({bank}) : "(none)";
         },
         "shared/2"},
        {"preferred banks of sources [3, 1] come in provider order",
         [](RouterScene& s) {
             s.plaid->preferredAnswer = {testBankOf("p", OBBankHelper::kPlaid)};
             s.saltedge->preferredAnswer = {testBankOf("s", OBBankHelper::kSaltedge)};
             s.partners->preferredAnswer = {testBankOf("x", OBBankHelper::kSaltedgePartners)};
             // The sources are named in the reverse of the provider order, yet "s/1" must come
             // before "p/3". Partners has a bank ready too, and its absence from the answer shows
             // that an unnamed source is left out.
             return codesOf(s.router->preferredBanksForProfile(s.profile, Sources{3, 1}));
         },
         "s/1,p/3"},
        {"preferred banks keep a bank two providers list",
         [](RouterScene& s) {
             // The same bank object is listed by two providers. Both entries read "twice/1", since
             // the source belongs to the bank and not to the provider that listed it.
             const auto twice = testBankOf("twice", OBBankHelper::kSaltedge);
             s.saltedge->preferredAnswer = {twice};
             s.partners->preferredAnswer = {twice};
             return codesOf(s.router->preferredBanksForProfile(s.profile));
         },
         "twice/1,twice/1"},
        {"no profile: no preferred banks and nobody asked",
         [](RouterScene& s) {
             s.saltedge->preferredAnswer = {testBankOf("s", OBBankHelper::kSaltedge)};
             // The bank list adds nothing to the text and the call count adds "0", so the row
             // fails both when a bank is returned and when Salt Edge is asked and its answer
             // thrown away.
             return codesOf(s.router->preferredBanksForProfile(nullptr)) +
                    std::to_string(s.saltedge->count("preferredBanks"));
         },
         "0"},
        {"a link whose scheme differs only in case is not handled",
         [](RouterScene& s) {
             // The first digit is the handled flag, the second the number of calls that reached
             // the two providers of the lower-case scheme, so "00" means refused and not
             // forwarded.
             return std::to_string(s.router->openURL("Orvane-SE://callback", std::nullopt)) +
                    std::to_string(s.saltedge->calls().size() + s.partners->calls().size());
         },
         "00"},
        {"a link goes to the last provider of its scheme",
         [](RouterScene& s) {
             // Both Salt Edge providers match. The later one in the list must get the link with
             // its query and source application intact, and Partners must record no call at all.
             const bool handled = s.router->openURL("orvane-se://callback?connection_id=7", "app");
             return std::to_string(handled) + " " + std::to_string(s.partners->calls().size()) +
                    " " + s.saltedge->calls().at(0);
         },
         "1 0 openUrl orvane-se://callback?connection_id=7 app"},
        {"a link without scheme is not handled",
         [](RouterScene& s) { return std::to_string(s.router->openURL("callback", std::nullopt)); },
         "0"},
        {"one bank's connection of no bank: \"Bank is nil\" at once",
         [](RouterScene& s) {
             // Starting from a placeholder separates a completion that never ran from one that ran
             // with an empty message. No run loop is turned here, because this answer has to
             // arrive before the call returns.
             std::string answer = "(not called)";
             s.router->fetchConnectionWithBank(
                 nullptr,
                 [&answer](const auto& connection, const std::optional<fnd::Error>& error) {
                     // The completion receives a plain error, so it is converted back to the
                     // provider error type to reach the message. Both steps can come back empty,
                     // hence the two fallbacks.
                     const auto providerError =
                         error ? OBPartnersProviderError::fromError(*error) : std::nullopt;
                     answer = std::string(connection ? "connection " : "") +
                              (providerError ? providerError->message().value_or("") : "");
                 });
             return answer;
         },
         "Bank is nil"},
        {"all connections: Plaid fails and both Salt Edge providers answer",
         [](RouterScene& s) {
             // Two providers deliver one connection each and the third fails. The expected count
             // is 0 and not 2: one failure discards the partial list and leaves its error.
             s.saltedge->connectionsAnswer = {{testing::relayConnection("a", "active")}};
             s.partners->connectionsAnswer = {{testing::relayConnection("b", "active")}};
             s.plaid->errorAnswer = fnd::Error("PlaidError", 42);
             std::string answer;
             s.router->fetchConnectionsWithCompletion(
                 [&answer](const auto& list, const std::optional<fnd::Error>& error) {
                     answer = std::to_string(list.size()) + " " +
                              (error ? error->domain + std::to_string(error->code) : "none") +
                              (fnd::isMainThread() ? " main" : " other");
                 });
             // The completion is queued on the main loop, so nothing arrives until the loop runs.
             // Waiting also keeps `answer` alive for the lambda that refers to it. The text begins
             // with a count, so it cannot be empty once the answer is in.
             fnd::RunLoop::main().runUntil([&] { return !answer.empty(); });
             return answer;
         },
         "0 PlaidError42 main"},
        {"all connections answered from the providers' threads, all of them",
         [](RouterScene& s) {
             for (const auto& provider : {s.saltedge, s.partners, s.plaid}) {
                 // Each provider answers from a thread of its own, so the three answers may be
                 // collected at the same moment. One connection each must still add up to 3; a
                 // lost one would show as a smaller count.
                 provider->answerThread = ScriptedBankProvider::AnswerThread::own;
                 provider->connectionsAnswer = {{testing::relayConnection("c", "active")}};
             }
             std::string answer;
             s.router->fetchConnectionsWithCompletion(
                 [&answer](const auto& list, const std::optional<fnd::Error>& error) {
                     answer = std::to_string(list.size()) + (error ? " error" : " none");
                 });
             fnd::RunLoop::main().runUntil([&] { return !answer.empty(); });
             return answer;
         },
         "3 none"},
        {"a source without provider: nothing is asked and every answer is empty",
         [](RouterScene& s) {
             // No provider in the scene has this source, so each call below has to end without an
             // answer.
             const auto bank = testBankOf("p", OBBankHelper::kNone);
             bool called = false;
             s.router->fetchConnectionWithBank(
                 bank, [&called](const auto&, const auto&) { called = true; });
             s.router->loadAccountsWithBank(bank,
                                            [&called](const auto&, const auto&) { called = true; });
             s.router->deleteConnectionWithId("id", bank,
                                              [&called](bool, const auto&) { called = true; });
             // There is no event to wait for when silence is expected. Running until idle gives a
             // completion queued on the main loop its chance to set `called` before the flag is
             // read.
             fnd::RunLoop::main().runUntilIdle();
             return std::to_string(s.router->isBankConnectedForBank(bank, s.profile)) +
                    std::to_string(s.router->isMarkTransactionAsDuplicateSupportedForBank(bank)) +
                    std::to_string(s.router->connectionWithBank(bank).has_value()) +
                    std::to_string(called);
         },
         "0000"},
        {"needing bank loads: an empty source list is false; the first true stops the asking",
         [](RouterScene& s) {
             // Partners, first in the order, is the one that needs a load. The digits then read: 0
             // for no sources, 1 because Partners says yes, 0 calls to Salt Edge since the asking
             // stopped, 0 for Salt Edge asked by itself.
             s.partners->needsLoad = true;
             std::string answer = std::to_string(s.router->needsLoadBanksFor({}));
             answer += std::to_string(s.router->needsLoadBanks());
             // The count must be taken before the next call, which asks Salt Edge directly and
             // would raise it.
             answer += std::to_string(s.saltedge->count("needsLoadBanks"));
             answer += std::to_string(s.router->needsLoadBanksFor({OBBankHelper::kSaltedge}));
             return answer;
         },
         "0100"},
        {"the disconnects never call their completion",
         [](RouterScene& s) {
             // One flag serves all three disconnects, so a single call of any completion turns the
             // leading 0 into 1. It can be read right after the calls, because the work is done
             // before they return.
             bool called = false;
             const auto bank = testBankOf("a", OBBankHelper::kSaltedge);
             s.router->disconnectBankWithBank(bank, s.profile, [&called] { called = true; });
             s.router->disconnectProviderWithSource(OBBankHelper::kSaltedge, s.profile,
                                                    [&called] { called = true; });
             s.router->disconnectAccountFromBalance(
                 testing::balanceOfBank("k", "a", OBBankHelper::kSaltedge), s.profile, true,
                 [&called] { called = true; });
             return std::to_string(called) + " " + s.saltedge->calls().at(0);
         },
         "0 bankUnused a"},
        {"profile-wide clean-ups ask every provider in order",
         [](RouterScene& s) {
             // Each provider records two calls, the reset at index 0 and the clean-up at index 1.
             // The answer samples index 0 of the first provider and index 1 of the other two.
             s.router->resetLoadInfoWithProfilePrimaryKey("P");
             s.router->cleanNotUsedConnectionsWithProfilePrimaryKey("P");
             return s.partners->calls().at(0) + "|" + s.saltedge->calls().at(1) + "|" +
                    s.plaid->calls().at(1);
         },
         "removeData P|cleanNotUsedConnections P|cleanNotUsedConnections P"},
        {"connect and reconnect go to the provider of the bank's source, only with an owner",
         [](RouterScene& s) {
             // Five calls are made and two may arrive. The two without an owner and the one with a
             // source nobody serves must leave no trace, which is why the Partners part after the
             // last bar is empty.
             const auto owner = std::make_shared<SilentConnectionDelegate>();
             s.router->connectBankWithBank(testBankOf("p", OBBankHelper::kPlaid), nullptr);
             s.router->connectBankWithBank(testBankOf("p", OBBankHelper::kPlaid), owner);
             s.router->reconnectBankWithBank(testBankOf("s", OBBankHelper::kSaltedge), owner);
             s.router->reconnectBankWithBank(testBankOf("x", OBBankHelper::kSaltedgePartners), nullptr);
             s.router->connectBankWithBank(testBankOf("n", OBBankHelper::kNone), owner);
             return joined(s.plaid->calls()) + "|" + joined(s.saltedge->calls()) + "|" +
                    joined(s.partners->calls());
         },
         "connectBank p|reconnectBank s|"},
        {"a used bank goes to the provider of its source, and nowhere without a profile",
         [](RouterScene& s) {
             // Of the three calls only the middle one has both a profile and a source with a
             // provider, so exactly one "bankUsed x" may be recorded.
             s.router->bankUsed(testBankOf("x", OBBankHelper::kSaltedgePartners), nullptr);
             s.router->bankUsed(testBankOf("x", OBBankHelper::kSaltedgePartners), s.profile);
             s.router->bankUsed(testBankOf("n", OBBankHelper::kNone), s.profile);
             return joined(s.partners->calls()) + "|" + joined(s.saltedge->calls()) + "|" +
                    joined(s.plaid->calls());
         },
         "bankUsed x||"},
        {"statuses of one balance and of several reach the status delegate, each with the error",
         [](RouterScene& s) {
             // The router exposes the delegate through its interface, so it is cast back to the
             // recorder the scene installed. A failed cast gives a text that cannot match instead
             // of a null dereference.
             const auto recorder = std::dynamic_pointer_cast<testing::RecordingStatusDelegate>(
                 s.router->loadingTransactionsStatusDelegate());
             const auto a = testing::balanceOfBank("a", "c", OBBankHelper::kSaltedge);
             const auto b = testing::balanceOfBank("b", "c", OBBankHelper::kPlaid);
             // Two requests must give three lines: one for the single balance, then one for each
             // of the pair in the order given. The error code appears on both of the latter and is
             // absent where no error was passed.
             s.router->changeStatusOnBalance(a, OBLoadTransactionsStatus::waiting, std::nullopt);
             s.router->changeStatusOnBalances({a, b}, OBLoadTransactionsStatus::ended,
                                              fnd::Error("E", 7));
             return recorder ? joined(recorder->lines()) : "(no recorder)";
         },
         "a:waiting;a:ended:7;b:ended:7"},
        {"duplicates come from the provider of the balance's bank with its answer, else from "
         "nobody",
         [](RouterScene& s) {
             // The scripted error works as a fingerprint: "SE3" in the answer shows that the
             // provider's own result came through unchanged.
             s.saltedge->errorAnswer = fnd::Error("SE", 3);
             std::string answer = "(not called)";
             s.router->loadDuplicateTransactionsForBalance(
                 testing::balanceOfBank("k", "a", OBBankHelper::kSaltedge), nullptr,
                 [&answer](const auto&, const auto&, const std::optional<fnd::Error>& error) {
                     answer = error ? error->domain + std::to_string(error->code) : "none";
                 });
             // Neither balance may lead to a request. The first has a source without provider. The
             // second names Plaid, which does have one, but is built with `false` as its last
             // argument, and Plaid's recording must stay empty. A completion that ran anyway would
             // append " again".
             for (const auto& other : {testing::balanceOfBank("n", "b", OBBankHelper::kNone),
                                       testing::balanceOfBank("u", "c", OBBankHelper::kPlaid, false)}) {
                 s.router->loadDuplicateTransactionsForBalance(
                     other, nullptr, [&answer](const auto&, const auto&, const auto&) { answer += " again"; });
             }
             fnd::RunLoop::main().runUntilIdle();
             // The Plaid and Partners calls are joined without a bar between them, as both have to
             // be empty.
             return answer + "|" + joined(s.saltedge->calls()) + "|" + joined(s.plaid->calls()) +
                    joined(s.partners->calls());
         },
         "SE3|loadDuplicateTransactions|"},
        {"a bank search asks every provider's source, or the sources named, and answers their "
         "banks once",
         [](RouterScene& s) {
             s.partners->searchAnswer = {testBankOf("x", OBBankHelper::kSaltedgePartners)};
             s.saltedge->searchAnswer = {testBankOf("s", OBBankHelper::kSaltedge)};
             s.plaid->searchAnswer = {testBankOf("p", OBBankHelper::kPlaid)};
             // Picks the overload by whether sources were passed, so the search over all providers
             // and the narrowed one go through the same checks.
             const auto search = [&s](const std::optional<Sources>& sources) {
                 // The completion holds shared ownership of the answers and their mutex, so a late
                 // call would still write to live memory after this helper returned. The mutex
                 // lets it run on another thread while the main loop polls.
                 auto answers = std::make_shared<std::vector<std::string>>();
                 auto mutex = std::make_shared<std::mutex>();
                 const auto completion = [answers, mutex](const auto& banks, const auto&) {
                     std::vector<std::string> codes;
                     for (const auto& bank : banks) {
                         codes.push_back(bank->bankCode() + "/" + std::to_string(bank->source()));
                     }
                     // The order of the merged banks is not what this row checks, so the codes are
                     // sorted as text to make the comparison stable.
                     std::sort(codes.begin(), codes.end());
                     std::lock_guard lock(*mutex);
                     answers->push_back(joined(codes));
                 };
                 if (sources) {
                     s.router->searchBanksWithName(std::string("har"), *sources, completion);
                 } else {
                     s.router->searchBanksWithName(std::string("har"), completion);
                 }
                 // Waiting for the first answer is not enough to show there was just one. The idle
                 // run after it lets a second answer arrive and be counted.
                 fnd::RunLoop::main().runUntil([&] {
                     std::lock_guard lock(*mutex);
                     return !answers->empty();
                 });
                 fnd::RunLoop::main().runUntilIdle();
                 std::lock_guard lock(*mutex);
                 // The number in brackets is the count of completions. It would expose a router
                 // that answered once per provider, and also an extra answer with no banks.
                 return joined(*answers) + " (" + std::to_string(answers->size()) + ")";
             };
             const std::string all = search(std::nullopt);
             // Both searches use the same scene, so the recordings add up. Partners is not named
             // this time and must still show the single "searchBanks har" from the first search.
             const std::string some = search(Sources{OBBankHelper::kPlaid, OBBankHelper::kSaltedge});
             return all + "|" + some + "|" + joined(s.partners->calls());
         },
         "p/3;s/1;x/2 (1)|p/3;s/1 (1)|searchBanks har"},
        {"accounts of a bank arrive on the main queue, not reloading",
         [](RouterScene& s) {
             // The provider answers from its own thread, so "main" in the result can only come
             // from the router moving the answer to the main queue.
             s.saltedge->answerThread = ScriptedBankProvider::AnswerThread::own;
             std::string answer;
             s.router->loadAccountsWithBank(testBankOf("a", OBBankHelper::kSaltedge),
                                            [&answer](const auto&, const auto&) {
                                                answer = fnd::isMainThread() ? "main" : "other";
                                            });
             fnd::RunLoop::main().runUntil([&] { return !answer.empty(); });
             return answer + " " + s.saltedge->calls().at(0);
         },
         "main loadAccounts a"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A new scene for each row keeps scripted answers and recorded calls from leaking into the
        // next; many rows read calls by index or count them from zero.
        RouterScene scene;
        EXPECT_EQ(row.run(scene), row.answer);
        // Drains what the row left on the main loop while its scene still exists, so leftovers do
        // not run during the next row.
        fnd::RunLoop::main().runUntilIdle();
    }
}

// Marking and unmarking duplicates on a profile made from the template.
class DuplicateMarkingTest : public testing::RouterProfileTest {
protected:
    // The base set-up runs first, since the helpers and the `transactions` store used below belong
    // to it. A failed assertion in here stops the test body from running, so no test starts
    // without the booked transaction.
    void SetUp() override {
        RouterProfileTest::SetUp();
        account = onlineBalance("acct", "harbour", OBBankHelper::kSaltedge);
        booked = transaction(Transaction::kExpense, 12);
        booked->setPrimaryKey("dup");
        booked->setCashFlow(account);
        // This import id is the link to the provider's ids: a category record stored under the
        // same id supplies them. The set-up stores no such record, so a test that wants a
        // successful mark has to add one.
        booked->setImportId("imp-dup");
        ASSERT_TRUE(transactions->addObject(booked).ok());
    }
    // Counts the rows with this key that are not flagged as deleted: 1 while the transaction is in
    // the ledger, 0 once it is deleted.
    int64_t live(const std::string& key) {
        return count("SELECT COUNT(*) FROM transactions WHERE isDeleted = 0 AND primaryKey = '" +
                     key + "'");
    }
    RouterScene scene;
    std::shared_ptr<Balance> account;
    std::shared_ptr<Transaction> booked;
};

// With no category record for "imp-dup" the router cannot name the transaction to the provider. It
// must report that to the caller and leave the ledger as it was, instead of deleting a transaction
// the provider never heard of.
TEST_F(DuplicateMarkingTest, AMarkWithoutTheProvidersIdSendsNothingAndKeepsTheTransaction) {
    testing::LogCapture log;
    std::optional<fnd::Error> answer;
    scene.router->markTransactionAsDuplicateForBalance(
        account, booked, [&answer](const std::optional<fnd::Error>& error) { answer = error; });
    // A fatal check, because the next line dereferences the answer. No run loop is needed: the
    // completion has to run within the call.
    ASSERT_TRUE(answer);
    EXPECT_EQ(OBPartnersProviderError::fromError(*answer)->message(),
              std::string("Transaction id is nil!"));
    EXPECT_EQ(scene.saltedge->count("markTransactionAsDuplicate"), 0u);
    EXPECT_EQ(live("dup"), 1);
    EXPECT_TRUE(log.contains(
        "OBCommonProvidersLogic: Mark duplicate: transaction id is nil! Skip transaction."));
}

TEST_F(DuplicateMarkingTest, AMarkTheProviderAcceptsDeletesTheLedgerTransaction) {
    // Ties import id "imp-dup" to the provider's account "prov-acct" and transaction "tx-77", the
    // two ids that must turn up in the request and in the log line.
    ASSERT_TRUE(records
                    ->addObject(OBCategoryObject::create("imp-dup", std::nullopt, "CARD",
                                                         "prov-acct", "tx-77"))
                    .ok());
    testing::LogCapture log;
    // The refusal has to come first. It leaves the transaction live, which the accepted round then
    // needs; in the reverse order the transaction would already be deleted when the refusal is
    // tried.
    const struct {
        std::optional<fnd::Error> providerAnswer;
        int64_t liveAfter;
    } rows[] = {{fnd::Error("Orvane.OBPartnersProviderError", 6), 1}, {std::nullopt, 0}};
    for (const auto& row : rows) {
        scene.saltedge->errorAnswer = row.providerAnswer;
        // Success is reported as an empty error, which looks the same as no report at all, so the
        // call itself is tracked separately.
        bool called = false;
        std::optional<fnd::Error> answer;
        scene.router->markTransactionAsDuplicateForBalance(
            account, booked, [&](const std::optional<fnd::Error>& error) {
                called = true;
                answer = error;
            });
        EXPECT_TRUE(called);
        EXPECT_EQ(answer.has_value(), row.providerAnswer.has_value());
        EXPECT_EQ(live("dup"), row.liveAfter);
    }
    // Two requests for "tx-77" show that the refused round also reached the provider, so the
    // surviving transaction is due to its answer and not to a request that was never sent.
    EXPECT_EQ(scene.saltedge->count("markTransactionAsDuplicate tx-77"), 2u);
    EXPECT_TRUE(
        log.contains("OBCommonProvidersLogic: Mark duplicate transaction_id = 'tx-77', "
                     "account_id = 'prov-acct', bank_id = 'harbour'"));
}

// Two halves share one log capture and one account: first a loaded transaction that lacks the
// provider's id and must be turned down, then one with the same import id that goes through.
TEST_F(DuplicateMarkingTest, AnUnmarkTheProviderAcceptsImportsTheLoadedTransaction) {
    testing::LogCapture log;
    const auto withoutId =
        testing::LoadedTransactionBuilder("imp-new").providerIds("prov-acct", "").build();
    std::optional<fnd::Error> answer;
    scene.router->unmarkTransactionAsDuplicateForBalance(
        account, withoutId, [&answer](const std::optional<fnd::Error>& error) { answer = error; });
    ASSERT_TRUE(answer);
    // The error has to come from the router itself: the provider must not be asked to unmark
    // something it cannot identify.
    EXPECT_EQ(scene.saltedge->count("unmarkTransactionAsDuplicate"), 0u);
    EXPECT_TRUE(log.contains(
        "OBCommonProvidersLogic: Mark duplicate: transaction id is nil! Skip operation."));

    const auto loaded = testing::LoadedTransactionBuilder("imp-new")
                            .providerIds("prov-acct", "tx-88")
                            .sum(31)
                            .build();
    // `answer` still holds the error of the first half. It becomes empty only if the second
    // completion overwrites it, so the two checks below show a call that reported success.
    bool called = false;
    scene.router->unmarkTransactionAsDuplicateForBalance(
        account, loaded, [&](const std::optional<fnd::Error>& error) {
            called = true;
            answer = error;
        });
    EXPECT_TRUE(called);
    EXPECT_FALSE(answer);
    EXPECT_EQ(scene.saltedge->count("unmarkTransactionAsDuplicate tx-88"), 1u);
    // The pattern accepts import ids that begin with "imp-new", whatever follows. Exactly one live
    // row, booked on "acct", shows that the transaction was imported once and into the right
    // account.
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE isDeleted = 0 AND importId LIKE "
                    "'imp-new%' AND cashFlowPrimaryKey = 'acct'"),
              1);
    EXPECT_TRUE(
        log.contains("OBCommonProvidersLogic: Unduplicate transaction_id = 'tx-88', "
                     "account_id = 'prov-acct', bank_id = 'harbour'"));
}

}  // namespace
}  // namespace orv
