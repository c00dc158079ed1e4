// Online banking's side of the shell's hooks, in process: the launch's configure makes one
// manager with the two Salt Edge providers under one router and registers it for profile
// changes; callback links, webhook loads, a deleted profile's clean-up and the ledger's
// connection lookup reach that router.

#include "app/shell/program/OnlineBankingShellHooks.h"
#include "app/shell/program/OnlineBankingConnectShellHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/OVDatabaseProviderObserver.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/providers/OBLoginsCache.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/saltedge/OBSaltedgeBaseProvider.h"
#include "app/domain/ledger/accounts/ProfileStoreHooks.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/features/accounts/views/AccountsScreenHooks.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/providers/OBErrorStorage.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/Balance.h"
#include "app/features/banking/base/OBErrorAlertMaker.h"
#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemConnectOnlineBankingDataSource.h"
#include "app/features/banking/base/OBBankListViewController.h"
#include "app/features/banking/connect/OBConnectViewController.h"
#include "app/features/banking/flow/OnlineBankingFlowScreens.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/AlertController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

OBLoginsDataManagerV2& logins(const std::shared_ptr<OBSaltedgeBaseProvider>& provider) {
    return *provider->loginsDataManager();
}

class OnlineBankingShellHooksTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        OVUserDefaults::resetStandardUserDefaults();
        savedStore_ = ProfileStoreHooks::current();
        savedBanking_ = OnlineBankingHooks::shared();
        ShellHooks::reset();
        registerOnlineBankingShellHooks();
        accounts_ = AccountDataProvider::create();
        ASSERT_TRUE(accounts_);
        observer_ = OVDatabaseProviderObserver::create();
    }
    void TearDown() override {
        fnd::testing::settleQueues();
        observer_.reset();
        ProfileStoreHooks::setCurrent(savedStore_);
        OnlineBankingHooks::setShared(savedBanking_);
        AccountsScreenHooks::add("OnlineBanking", nullptr);
        ShellHooks::reset();
        OVUserDefaults::resetStandardUserDefaults();
        SandboxTest::TearDown();
    }

    ProfileStoreHooks savedStore_;
    std::shared_ptr<const OnlineBankingHooks> savedBanking_;
    std::shared_ptr<AccountDataProvider> accounts_;
    std::shared_ptr<OVDatabaseProviderObserver> observer_;
};

TEST_F(OnlineBankingShellHooksTest, TheLaunchConfiguresOneRouterThatTheHooksReach) {
    auto& hooks = ShellHooks::shared();
    ASSERT_TRUE(hooks.onlineBanking && hooks.onlineBankingPushes);
    ASSERT_TRUE(ProfileStoreHooks::current().onlineBanking);
    // Before the launch no link is taken (the manager lives as long as the process, so only
    // when no earlier case of this program launched it).
    if (!programOBConfigurationManager()) {
        EXPECT_FALSE(hooks.onlineBanking->openURL("orvane-saltedge://localhost?connection_id=1",
                                                  std::nullopt));
    }

    hooks.onlineBanking->configure(accounts_, observer_);
    const auto manager = programOBConfigurationManager();
    ASSERT_TRUE(manager);
    const auto router = manager->obProvidersLogic();
    ASSERT_TRUE(router);
    EXPECT_EQ(router->bankProviders().size(), 3u);
    const auto targets = observer_->notifyTargets();
    EXPECT_NE(std::find(targets.begin(), targets.end(), manager), targets.end());

    // A callback link of a provider's scheme is the router's; another is not.
    EXPECT_TRUE(
        hooks.onlineBanking->openURL("orvane-saltedge://localhost?connection_id=1", std::nullopt));
    EXPECT_FALSE(hooks.onlineBanking->openURL("orvane-other://localhost", std::nullopt));

    // A profile opens: the providers get its cache, and the ledger's lookup reads it.
    auto profile = UserAccount::create();
    profile->setPrimaryKey("profile-hooks");
    accounts_->setLastAccount(profile);
    manager->notify();
    const auto provider = std::dynamic_pointer_cast<OBSaltedgeBaseProvider>(
        router->providerForBankSourceWithSource(1));
    ASSERT_TRUE(provider && provider->loginsCache());
    provider->loginsCache()->updateConnectionId("bank_xf", "conn-9");
    const auto bank = banking::OBBank::bankWithBankCode("bank_xf", "Bank", 1);
    ASSERT_TRUE(OnlineBankingHooks::shared());
    EXPECT_EQ(OnlineBankingHooks::shared()->connectionWithBank(*bank), "conn-9");

    // A deleted profile's load state and connection ids go through the router.
    logins(provider).saveConnectionId("conn-9", "bank_xf", "profile-hooks", "");
    ProfileStoreHooks::current().onlineBanking->cleanNotUsedConnectionsWithProfilePrimaryKey(
        "profile-hooks");
    EXPECT_FALSE(logins(provider).connectionId("bank_xf", "profile-hooks", ""));

    // The accounts screens' banking members read the same graph.
    const auto screens = AccountsScreenHooks::shared();
    OBAccountValues values;
    values.identifier = "acct-1";
    values.name = "Everyday";
    values.type = "checking";
    values.type = "checking";
    values.bankName = "Bank";
    values.bankCode = "bank_xf";
    values.source = 1;
    values.accountOwnerUserId = "someone-else";
    const auto account = banking::OBAccount::accountWithValues(values);
    const auto inactive =
        OBPartnersProviderError(OBPartnersProviderError::Case::connectionInactive).error();
    manager->errorStorage()->addErrorForAccount(account.get(), inactive);
    EXPECT_EQ(screens->errorForAccount(*account), inactive);
    screens->clearErrorForBank(*account, inactive);
    EXPECT_FALSE(screens->errorForAccount(*account));
    EXPECT_TRUE(screens->isRestrictionsApply(*account));
    // The direct Salt Edge provider marks duplicates.
    EXPECT_TRUE(screens->isMarkTransactionAsDuplicateSupportedForBank(*bank));
    screens->saveNextId("42", "bank_xf", 1, "acct-1", "profile-hooks");
    EXPECT_EQ(screens->nextIdForBank("bank_xf", 1, "acct-1", "profile-hooks"), "42");
    EXPECT_EQ(manager->obTransactionsDataManager()->nextIdForBank("bank_xf", 1, "acct-1",
                                                                  "profile-hooks"),
              "42");
    ProfileStoreHooks::current().onlineBanking->resetLoadInfoWithProfilePrimaryKey("profile-hooks");
    EXPECT_FALSE(screens->nextIdForBank("bank_xf", 1, "acct-1", "profile-hooks"));
}

