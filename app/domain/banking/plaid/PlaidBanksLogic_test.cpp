/*
 * Exercises the Plaid bank list from archive to search result, inside a sandbox folder with its
 * own settings file. Archives are copied into the download folder and loaded directly, while the
 * relay path is driven by a client with a fixed reply. Several tests build a second logic over the
 * same store, which shows what was persisted as opposed to what one object holds in memory. The
 * search and preferred-bank tests then check order and duplicates as well as membership.
 */
#include "app/domain/banking/plaid/PlaidBanksLogic.h"

#include <gtest/gtest.h>

#include <future>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/domain/banking/plaid/BankItemsList.h"
#include "app/domain/banking/plaid/loading/OBPlaidModels.h"
#include "app/domain/banking/plaid/api/testing/PlaidFixedReplyClient.h"
#include "app/domain/banking/plaid/testing/PlaidInstitutionZips.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// Records what a completion delivered. `calls` exposes a completion that ran twice or not at all,
// and the two optionals are kept apart because a load may end with neither banks nor an error.
struct PlaidLoadOutcome {
    int calls = 0;
    std::optional<PlaidBanksLogic::BankList> banks;
    std::optional<fnd::Error> error;
};

std::vector<std::string> plaidCodes(const PlaidBanksLogic::BankList& banks) {
    std::vector<std::string> result;
    // A bank without a code shows as "-", so it still takes its place in the compared list instead
    // of vanishing from it.
    for (const auto& bank : banks) result.push_back(bank->optionalBankCode().value_or("-"));
    return result;
}


class PlaidBanksLogicTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the settings file and the archives are placed under
        // `root()`.
        SandboxTest::SetUp();
        store_ = std::make_unique<OVUserDefaults>(OVUserDefaultsFile::initWithFile(root() / "settings.plist"));
        zips_ = root() / "zips";
        std::filesystem::create_directories(zips_);
        ASSERT_TRUE(testing::writePlaidInstitutionZips(zips_));
        logins_ = std::make_shared<OBLoginsDataManagerV2>(*store_, "Plaid");
    }
    void TearDown() override {
        // Released in the reverse order of creation, the manager before the store it was made
        // from, and both before the sandbox is torn down.
        logins_.reset();
        store_.reset();
        SandboxTest::TearDown();
    }

    // Each logic made here shares the one store, so a later instance can read the list an earlier
    // one cached.
    std::unique_ptr<PlaidBanksLogic> logic(std::shared_ptr<OVAPIClientProtocol> client = nullptr) {
        return std::make_unique<PlaidBanksLogic>(logins_, std::move(client), store_.get());
    }

    // Copies an archive into the download folder, as a download leaves it there.
    std::filesystem::path downloaded(const std::string& name) {
        // A load removes the file it is given. Working on a copy keeps the archive in `zips_`
        // available, so a test can load "good.zip" or "huge.zip" repeatedly.
        std::filesystem::create_directories(PlaidBanksLogic::downloadFolder());
        const auto target = PlaidBanksLogic::downloadFolder() / ("test-" + name);
        std::filesystem::copy_file(zips_ / name, target, std::filesystem::copy_options::overwrite_existing);
        return target;
    }

    PlaidLoadOutcome loadFile(PlaidBanksLogic& banks, const std::string& name) {
        PlaidLoadOutcome outcome;
        // The lambda writes to a local by reference and the outcome is returned straight after, so
        // this helper relies on the completion running before the call returns.
        banks.loadBanksFromFile(downloaded(name), [&](const auto& list, const auto& error) {
            ++outcome.calls;
            outcome.banks = list;
            outcome.error = error;
        });
        return outcome;
    }

    // loadBanks blocks, so it runs off the main thread as its callers do.
    static PlaidLoadOutcome load(PlaidBanksLogic& banks) {
        // `std::launch::async` forces a separate thread, where the default policy could defer the
        // work to the caller's. Waiting in `get()` keeps the captured reference to `banks` valid
        // throughout.
        return std::async(std::launch::async, [&banks] {
                   PlaidLoadOutcome outcome;
                   banks.loadBanks([&](const auto& list, const auto& error) {
                       ++outcome.calls;
                       outcome.banks = list;
                       outcome.error = error;
                   });
                   return outcome;
               })
            .get();
    }

    std::unique_ptr<OVUserDefaults> store_;
    std::filesystem::path zips_;
    std::shared_ptr<OBLoginsDataManagerV2> logins_;
};

