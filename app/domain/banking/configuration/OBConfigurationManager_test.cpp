/*
 * Checks how the configuration manager wires its providers and how it reacts when the open profile
 * changes. The fixture holds one profile list that the manager reads through a callback, so
 * setting the last account and then calling notify() drives a switch. Both tests call configure()
 * before they look up a provider, since the router they ask comes from the graph it builds. The
 * first test inspects the wiring with no profile open; the second walks one graph from no profile
 * to profile-a, back to none, and on to profile-b.
 */
#include "app/domain/banking/configuration/OBConfigurationManager.h"

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/plaid/PlaidBanksLogic.h"
#include "app/domain/banking/plaid/PlaidProvider.h"
#include "app/domain/banking/plaid/loading/PlaidLoadTransactionsLogic.h"
#include "app/domain/banking/providers/OBLoginsCache.h"
#include "app/domain/banking/providers/OBErrorStorage.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/saltedge/SaltedgePartnersProvider.h"
#include "app/domain/banking/saltedge/SaltedgeProvider.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

class ConfigurationManagerTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Reset here and again in TearDown, so settings written by one test cannot reach the next.
        OVUserDefaults::resetStandardUserDefaults();
        profiles_ = AccountDataProvider::create();
        ASSERT_TRUE(profiles_);
        session_ = std::make_shared<testing::FixedAccountSession>("user-1");
        // A local copy lets the callback below own the list by value instead of reaching through
        // the fixture.
        const auto profiles = profiles_;
        // The handler, the loading environment and the settings are left empty; the session and
        // the profile list are replaced by the fixture's own.
        manager_ = std::make_shared<OBConfigurationManager>(
            nullptr, OBConfigurationManager::Environment{
                         session_, {}, [profiles] { return profiles; }, nullptr});
    }
    void TearDown() override {
        // The manager goes first, while the settings and the sandbox it was built on still exist.
        manager_.reset();
        OVUserDefaults::resetStandardUserDefaults();
        SandboxTest::TearDown();
    }
    // Makes a new profile with this key the last account, which the manager treats as the open
    // one. Nothing reaches the providers until the test calls notify().
    void open(const std::string& key) {
        auto profile = UserAccount::create();
        profile->setPrimaryKey(key);
        profiles_->setLastAccount(profile);
    }
    // Needs configure() to have run, because the router is null before it. The result is null when
    // the source has no provider or belongs to one outside the Salt Edge base class.
    std::shared_ptr<OBSaltedgeBaseProvider> saltedge(OBBankSource source) {
        return std::dynamic_pointer_cast<OBSaltedgeBaseProvider>(
            manager_->obProvidersLogic()->providerForBankSourceWithSource(source));
    }

    // Shared with the manager's callback, so a change made through open() is what the next
    // notify() sees.
    std::shared_ptr<AccountDataProvider> profiles_;
    std::shared_ptr<testing::FixedAccountSession> session_;
    std::shared_ptr<OBConfigurationManager> manager_;
};

