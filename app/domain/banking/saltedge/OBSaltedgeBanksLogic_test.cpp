/*
 * Exercises the Salt Edge bank list end to end against zip files written into a sandbox and a
 * settings file of its own. Each test builds a logic over the fixture's shared store, feeds it an
 * archive, a canned relay reply or a hand-made cache, and compares bank codes. Loads answer before
 * they return, so the helpers collect results in a local struct and need no waiting. The settings
 * store must be closed before the sandbox that holds its file goes away.
 */
#include "app/domain/banking/saltedge/OBSaltedgeBanksLogic.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeBanksListFileUrlRequest.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeProvider.h"
#include "app/domain/banking/saltedge/testing/BankListZips.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// Answers every request with one fixed reply text, or a transport failure.
class FixedReplyClient : public OVAPIClientProtocol {
public:
    explicit FixedReplyClient(std::optional<std::string> reply) : reply_(std::move(reply)) {}
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request,
                     OVAPICompletion completion) override {
        // Recorded before the reply is made, so a test can check what was asked even when the
        // answer is a failure.
        sent.push_back(request->parameters());
        // The request names its own reply class, so the real parsing runs on the canned text.
        auto response = std::dynamic_pointer_cast<OVAPIResponse>(request->responseClass()());
        if (reply_) {
            // `value()` needs a parsed result, so a canned reply has to be valid JSON.
            response->initWithJSON(OVJSON::jsonWithJSONString(*reply_).value());
        } else {
            response->initWithError(fnd::Error("NSURLErrorDomain", -1004));
        }
        // Answered inside the call, on the caller's thread; `load` below depends on this to have
        // its outcome filled when it returns.
        completion(response);
    }
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}

    std::vector<fnd::Value::Dictionary> sent;

private:
    std::optional<std::string> reply_;
};

// Holds one settings store per test. Logics made through `logic` share it, so a second one of the
// same source sees the list and the preferred banks that the first one stored.
class SaltedgeBanksLogicTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        // The base sets up the sandbox first, since the settings file and the zip folder are
        // placed under `root()`.
        SandboxTest::SetUp();
        store_ = std::make_unique<OVUserDefaults>(OVUserDefaultsFile::initWithFile(root() / "settings.plist"));
        zips_ = root() / "zips";
        std::filesystem::create_directories(zips_);
        ASSERT_TRUE(testing::writeBankListZips(zips_));
    }
    void TearDown() override {
        // The store's file lies inside the sandbox, so the store goes before the folder does.
        store_.reset();
        SandboxTest::TearDown();
    }

    std::unique_ptr<OBSaltedgeBanksLogic> logic(OBBankSource source,
                                                std::shared_ptr<OVAPIClientProtocol> client = nullptr) {
        // The logins manager gets the short key of the same source, so preferred banks of source 1
        // and source 2 are kept apart in the one store.
        auto logins = std::make_shared<OBLoginsDataManagerV2>(*store_, OBBankHelper::shortSourceKeyWithBankSource(source));
        return std::make_unique<OBSaltedgeBanksLogic>(
            source, logins, OBSaltedgeHelper{OBSaltedgeHelper::defaultSupportedLocales(), source}, std::move(client),
            store_.get());
    }

    // Copies an archive into the download folder, as a download leaves it there.
    std::filesystem::path downloaded(const std::string& name) {
        std::filesystem::create_directories(OBSaltedgeBanksLogic::downloadFolder());
        const auto target = OBSaltedgeBanksLogic::downloadFolder() / ("test-" + name);
        // Loading removes the file it is given, so tests work on a copy and the archive in `zips_`
        // can be used again. Overwriting keeps a leftover copy of the same name from failing the
        // test here.
        std::filesystem::copy_file(zips_ / name, target, std::filesystem::copy_options::overwrite_existing);
        return target;
    }

    // Banks and error are both optional because a load may end with neither. `calls` shows whether
    // the completion ran exactly once.
    struct Outcome {
        int calls = 0;
        std::optional<OBSaltedgeBanksLogic::BankList> banks;
        std::optional<fnd::Error> error;
    };
    Outcome loadFile(OBSaltedgeBanksLogic& banks, const std::string& name) {
        Outcome outcome;
        // The lambda refers to a local variable, which is valid only because the completion runs
        // before `loadBanksFromFile` returns.
        banks.loadBanksFromFile(downloaded(name), [&](const auto& list, const auto& error) {
            ++outcome.calls;
            outcome.banks = list;
            outcome.error = error;
        });
        return outcome;
    }
    Outcome load(OBSaltedgeBanksLogic& banks) {
        Outcome outcome;
        banks.loadBanks([&](const auto& list, const auto& error) {
            ++outcome.calls;
            outcome.banks = list;
            outcome.error = error;
        });
        return outcome;
    }

    static std::vector<std::string> codes(const OBSaltedgeBanksLogic::BankList& banks) {
        std::vector<std::string> result;
        for (const auto& bank : banks) result.push_back(bank->bankCode());
        return result;
    }

    std::unique_ptr<OVUserDefaults> store_;
    std::filesystem::path zips_;
};