// Follows one successful load through its result, the cache state and a fresh instance, then
// replaces the list twice, the last time with an empty one.
TEST_F(PlaidBanksLogicTest, TheInstitutionsEntryBecomesTheCachedBanks) {
    testing::LogCapture log;
    auto banks = logic();
    EXPECT_TRUE(banks->banksCache().needUpdate());
    const auto loaded = loadFile(*banks, "good.zip");
    EXPECT_EQ(loaded.calls, 1);
    ASSERT_TRUE(loaded.banks) << (loaded.error ? loaded.error->localizedDescription() : "");
    EXPECT_FALSE(loaded.error);
    // Three banks are delivered, the last without a code. The fresh instance below finds only the
    // first two, so the delivered list and the stored one differ by that bank.
    EXPECT_EQ(plaidCodes(*loaded.banks), (std::vector<std::string>{"ins_a", "ins_b", "-"}));
    const auto& first = *loaded.banks->front();
    EXPECT_EQ(first.name(), "Bank of Nowhere");
    EXPECT_EQ(first.countryCode(), "CA");
    EXPECT_EQ(first.bankSource(), OBBankHelper::kPlaid);
    EXPECT_FALSE(first.isOAuth());
    EXPECT_TRUE((*loaded.banks)[1]->isOAuth());
    EXPECT_FALSE((*loaded.banks)[2]->countryCode());
    EXPECT_FALSE(banks->banksCache().needUpdate());
    EXPECT_TRUE(log.contains("PlaidProvider: End load banks"));

    // A logic made afresh reads the list back from the cache, OAuth flags included (the stored
    // form keeps only banks with a code).
    auto later = logic();
    const auto cached = later->banksCache().cachedBanks();
    EXPECT_EQ(plaidCodes(cached), (std::vector<std::string>{"ins_a", "ins_b"}));
    EXPECT_TRUE(later->cachedBank("ins_b")->isOAuth());
    EXPECT_EQ(later->cachedBank("ins_a")->name(), "Bank of Nowhere");
    // An unknown code gives a null pointer, so callers have to test the result before using it.
    EXPECT_FALSE(later->cachedBank("ins_z"));

    const auto twice = loadFile(*banks, "twice.zip");
    ASSERT_TRUE(twice.banks);
    EXPECT_EQ(plaidCodes(*twice.banks), std::vector<std::string>{"first"});

    // An institution file with no banks counts as a successful load: the list is present but
    // empty, there is no error, and the earlier banks are gone from the cache.
    const auto empty = loadFile(*banks, "empty.zip");
    ASSERT_TRUE(empty.banks);
    EXPECT_TRUE(empty.banks->empty());
    EXPECT_FALSE(empty.error);
    EXPECT_TRUE(banks->banksCache().cachedBanks().empty());
    EXPECT_TRUE(std::filesystem::is_empty(PlaidBanksLogic::downloadFolder()));
}

