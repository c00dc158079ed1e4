/*
 * Exercises the Salt Edge bank list and requests against a running relay server, once for each
 * store type. The fixture points the cloud services at the server, opens a settings file in a
 * temporary folder and registers the record factories, which the replies need to build Salt Edge
 * objects. One test compares the loaded banks with what python3 reads from the same relay file;
 * the other makes a connection and follows it through its accounts and transactions to the error
 * replies.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/saltedge/OBSaltedgeBanksLogic.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeSessionParams.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeTransactionsConverter.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeBanksListFileUrlRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetAccountsRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetBankRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetConnectionRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetTransactionsRequest.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeConnection.h"
#include "app/domain/banking/saltedge/loading/testing/SaltedgeRelay.h"
#include "app/domain/banking/providers/OVOnlineBankingAPIGetConnectionsRequest.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "server/store/testing/StoreFixture.h"

namespace orv {
namespace {

// The settings file lives in folder_, and both are made anew for each test, so preferred banks and
// cached state do not pass from one test to the next.
class SaltedgeOnRelayTest : public testing::RelayTest {
protected:
    void SetUp() override {
        RelayTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // checked here before server_ is used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        testing::useCloudServicesOf(*server_);
        folder_ = std::make_unique<fnd::testing::TemporaryFolder>();
        settings_ = std::make_unique<OVUserDefaults>(
            OVUserDefaultsFile::initWithFile(folder_->path() / "settings.plist"));
        OBSaltedgeModels::registerRecordFactories();
    }
    // GoogleTest calls this after a skipped SetUp too, when both pointers are still null, which
    // reset accepts. The static factories are cleared so that later tests do not inherit them, and
    // the settings are released before the folder that holds their file.
    void TearDown() override {
        banking::OBBank::setSaltedgeRecordFactory(nullptr);
        OVAPIOnlineBankingConnection::setSaltedgeConnectionFactory(nullptr);
        settings_.reset();
        folder_.reset();
        RelayTest::TearDown();
    }

    // Each call makes a new logins manager, but all of them work on settings_, so what one manager
    // stores there can be seen by the others.
    std::unique_ptr<OBSaltedgeBanksLogic> banksLogic(OBBankSource source, const testing::CloudTestUser& who) {
        auto logins = std::make_shared<OBLoginsDataManagerV2>(*settings_,
                                                              OBBankHelper::shortSourceKeyWithBankSource(source));
        return std::make_unique<OBSaltedgeBanksLogic>(
            source, logins, OBSaltedgeHelper{OBSaltedgeHelper::defaultSupportedLocales(), source}, who.client,
            settings_.get());
    }

    // The codes of the active, not file-mode banks of each entry of the relay's bank-list file,
    // as python3's zipfile reads them.
    nlohmann::json entriesReadByPython(const testing::CloudTestUser& who) {
        const auto reply = std::dynamic_pointer_cast<OVOBAPISaltedgeBanksListFileUrlResponse>(
            testing::sendToRelay(*who.client, std::make_shared<OVOBAPISaltedgeBanksListFileUrlRequest>("Saltedge")));
        // The null returned here is not a JSON object, so the calling test stops at its is_object
        // check.
        if (!reply || !reply->fileUrl()) {
            ADD_FAILURE() << "no file address";
            return nullptr;
        }
        const auto zip = folder_->path() / "relay.zip";
        // curl is given the server's own CA file, as it would otherwise check the server's
        // certificate against the system's authorities.
        testing::commandOutput("curl -s --cacert '" + server_->caFile() + "' -o '" + zip.string() + "' '" +
                               *reply->fileUrl() + "'");
        // The expected codes come from Python's own zip and JSON readers, so a mistake in the
        // application's unpacking or filtering cannot hide in both results. A bank without a
        // "mode" counts as not file-mode; one without a "status" is dropped.
        const std::string script =
            "import json,sys,zipfile\n"
            "z=zipfile.ZipFile(sys.argv[1])\n"
            "out={}\n"
            "for n in ('v5.txt','providers.txt'):\n"
            "  items=json.loads(z.read(n))['Items']\n"
            "  out[n]=[i['code'] for i in items if i.get('status')=='active' and i.get('mode')!='file']\n"
            "print(json.dumps(out))\n";
        const auto scriptFile = folder_->path() / "read.py";
        // The file is closed before python3 starts, so that the buffered script text has reached
        // the disk.
        if (FILE* file = std::fopen(scriptFile.c_str(), "w")) {
            std::fputs(script.c_str(), file);
            std::fclose(file);
        }
        // With exceptions switched off, output that is not JSON gives a discarded value instead of
        // a throw, and the caller's is_object check reports it.
        return nlohmann::json::parse(testing::commandOutput("python3 '" + scriptFile.string() + "' '" + zip.string() + "'"),
                                     nullptr, false);
    }

    static std::vector<std::string> codes(const OBSaltedgeBanksLogic::BankList& banks) {
        std::vector<std::string> result;
        for (const auto& bank : banks) result.push_back(bank->bankCode());
        return result;
    }

    std::unique_ptr<fnd::testing::TemporaryFolder> folder_;
    std::unique_ptr<OVUserDefaults> settings_;
};

TEST_P(SaltedgeOnRelayTest, BothSourcesLoadTheRelayFileAndSearchAndListPreferredBanks) {
    const auto alice = testing::cloudTestUser(*server_, "alice-salt1");
    const auto python = entriesReadByPython(alice);
    ASSERT_TRUE(python.is_object()) << python.dump();

    // The sources 1 and 2 read different entries of the same relay file, so each is compared with
    // its own list.
    auto direct = banksLogic(1, alice);
    auto partners = banksLogic(2, alice);
    for (auto* logic : {direct.get(), partners.get()}) {
        SCOPED_TRACE(logic->providerSource());
        int calls = 0;
        std::optional<OBSaltedgeBanksLogic::BankList> loaded;
        std::optional<fnd::Error> failure;
        logic->loadBanks([&](const auto& banks, const auto& error) {
            ++calls;
            loaded = banks;
            failure = error;
        });
        // Nothing waits between the call and this check: the callback must have run exactly once
        // by the time loadBanks returns.
        EXPECT_EQ(calls, 1);
        ASSERT_TRUE(loaded) << (failure ? failure->localizedDescription() : "no banks");
        const char* entry = logic->providerSource() == 1 ? "v5.txt" : "providers.txt";
        // Compares vectors, so the order of the banks in the file must be kept as well as their
        // codes.
        EXPECT_EQ(codes(*loaded), python[entry].get<std::vector<std::string>>());
        for (const auto& bank : *loaded) {
            EXPECT_EQ(bank->bankSource(), logic->providerSource());
            EXPECT_TRUE(std::dynamic_pointer_cast<OVSaltedgeProvider>(bank->bankObject()));
        }
        // The load must also fill the cache with the same banks, after which no further load is
        // asked for.
        EXPECT_EQ(codes(logic->banksCache().cachedBanks()), codes(*loaded));
        EXPECT_FALSE(logic->needsLoadBanks());
        // The folder may be missing or empty, but a download must not be left behind in it.
        EXPECT_TRUE(!std::filesystem::exists(OBSaltedgeBanksLogic::downloadFolder()) ||
                    std::filesystem::is_empty(OBSaltedgeBanksLogic::downloadFolder()));
    }
    // Blanks around the text and the case of its letters do not matter to the search: " OAUTH "
    // finds fakebank_oauth_xf.
    EXPECT_EQ(codes(direct->searchBanks(std::string(" OAUTH "))), std::vector<std::string>{"fakebank_oauth_xf"});
    EXPECT_EQ(codes(partners->searchBanks(std::string("fake new"))), std::vector<std::string>{"partnerbank_new_xf"});
    EXPECT_TRUE(direct->searchBanks(std::string("fake file")).empty());

    // This separate manager writes to the settings that direct reads. Three codes are added and
    // two come back: fakebank_file_xf is not offered as a preferred bank.
    OBLoginsDataManagerV2 logins(*settings_, "Saltedge");
    logins.addPreferredBank("fakebank_partial_xf", "p1");
    logins.addPreferredBank("fakebank_file_xf", "p1");
    logins.addPreferredBank("fakebank_three_xf", "p1");
    EXPECT_EQ(codes(direct->preferredBanks("p1")),
              (std::vector<std::string>{"fakebank_partial_xf", "fakebank_three_xf"}));
}

TEST_P(SaltedgeOnRelayTest, RequestsReadTheRelaysConnectionAccountsAndTransactionPages) {
    // The list below must hold exactly one connection, so this user must not have any before the
    // test.
    const auto bob = testing::cloudTestUser(*server_, "bob-salt1");
    const std::string connectionId =
        testing::connectThroughPage(*server_, *bob.client, std::make_shared<testing::NewConnectionSession>("fakebank_three_xf"));
    ASSERT_FALSE(connectionId.empty());

    // The relay's list and its "Connection/Show" give the same record.
    const auto listed = std::dynamic_pointer_cast<OVOnlineBankingAPIGetConnectionsResponse>(
        testing::sendToRelay(*bob.client, std::make_shared<OVOnlineBankingAPIGetConnectionsRequest>("Saltedge")));
    // The order of the conditions matters: the reply and its list are checked before the size, and
    // front() below needs an element.
    ASSERT_TRUE(listed && listed->connections() && listed->connections()->size() == 1u);
    const auto& fromList = *listed->connections()->front();
    EXPECT_TRUE(std::dynamic_pointer_cast<OVSaltedgeConnection>(fromList.saltedgeConnection));
    EXPECT_TRUE(fromList.inProgress);  // the new attempt is at its first stage

    std::shared_ptr<OVAPIOnlineBankingConnection> shown;
    // Asks again until the attempt is over, at most ten times and without a pause. If it is still
    // running after the tenth reply, the inProgress check below fails rather than the test
    // hanging.
    for (int call = 0; call < 10; ++call) {
        const auto reply = std::dynamic_pointer_cast<OVOBAPISaltedgeGetConnectionResponse>(testing::sendToRelay(
            *bob.client, std::make_shared<OVOBAPISaltedgeGetConnectionRequest>("Saltedge", connectionId)));
        ASSERT_TRUE(reply && reply->connection());
        shown = reply->connection();
        if (!shown->inProgress) break;
    }
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->inProgress);
    EXPECT_EQ(shown->identifier, connectionId);
    EXPECT_EQ(shown->providerCode, "fakebank_three_xf");
    EXPECT_EQ(shown->status, "active");
    const auto saltedge = std::dynamic_pointer_cast<OVSaltedgeConnection>(shown->saltedgeConnection);
    ASSERT_TRUE(saltedge);
    // A finished attempt shows in three places: a success time, "finish" as its last stage, and a
    // time for the next possible refresh on the connection itself.
    EXPECT_TRUE(saltedge->lastAttempt()->successAt());
    EXPECT_EQ(saltedge->lastAttempt()->lastStage()->name(), "finish");
    EXPECT_TRUE(saltedge->nextRefreshPossibleAt());

    const auto accounts = std::dynamic_pointer_cast<OVOBAPISaltedgeGetAccountsResponse>(testing::sendToRelay(
        *bob.client, std::make_shared<OVOBAPISaltedgeGetAccountsRequest>("Saltedge", connectionId)));
    ASSERT_TRUE(accounts && accounts->accountsListResponse());
    const auto& accountList = accounts->accountsListResponse()->accountsList;
    ASSERT_EQ(accountList.size(), 3u);
    // The account conversion takes the bank as an argument, so a provider with just a code and a
    // name is built by hand instead of being loaded.
    const auto bank = std::make_shared<OVSaltedgeProvider>();
    bank->setCode("fakebank_three_xf");
    bank->setName("Fake Three Accounts Bank");
    for (const auto& account : accountList) {
        EXPECT_TRUE(OBSaltedgeModels::initWithSaltageAccount(account, bank, 1)) << account->orvaneDescription();
    }

    // The checking account's posted transactions, page by page from the cursor.
    const std::string checking = accountList.front()->id();
    std::vector<std::string> ids;
    std::optional<std::string> cursor;
    int pages = 0;
    // The first request goes out with an empty cursor and each later one with the nextId of the
    // page before. A page without a nextId ends the loop, and the limit of ten stops it if the
    // cursor never runs out.
    do {
        const auto page = std::dynamic_pointer_cast<OVOBAPISaltedgeGetTransactionsResponse>(testing::sendToRelay(
            *bob.client,
            std::make_shared<OVOBAPISaltedgeGetTransactionsRequest>("Saltedge", connectionId, checking, cursor)));
        ASSERT_TRUE(page && page->transactionsListProviderResponse());
        const auto& body = *page->transactionsListProviderResponse();
        // An error sent by Salt Edge and a body that could not be read are reported separately, so
        // both are ruled out.
        EXPECT_FALSE(body.error);
        EXPECT_FALSE(body.isUnreadable);
        for (const auto& transaction : body.transactionsList) ids.push_back(transaction->id());
        const auto converted =
            OBSaltedgeTransactionsConverter::convertToOBTransactions(body.transactionsList, checking, "fakebank_three_xf", std::nullopt);
        // Conversion must be one to one: no transaction of the page may be dropped or doubled.
        EXPECT_EQ(converted.size(), body.transactionsList.size());
        cursor = body.meta ? body.meta->nextId : std::nullopt;
        ++pages;
    } while (cursor && pages < 10);
    // Twelve transactions over three pages mean the cursor was followed twice; a page skipped or
    // read again would change these counts.
    EXPECT_EQ(ids.size(), 12u);
    EXPECT_EQ(pages, 3);

    // Pending transactions have a request of their own, answered by the same response type as the
    // posted ones.
    const auto pending = std::dynamic_pointer_cast<OVOBAPISaltedgeGetTransactionsResponse>(testing::sendToRelay(
        *bob.client, std::make_shared<OVOBAPISaltedgeGetPendingTransactionsRequest>("Saltedge", connectionId, checking)));
    ASSERT_TRUE(pending && pending->transactionsListProviderResponse());
    const auto& pendingList = pending->transactionsListProviderResponse()->transactionsList;
    ASSERT_EQ(pendingList.size(), 2u);
    for (const auto& transaction : pendingList) EXPECT_TRUE(transaction->pending());

    // An account of no connection of the caller: Salt Edge's error inside the page.
    const auto foreign = std::dynamic_pointer_cast<OVOBAPISaltedgeGetTransactionsResponse>(testing::sendToRelay(
        *bob.client, std::make_shared<OVOBAPISaltedgeGetTransactionsRequest>("Saltedge", connectionId, "999999")));
    ASSERT_TRUE(foreign && foreign->transactionsListProviderResponse());
    EXPECT_TRUE(foreign->transactionsListProviderResponse()->transactionsList.empty());
    // The response itself still arrives with its transaction page, so a caller that looks only at
    // the empty list would take this for an account without transactions.
    ASSERT_TRUE(foreign->transactionsListProviderResponse()->error);
    EXPECT_EQ(foreign->transactionsListProviderResponse()->error->errorClass, "AccountNotFound");

    // One bank, and an unknown one.
    const auto shownBank = std::dynamic_pointer_cast<OVOBAPISaltedgeGetBankResponse>(testing::sendToRelay(
        *bob.client, std::make_shared<OVOBAPISaltedgeGetBankRequest>("Saltedge", "fakebank_oauth_xf")));
    ASSERT_TRUE(shownBank && shownBank->saltedgeBank());
    EXPECT_TRUE(shownBank->saltedgeBank()->isOAuth());
    const auto unknown = std::dynamic_pointer_cast<OVOBAPISaltedgeGetBankResponse>(testing::sendToRelay(
        *bob.client, std::make_shared<OVOBAPISaltedgeGetBankRequest>("Saltedge", "no_such_bank")));
    // For an unknown bank the reply is still an object of the expected type; the bank is absent
    // and providerError tells why.
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->saltedgeBank());
    ASSERT_TRUE(unknown->providerError());
    EXPECT_EQ(unknown->providerError()->errorClass, "ProviderNotFound");
    const auto gone = std::dynamic_pointer_cast<OVOBAPISaltedgeGetConnectionResponse>(testing::sendToRelay(
        *bob.client, std::make_shared<OVOBAPISaltedgeGetConnectionRequest>("Saltedge", "999999")));
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->connection());
    // An unknown connection is reported through isFailed, with no connection set.
    EXPECT_TRUE(gone->isFailed());
}

// Both tests run once for each value, four runs in all.
INSTANTIATE_TEST_SUITE_P(Stores, SaltedgeOnRelayTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