TEST_F(SaltedgeBanksLogicTest, EachSourceReadsItsOwnEntryOfOneArchive) {
    testing::LogCapture log;
    auto direct = logic(1);
    const auto first = loadFile(*direct, "both.zip");
    EXPECT_EQ(first.calls, 1);
    ASSERT_TRUE(first.banks) << (first.error ? first.error->localizedDescription() : "");
    EXPECT_EQ(codes(*first.banks), (std::vector<std::string>{"direct_a", "direct_b"}));
    for (const auto& bank : *first.banks) EXPECT_EQ(bank->bankSource(), 1);
    // The cache must hold the same banks in the same order as the completion received.
    EXPECT_EQ(codes(direct->banksCache().cachedBanks()), codes(*first.banks));
    EXPECT_FALSE(direct->needsLoadBanks());
    EXPECT_TRUE(log.contains("SaltedgeProvider: End load banks"));

    auto partners = logic(2);
    const auto second = loadFile(*partners, "both.zip");
    ASSERT_TRUE(second.banks);
    // The same archive gives source 2 only its own entry's bank, which shows that the entry is
    // picked by source and not by position.
    EXPECT_EQ(codes(*second.banks), std::vector<std::string>{"partner_a"});
    EXPECT_EQ(second.banks->front()->bankSource(), 2);
    EXPECT_TRUE(log.contains("SaltedgePartnersProvider: End load banks"));

    // The first entry of the name wins.
    auto again = logic(1);
    const auto twice = loadFile(*again, "twice.zip");
    ASSERT_TRUE(twice.banks);
    EXPECT_EQ(codes(*twice.banks), std::vector<std::string>{"first"});
    // Nothing is left of the downloads.
    EXPECT_TRUE(std::filesystem::is_empty(OBSaltedgeBanksLogic::downloadFolder()));
}

TEST_F(SaltedgeBanksLogicTest, HostileArchivesAreRefusedAndChangeNothing) {
    struct HostileCase {
        const char* zip;
        bool withError;
        const char* errorDomain;
    };
    // Rows with an error fail in decoding or in the provider's own checks. Rows without one end
    // with neither banks nor error, so the completion's two empty values are an expected outcome
    // and not a lost result.
    const std::vector<HostileCase> cases = {
        {"no-items.zip", true, OVSaltedgeProvider::kDecodingErrorDomain},
        {"bad-entry.zip", true, OVSaltedgeProvider::kDecodingErrorDomain},
        {"huge.zip", true, OBPartnersProviderError::kDomain},
        {"short.zip", true, OBPartnersProviderError::kDomain},
        {"long.zip", true, OBPartnersProviderError::kDomain},
        {"cut.zip", false, ""},
        {"text.zip", false, ""},
        {"no-entry.zip", false, ""},
    };
    auto banks = logic(1);
    // A good list is loaded first, so that each refused archive has something it could damage.
    ASSERT_TRUE(loadFile(*banks, "both.zip").banks);
    const auto before = codes(banks->banksCache().cachedBanks());
    const auto fileBefore = banks->banksCache().path();
    ASSERT_TRUE(std::filesystem::exists(fileBefore));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zip);
        const auto outcome = loadFile(*banks, c.zip);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.banks);
        EXPECT_EQ(outcome.error.has_value(), c.withError);
        if (outcome.error) {
            EXPECT_EQ(outcome.error->domain, c.errorDomain);
        }
        EXPECT_EQ(codes(banks->banksCache().cachedBanks()), before);
        EXPECT_TRUE(std::filesystem::is_empty(OBSaltedgeBanksLogic::downloadFolder()));
        // A fresh cache of the source reads the same file.
        OBBankCache reread(1, *store_);
        // Reading through a second cache proves that the stored file is unchanged, and not just
        // the list held in memory by the first.
        EXPECT_EQ(codes(reread.cachedBanks()), before);
    }
}