// A good list is loaded first, so that "unchanged" means two known banks are still stored and not
// merely that an empty cache stayed empty.
TEST_F(PlaidBanksLogicTest, HostileArchivesAreRefusedAndChangeNothing) {
    auto banks = logic();
    ASSERT_TRUE(loadFile(*banks, "good.zip").banks);
    // Two snapshots are needed: `before` is this object's own list, `storedBefore` the one a new
    // instance reads from the store. A refused archive must alter neither.
    const auto before = plaidCodes(banks->banksCache().cachedBanks());
    const auto storedBefore = plaidCodes(logic()->banksCache().cachedBanks());
    ASSERT_EQ(storedBefore.size(), 2u);
    struct Case {
        const char* file;
        // False marks archives whose load ends with neither banks nor an error; true marks those
        // that must report one. "text.zip" is of the first kind, "not-json.zip" of the second.
        bool error;
    };
    const Case cases[] = {
        {"no-entry.zip", false},   {"text.zip", false},         {"cut.zip", false},
        {"no-items.zip", true},    {"no-oauth.zip", true},      {"null-oauth.zip", true},
        {"text-oauth.zip", true},  {"bad-countries.zip", true}, {"not-json.zip", true},
        {"huge.zip", true},        {"short.zip", true},         {"long.zip", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto outcome = loadFile(*banks, c.file);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.banks);
        EXPECT_EQ(outcome.error.has_value(), c.error);
        EXPECT_EQ(plaidCodes(banks->banksCache().cachedBanks()), before);
        // A new logic is built for every case, because the long-lived one could still show the old
        // list after the store had been overwritten.
        EXPECT_EQ(plaidCodes(logic()->banksCache().cachedBanks()), storedBefore);
        // Failed loads have to clean up too: the copied archive must be gone from the folder after
        // every refusal.
        EXPECT_TRUE(std::filesystem::is_empty(PlaidBanksLogic::downloadFolder()));
    }
    // The loop only checks that an error exists. These two loads also pin its kind: the oversized
    // case converts to a provider error, while the missing field comes from the decoder and names
    // the path of the item at fault.
    const auto huge = loadFile(*banks, "huge.zip");
    ASSERT_TRUE(huge.error);
    EXPECT_TRUE(OBPartnersProviderError::fromError(*huge.error));
    const auto missing = loadFile(*banks, "no-oauth.zip");
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->domain, BankItemsList::kDecodingErrorDomain);
    EXPECT_NE(missing.error->localizedDescription().find("Items[1].oauth"), std::string::npos);
}