// Tapping a stored error's mark on the accounts tab: the connect screens' alert for the error,
// once the program registered their factory; before that the accounts screens show none.
TEST_F(OnlineBankingShellHooksTest, AStoredErrorsAlertIsTheConnectScreensFactorys) {
    OBErrorAlertMaker::setMaker(nullptr);
    ShellHooks::shared().onlineBanking->configure(accounts_, observer_);
    auto account = Balance::create();
    OBAccountValues values;
    values.identifier = "acc-1";
    values.name = "Everyday";
    values.type = "checking";
    values.bankName = "Harbour";
    values.bankCode = "harbour_xf";
    values.source = 1;
    account->setOnlineAccount(banking::OBAccount::accountWithValues(values));
    ASSERT_TRUE(account->onlineAccount());
    const auto error =
        OBPartnersProviderError(OBPartnersProviderError::Case::accountNotFound).error();
    EXPECT_FALSE(AccountsScreenHooks::shared()->errorAlert(error, account));

    registerOnlineBankingConnectShellHooks();
    const auto alert = AccountsScreenHooks::shared()->errorAlert(error, account);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message().value_or(""), error.localizedDescription());
    std::vector<std::string> titles;
    for (const auto& action : alert->actions())
        titles.push_back(action->title());
    EXPECT_EQ(titles, (std::vector<std::string>{localizedText("OBDisconnectButtonTitle"),
                                                localizedText("CancelButtonTitle")}));
    OBErrorAlertMaker::setMaker(nullptr);
}

// The accounts screens' online-banking segues reach the connect screens set up over the program's
// configuration, each with the connect funnel its button started.
TEST_F(OnlineBankingShellHooksTest, TheOnlineBankingSeguesOpenTheConnectScreensWithTheirFunnel) {
    ShellHooks::shared().onlineBanking->configure(accounts_, observer_);
    OnlineBankingFlowScreens::registerServices();
    registerOnlineBankingConnectShellHooks();
    const auto hooks = AccountsScreenHooks::shared();
    const auto source = ui::create<ui::ViewController>();
    const auto funnelSource = [](const std::shared_ptr<OVAnalyticSystemConnectOnlineBankingDataSource>& funnel) {
        return funnel ? funnel->attributeForEvent("obStartSetup", "Source").value_or("") : "none";
    };

    // The accounts tab's connect screen: adding accounts over the three services' connections.
    const auto connect = ui::Segues::make("OBConnectSegue", source);
    ASSERT_TRUE(connect);
    hooks->prepareAccountsTabBanking(*connect);
    const auto screen =
        std::dynamic_pointer_cast<OBConnectViewController>(connect->destinationViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->mode(), 4);
    EXPECT_EQ(screen->balance(), nullptr);
    EXPECT_EQ(screen->obConfigurationManager(), programOBConfigurationManager());
    EXPECT_EQ(screen->providersLogic(), programOBConfigurationManager()->obProvidersLogic());
    ASSERT_TRUE(screen->connectionListController());
    const auto& services = screen->connectionListController()->servicesById();
    EXPECT_TRUE(services.count("Saltedge") && services.count("SaltedgePartners"));
    EXPECT_EQ(screen->connectionListController()->delegate(), screen);
    const auto tabFunnel = screen->analyticsConnectBankingDataSource();
    EXPECT_EQ(funnelSource(tabFunnel), "btAddOnlineBanking");
    EXPECT_EQ(std::dynamic_pointer_cast<OVAnalyticSystemConnectOnlineBankingDataSource>(
                  AnalyticsManager::sharedManager()->getDataSourceWithType(5)),
              tabFunnel);

    // The account editor's bank list, binding its account, with the editor's funnel.
    const auto account = Balance::create();
    const auto editorFunnel = hooks->startConnectBankingAnalytics();
    ASSERT_TRUE(editorFunnel);
    const auto list = ui::Segues::make("BankListSegue", source);
    ASSERT_TRUE(list);
    hooks->prepareBankList(*list, account, editorFunnel);
    const auto bankList =
        std::dynamic_pointer_cast<OBBankListViewController>(list->destinationViewController());
    ASSERT_TRUE(bankList);
    EXPECT_EQ(bankList->mode(), 0);
    EXPECT_EQ(bankList->balance(), account);
    const auto registered = std::dynamic_pointer_cast<OVAnalyticSystemConnectOnlineBankingDataSource>(
        AnalyticsManager::sharedManager()->getDataSourceWithType(5));
    EXPECT_EQ(funnelSource(registered), "btConnectBankAccount");
    // Cancelled: the funnel's last event, after which the manager lets it go.
    hooks->completeConnectBankingAnalytics(editorFunnel, 2);
    EXPECT_TRUE(registered->needsDeallocate());
    AnalyticsManager::sharedManager()->removeDataSourceWithType(5);
}

}  // namespace
}  // namespace orv