TEST_F(SaltedgeBanksLogicTest, TheRelayReplyDecidesWhetherAnythingIsDownloaded) {
    struct ReplyCase {
        const char* name;
        std::optional<std::string> reply;
        bool withError;
        std::optional<std::string> message;
        bool errorLine;
    };
    // `message` is compared only where it is set. `errorLine` is true where the relay or the
    // transport failed; a refused address is an error too, but does not write the "Failed fetch"
    // line.
    const std::vector<ReplyCase> cases = {
        {"an http address", R"({"Status":0,"Error":null,"Response":{"FileURL":"http://127.0.0.1:1/ob/files/t"}})",
         true, "Bank list address refused", false},
        {"an ftp address", R"({"Status":0,"Error":null,"Response":{"FileURL":"ftp://127.0.0.1/banks.zip"}})", true,
         "Bank list address refused", false},
        {"no address", R"({"Status":0,"Error":null,"Response":{}})", false, std::nullopt, false},
        {"a relay error", R"({"Status":1,"Response":null,"Error":{"ErrorType":"ObBase/CustomerNotFound","Message":"none"}})",
         true, std::nullopt, true},
        {"a transport failure", std::nullopt, true, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture log;
        auto client = std::make_shared<FixedReplyClient>(c.reply);
        auto banks = logic(2, client);
        const auto outcome = load(*banks);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.banks);
        EXPECT_EQ(outcome.error.has_value(), c.withError);
        if (c.message) {
            ASSERT_TRUE(outcome.error);
            const auto refused = OBPartnersProviderError::fromError(*outcome.error);
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->errorCase(), OBPartnersProviderError::Case::unknown);
            EXPECT_EQ(refused->message(), c.message);
        }
        EXPECT_EQ(log.contains("SaltedgePartnersProvider: Failed fetch providers file URL! Error: "), c.errorLine);
        EXPECT_TRUE(log.contains("SaltedgePartnersProvider: Start load banks"));
        // One request per load: a failed reply is not asked for again.
        ASSERT_EQ(client->sent.size(), 1u);
        EXPECT_EQ(client->sent[0], (fnd::Value::Dictionary{{"Provider", "SaltedgePartners"},
                                                           {"APIRequest", "Providers/ListFile"}}));
        // With nothing stored the list still counts as needing a load, so a later call can try
        // again.
        EXPECT_TRUE(banks->banksCache().cachedBanks().empty());
        EXPECT_TRUE(banks->needsLoadBanks());
    }
}

TEST_F(SaltedgeBanksLogicTest, SearchListsExactMatchesBeforePrefixMatches) {
    auto banks = logic(1);
    // The names cover a word at the start, a word at the end, an accent, and mixed white space
    // inside a name.
    const std::vector<std::pair<const char*, const char*>> named = {
        {"banking_group", "Banking Group"}, {"first_bank", "First Bank"},
        {"first_bank_of_tests", "First Bank of Tests"}, {"open_banking", "Open Banking Bankers"},
        {"eco", "Éco Banque"}, {"spaced", "Two  Spaces\nBank"},
    };
    OBSaltedgeBanksLogic::BankList cached;
    for (const auto& [code, name] : named) {
        auto bank = banking::OBBank::bankWithBankCode(std::string(code), std::string(name), 1);
        cached.push_back(bank);
    }
    // Filling the cache directly leaves archives and conversion out of this test; the cache order
    // is the order above.
    banks->banksCache().cacheBankArray(cached);

    struct QueryCase {
        std::optional<std::string> query;
        std::vector<std::string> found;
    };
    // The first query is trimmed and lower-cased to "bank". It equals a word of "First Bank",
    // "First Bank of Tests" and "Two  Spaces\nBank", so these come first in cache order. "Banking
    // Group" and "Open Banking Bankers" only begin with it and follow; "Banque" does not match.
    // "ban" equals no word, so all six come back as prefix matches in plain cache order.
    const std::vector<QueryCase> cases = {
        {"  BANK \n", {"first_bank", "first_bank_of_tests", "spaced", "banking_group", "open_banking"}},
        {"bank of", {"first_bank_of_tests"}},
        {"ban", {"banking_group", "first_bank", "first_bank_of_tests", "open_banking", "eco", "spaced"}},
        {"e", {}},
        {"é", {"eco"}},
        {"ÉCO", {"eco"}},
        {"spaces bank", {"spaced"}},
        {"two  spaces", {"spaced"}},
        {"first bank", {"first_bank", "first_bank_of_tests"}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.value_or("(none)"));
        std::vector<std::string> found;
        banks->searchBanks(c.query, [&](const auto& list) { found = codes(list); });
        EXPECT_EQ(found, c.found);
    }
    // A new logic over the same stored list searches the same.
    EXPECT_EQ(codes(logic(1)->searchBanks(std::string("bank of"))), std::vector<std::string>{"first_bank_of_tests"});
}

TEST_F(SaltedgeBanksLogicTest, PreferredBanksFollowTheStoredOrderAndSkipUnknownCodes) {
    auto banks = logic(1);
    ASSERT_TRUE(loadFile(*banks, "both.zip").banks);
    // This key has to be the one `logic(1)` derives for its own manager, or the codes added here
    // would not be found.
    OBLoginsDataManagerV2 logins(*store_, "Saltedge");
    // "direct_b" is stored before "direct_a", the reverse of the bank list, to show which order
    // wins. "gone_bank" is in no list, and "partner_a" belongs to the other source's entry, so
    // both are skipped.
    for (const char* code : {"direct_b", "gone_bank", "direct_a", "partner_a"}) {
        logins.addPreferredBank(code, "profile-1");
    }
    EXPECT_EQ(codes(banks->preferredBanks("profile-1")), (std::vector<std::string>{"direct_b", "direct_a"}));
    // A profile with no stored codes gives an empty list.
    EXPECT_TRUE(banks->preferredBanks("profile-2").empty());
}

}  // namespace
}  // namespace orv