// Runs whole loads against four relay outcomes: no reply, an error reply, a `FileURL` of the wrong
// type and an address that is refused. None yields banks, and only the wrongly typed `FileURL`
// ends without an error.
TEST_F(PlaidBanksLogicTest, TheRelayReplyDecidesWhetherAnythingIsDownloaded) {
    testing::LogCapture log;
    struct Case {
        std::optional<std::string> reply;
        bool error;
        bool logged;
    };
    const Case cases[] = {
        {std::nullopt, true, true},
        {R"({"Status":1,"Response":null,"Error":{"ErrorType":"ObBase/X","Message":"m"}})", true, true},
        {R"({"Status":0,"Response":{"FileURL":7}})", false, false},
        {R"({"Status":0,"Response":{"FileURL":"http://127.0.0.1:1/files/x"}})", true, false},
    };
    // Fills the shared store beforehand, so each logic created in the loop starts with two cached
    // banks and can prove that a failed load keeps them.
    auto seeded = logic();
    ASSERT_TRUE(loadFile(*seeded, "good.zip").banks);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.value_or("transport failure"));
        auto client = std::make_shared<testing::PlaidFixedReplyClient>(c.reply);
        auto banks = logic(client);
        const auto outcome = load(*banks);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.banks);
        EXPECT_EQ(outcome.error.has_value(), c.error);
        // Comparing the whole vector also proves that exactly one request was sent, so a failed
        // load does not ask the relay again.
        EXPECT_EQ(client->sent, std::vector<std::string>{"/ob/plaid/request-to-provider"});
        EXPECT_EQ(plaidCodes(banks->banksCache().cachedBanks()), (std::vector<std::string>{"ins_a", "ins_b"}));
    }
    EXPECT_TRUE(log.contains("PlaidProvider: Start load banks"));
    EXPECT_EQ(log.flagOf("PlaidProvider: Failed fetch providers file URL! Error: "), kLogFlagError);
    const auto refused = load(*logic(std::make_shared<testing::PlaidFixedReplyClient>(
        R"({"Status":0,"Response":{"FileURL":"http://127.0.0.1:1/files/x"}})")));
    ASSERT_TRUE(refused.error);
    // The message separates an address turned down by the loader from a connection that was tried
    // and failed; the mere presence of an error would not tell them apart.
    EXPECT_EQ(refused.error->localizedDescription(), "Bank list address refused");
}

// The load blocks its thread twice: a debug build refuses it on the main thread.
TEST_F(PlaidBanksLogicTest, LoadingOnTheMainThreadIsRefusedInDebugBuilds) {
    // The threadsafe style runs the test binary anew for the child process instead of continuing
    // from a bare fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto banks = logic(std::make_shared<testing::PlaidFixedReplyClient>(std::nullopt));
    // Where NDEBUG is defined, this macro just executes the statement and expects no death. The
    // client without a reply then lets the load end before any download.
    EXPECT_DEBUG_DEATH(banks->loadBanks(nullptr), "off the main thread");
}

// Builds a bank through the Plaid model conversion, so search tests can choose codes and names
// freely without an archive. An absent name stays absent.
std::shared_ptr<banking::OBBank> namedBank(const std::string& code, std::optional<std::string> name) {
    auto institution = std::make_shared<OVPlaidProvider>();
    institution->setInstitutionId(code);
    institution->setName(std::move(name));
    return OBPlaidModels::bankWithPlaidProvider(institution, OBBankHelper::kPlaid);
}

TEST_F(PlaidBanksLogicTest, SearchingExactMatchesFirstThenPrefixes) {
    auto banks = logic();
    // The order of this array is part of the test, because matches within a group come back in
    // cache order. The double blank in "Twin  Rivers" is deliberate: it creates the empty word
    // that the blank query matches.
    banks->banksCache().cacheBankArray({namedBank("union", "Banking Union"), namedBank("of", "Bank of Nowhere"),
                                        namedBank("nowhere", "Nowhere Bank"),
                                        namedBank("fnbn", "First National Bank Nevada"),
                                        namedBank("accent", "Banque Société Générale"),
                                        namedBank("nameless", std::nullopt), namedBank("two", "Twin  Rivers")});
    struct Case {
        std::optional<std::string> query;
        std::vector<std::string> codes;
    };
    // For "bank", three names contain it as a whole word and come first; "Banking Union" merely
    // begins with it, so it comes last although it is first in the cache. For "n" nothing is
    // equal: "Nowhere Bank" counts once by its beginning, and "First National Bank Nevada" twice,
    // for "National" and "Nevada". "of nowh" is found through the run of words "of nowhere". Case
    // is ignored but accents are not, so "societe" finds nothing.
    const Case cases[] = {
        {"bank", {"of", "nowhere", "fnbn", "union"}},
        {" BaNk \n", {"of", "nowhere", "fnbn", "union"}},
        {"n", {"of", "nowhere", "fnbn", "fnbn"}},
        {"of nowh", {"of"}},
        {"nowhere bank", {"nowhere"}},
        {"national bank ne", {"fnbn"}},
        {"société", {"accent"}},
        {"societe", {}},
        {"SOCIÉTÉ", {"accent"}},
        {"rivers", {"two"}},
        // A blank query equals the empty name and the empty word of a double blank, and begins
        // every other name.
        {"   ", {"nameless", "two", "union", "of", "nowhere", "fnbn", "accent"}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.value_or("(none)"));
        // The optional tells a completion that never ran from one that delivered an empty list.
        // Checking it right after the call also shows that the search completes synchronously.
        std::optional<PlaidBanksLogic::BankList> found;
        banks->searchBanks(c.query, [&](const PlaidBanksLogic::BankList& list) { found = list; });
        ASSERT_TRUE(found);
        EXPECT_EQ(plaidCodes(*found), c.codes);
    }
}

TEST_F(PlaidBanksLogicTest, PreferredBanksInStoredOrderWithoutUnknownCodes) {
    auto banks = logic();
    // Nothing is loaded or stored for the profile yet, and the answer is an empty list. The
    // explicit `std::string` selects the overload taking a profile key.
    EXPECT_TRUE(banks->preferredBanks(std::string("profile-1")).empty());
    ASSERT_TRUE(loadFile(*banks, "good.zip").banks);
    // Codes are added as b, gone, a, while the cache holds a before b. The expected b, a therefore
    // proves that the stored order wins and that "ins_gone", which no cached bank has, is skipped
    // without leaving a gap.
    logins_->addPreferredBank("ins_b", "profile-1");
    logins_->addPreferredBank("ins_gone", "profile-1");
    logins_->addPreferredBank("ins_a", "profile-1");
    logins_->addPreferredBank("ins_a", "profile-2");
    EXPECT_EQ(plaidCodes(banks->preferredBanks(std::string("profile-1"))),
              (std::vector<std::string>{"ins_b", "ins_a"}));
    // The second profile sees only its own code, and the third, which has none, gets an empty
    // list, so preferences do not leak between profiles.
    EXPECT_EQ(plaidCodes(banks->preferredBanks(std::string("profile-2"))), std::vector<std::string>{"ins_a"});
    EXPECT_TRUE(banks->preferredBanks(std::string("profile-3")).empty());
}

}  // namespace
}  // namespace orv