TEST_F(ConfigurationManagerTest, ConfigureBuildsTheProvidersInOrderUnderOneRouter) {
    // The three parts stay null until configure() builds them.
    EXPECT_FALSE(manager_->obProvidersLogic());
    EXPECT_FALSE(manager_->errorStorage());
    EXPECT_FALSE(manager_->obTransactionsDataManager());
    manager_->configure();
    const auto router = manager_->obProvidersLogic();
    ASSERT_TRUE(router);
    EXPECT_TRUE(manager_->errorStorage());
    EXPECT_TRUE(manager_->obTransactionsDataManager());
    ASSERT_EQ(router->bankProviders().size(), 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<SaltedgePartnersProvider>(router->bankProviders()[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<SaltedgeProvider>(router->bankProviders()[1]));
    const auto plaid = std::dynamic_pointer_cast<PlaidProvider>(router->bankProviders()[2]);
    ASSERT_TRUE(plaid);
    // Source numbers are not list positions: source 1 is at index 1, source 2 at index 0 and
    // source 3 at index 2. Swapping the first two providers or their numbers fails here.
    EXPECT_EQ(router->providerForBankSourceWithSource(1), router->bankProviders()[1]);
    EXPECT_EQ(router->providerForBankSourceWithSource(2), router->bankProviders()[0]);
    EXPECT_EQ(router->providerForBankSourceWithSource(3), router->bankProviders()[2]);
    EXPECT_FALSE(router->providerForBankSourceWithSource(0));
    EXPECT_EQ(plaid->refreshConnectionDelegate(), router);
    EXPECT_EQ(plaid->loginsDataManager()->providerSourceName(), "Plaid");
    EXPECT_EQ(plaid->plaidHelper().supportedCountryCodes, (std::vector<std::string>{"US", "CA"}));
    EXPECT_EQ(plaid->loadTransactionsLogic()->bankProvider(), plaid);
    EXPECT_EQ(plaid->plaidBanksLogic()->providerSource(), 3);
    EXPECT_EQ(plaid->plaidBanksLogic()->excludeProvidersMode(), (std::vector<std::string>{"file"}));
    EXPECT_FALSE(plaid->loginsCache());
    for (OBBankSource source : {1, 2}) {
        SCOPED_TRACE(source);
        const auto provider = saltedge(source);
        ASSERT_TRUE(provider);
        EXPECT_EQ(provider->refreshConnectionDelegate(), router);
        EXPECT_EQ(provider->saltedgeHelper().supportedLocales,
                  OBConfigurationManager::saltedgeLocales());
        EXPECT_EQ(provider->loginsDataManager()->providerSourceName(),
                  source == 1 ? "Saltedge" : "SaltedgePartners");
        // No profile is open yet: no cache.
        EXPECT_FALSE(provider->loginsCache());
    }
}

TEST_F(ConfigurationManagerTest, AProfileSwitchGivesNewCachesAndForgetsTheErrors) {
    manager_->configure();
    // With no last account, notify() returns without giving the providers a cache.
    manager_->notify();
    EXPECT_FALSE(saltedge(1)->loginsCache()) << "no profile open: nothing changes";

    open("profile-a");
    manager_->notify();
    const auto bank = banking::OBBank::bankWithBankCode("bank_xf", "Bank", 1);
    ASSERT_TRUE(saltedge(1)->loginsCache());
    // Puts a connection into profile-a's cache; the lookup further down must find it now and must
    // lose it after the switch.
    saltedge(1)->loginsCache()->updateConnectionId("bank_xf", "conn-a");
    const auto plaid = std::dynamic_pointer_cast<PlaidProvider>(manager_->obProvidersLogic()->providerForBankSourceWithSource(3));
    ASSERT_TRUE(plaid && plaid->loginsCache());
    EXPECT_EQ(plaid->loginsCache()->profilePrimaryKey(), "profile-a");
    EXPECT_EQ(saltedge(1)->connectionWithBank(bank), "conn-a");
    OBAccountValues values;
    values.identifier = "acct";
    values.name = "acct";
    values.type = "checking";
    values.bankName = "Bank";
    values.bankCode = "bank_xf";
    values.source = 1;
    const auto account = banking::OBAccount::accountWithValues(values);
    // The stored error has to survive the notify without a profile and disappear at the switch to
    // profile-b.
    manager_->errorStorage()->addErrorForAccount(
        account.get(),
        OBPartnersProviderError(OBPartnersProviderError::Case::connectionInactive).error());
    ASSERT_TRUE(manager_->errorStorage()->getErrorForAccount(account.get()));

    // A notify while no profile is open changes nothing, the errors included.
    profiles_->setLastAccount(nullptr);
    manager_->notify();
    EXPECT_TRUE(manager_->errorStorage()->getErrorForAccount(account.get()));

    open("profile-b");
    // Holding the old cache keeps it alive, so a new cache cannot reuse its address and make the
    // comparison below meaningless.
    const auto cacheA = saltedge(1)->loginsCache();
    manager_->notify();
    EXPECT_NE(saltedge(1)->loginsCache(), cacheA);
    EXPECT_EQ(saltedge(1)->loginsCache()->profilePrimaryKey(), "profile-b");
    EXPECT_EQ(saltedge(2)->loginsCache()->profilePrimaryKey(), "profile-b");
    // The same bank had "conn-a" under profile-a; finding none shows that the connection did not
    // follow into the new cache.
    EXPECT_FALSE(saltedge(1)->connectionWithBank(bank));
    EXPECT_FALSE(manager_->errorStorage()->getErrorForAccount(account.get()));
}

}  // namespace
}  // namespace orv
