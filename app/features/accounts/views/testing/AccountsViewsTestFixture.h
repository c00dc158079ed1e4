/*
 * Lets tests drive the accounts views without a bank, a network or a real status calculation. The
 * fixture points the process-wide services (sandbox root, user defaults, logic factory, screen
 * hooks) at its own objects, and its destructor takes back the hooks and the logic class. Views
 * then reach the fakes through those shared places: a status request waits in the logic until the
 * test answers it, while hook calls are answered at once and written to a list of strings. Tests
 * set the public fields first, act on the view, then read the list.
 */
#pragma once

// Test support for the accounts screens' views (header only): the kit's test environment with a
// sandbox of its own, a fake open profile whose account logic answers status requests when the
// test says so, bank accounts made in code and recording online-banking and statement hooks.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/Balance.h"
#include "app/core/model/ModelLogicHooks.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/features/accounts/views/AccountsScreenHooks.h"
#include "app/features/accounts/views/AccountsViews.h"
#include "app/kit/common/ScreensCommon.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/AlertController.h"

namespace orv::testing {

// The account logic as the rows ask it: status requests are kept until the test answers them.
class StatusAnsweringLogic : public BaseLogic, public AccountLogicHooks {
public:
    using BaseLogic::BaseLogic;
    void calcStatus(const std::shared_ptr<Balance>& account, uint32_t,
                    std::function<void(uint32_t)> completion) override {
        // The completion is stored and not called, so a test can look at the row while its status
        // is still unknown. Requests stay in the order they came, even several for one account.
        pending.push_back({account, std::move(completion)});
    }
    void liteRefresh() override {}
    // Answers the oldest request.
    void answer(uint32_t status) {
        // On an empty queue the assertion fails the test and returns from this method, so front()
        // is never reached without a request.
        ASSERT_FALSE(pending.empty());
        auto request = std::move(pending.front());
        // The request leaves the queue before its completion runs, because the completion may ask
        // for a status again and push onto this same vector.
        pending.erase(pending.begin());
        request.second(status);
    }
    std::vector<std::pair<std::shared_ptr<Balance>, std::function<void(uint32_t)>>> pending;
};

class TestBank : public OBBank {
public:
    std::string name() const override { return "First Bank"; }
    std::string bankCode() const override { return "FB01"; }
    int32_t source() const override { return 3; }
    std::string sourceName() const override { return "Plaid"; }
};

// A bank account whose refresh abilities the test sets.
class TestBankAccount : public fnd::Object, public OBAccount {
public:
    explicit TestBankAccount(std::string identifier = "ob-1")
        : identifier_(std::move(identifier)) {}
    std::optional<std::string> identifier() const override { return identifier_; }
    std::optional<std::string> name() const override { return "Checking"; }
    std::optional<std::string> accountName() const override { return std::nullopt; }
    std::optional<std::string> type() const override { return "depository"; }
    // Each call makes a new bank, so two results are never the same pointer; compare banks by
    // their code.
    std::shared_ptr<OBBank> bank() const override { return std::make_shared<TestBank>(); }
    std::optional<fnd::Date> createdDate() const override { return std::nullopt; }
    bool needEnterCode() const override { return false; }
    bool isFinished() const override { return true; }
    std::optional<std::string> customerHash() const override { return std::nullopt; }
    double loadedSum() const override { return 0; }
    std::optional<fnd::Date> loadDate() const override { return std::nullopt; }
    bool isCalculated() const override { return true; }
    double pendingSum() const override { return 0; }
    bool showRunningBalance() const override { return false; }
    std::optional<std::string> loginId() const override { return std::nullopt; }
    std::optional<std::string> accountOwnerUserId() const override { return std::nullopt; }
    bool isLoading() const override { return loading; }
    void setIsLoading(bool value) override { loading = value; }
    bool canUpdateOnlineTransactions() const override { return canUpdate; }

    bool loading = false;
    // This ability is reported through the OBAccount interface, while the two flags after it are
    // not part of that interface: RecordingScreenHooks reads them by casting the account back to
    // this class.
    bool canUpdate = false;
    bool showUpdateButton = false;
    bool restricted = false;

private:
    std::string identifier_;
};

// Records every call; answers from what the test set.
class RecordingScreenHooks : public AccountsScreenHooks {
public:
    std::optional<fnd::Error> errorForAccount(const OBAccount& account) const override {
        // Errors are looked up by the account's identifier, and an account without one shares the
        // empty key. For an account made by bind() the key is "ob-" and the account's name, such
        // as "ob-Cash".
        auto found = errors.find(account.identifier().value_or(""));
        if (found == errors.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    void clearErrorForBank(const OBAccount& account, const fnd::Error& error) override {
        // The entry holds the bank's code and the error's code, such as "clearError FB01 7". The
        // error is then dropped from the map, so the next errorForAccount for this account finds
        // none.
        calls.push_back("clearError " + account.bank()->bankCode() + " " +
                        std::to_string(error.code));
        errors.erase(account.identifier().value_or(""));
    }
    bool needShowUpdateButton(const OBAccount& account) const override {
        // An account of another class gives a null pointer here and counts as having no button.
        auto* bank = dynamic_cast<const TestBankAccount*>(&account);
        return bank ? bank->showUpdateButton : false;
    }
    bool needShowActivityIndicator(const OBAccount& account) const override {
        return account.isLoading();
    }
    bool isRestrictionsApply(const OBAccount& account) const override {
        auto* bank = dynamic_cast<const TestBankAccount*>(&account);
        return bank && bank->restricted;
    }
    std::shared_ptr<ui::AlertController> errorAlert(const fnd::Error& error,
                                                    const std::shared_ptr<Balance>&) override {
        calls.push_back("errorAlert " + std::to_string(error.code));
        return ui::AlertController::alertControllerWithTitle("", error.localizedDescription(),
                                                             ui::AlertControllerStyle::Alert);
    }
    void checkRequirements(const std::shared_ptr<Balance>& account, uint64_t requirements,
                           RequirementCompletion completion) override {
        calls.push_back("checkRequirements " + (account ? account->name() : std::string("-")) +
                        " " + std::to_string(requirements));
        // The answer comes before this call returns, so whatever the view does after the check has
        // already been recorded. A test that wants another outcome must set requirementResult
        // before it acts.
        completion(requirementResult);
    }
    void loadTransactionsForBalances(
        const std::vector<std::shared_ptr<Balance>>& accounts) override {
        std::string names;
        for (const auto& account : accounts) {
            // Names are joined by commas without spaces, so two accounts give "load Cash,Card". An
            // empty list still leaves an entry, "load " with its trailing space.
            names += (names.empty() ? "" : ",") + account->name();
        }
        calls.push_back("load " + names);
    }
    double statementBalance(const Balance&) const override { return statement; }
    void createAdjustmentForBalance(const std::shared_ptr<Balance>& account) override {
        calls.push_back("adjust " + (account ? account->name() : std::string("-")));
    }
    void ignoreAdjustmentForBalance(const std::shared_ptr<Balance>& account) override {
        calls.push_back("ignore " + (account ? account->name() : std::string("-")));
    }

    std::map<std::string, fnd::Error> errors;
    RequirementResult requirementResult;
    double statement = 0;
    std::vector<std::string> calls;
};

class AccountsViewsTest : public UIKitTest {
protected:
    explicit AccountsViewsTest(Measurer measurer = Measurer::FixedWidth,
                               const ui::Environment& environment = ui::Environment::phone())
        : UIKitTest(measurer, environment) {
        // The root moves to this test's own folder before the standard defaults are reset, so that
        // defaults made from here on start under the new root and nothing carries over from an
        // earlier test.
        fnd::Sandbox::setRoot(folder_.path());
        fnd::UserDefaults::resetStandardUserDefaults();
        OVUserDefaults::resetStandardUserDefaults();
        UIKitCells::registerServices();
        UIKitControllers::registerServices();
        ScreensCommon::registerServices();
        AccountsViews::registerServices();
        LogicFactory::shared().registerLogicClass(
            "Balance",
            [this](const std::shared_ptr<BaseProvider>& provider,
                   const std::string& objectClass) -> std::shared_ptr<BaseLogic> {
                // The logic is made when the factory is asked for it, so `logic` is null until a
                // view or model first needs the account logic. If the factory is asked again,
                // `logic` points to the newest one, and requests pending on the older one are no
                // longer reached through it.
                logic = std::make_shared<StatusAnsweringLogic>(provider, objectClass);
                return logic;
            });
        model_.environment->provider = provider_;
        model_.environment->currency = std::make_shared<FakeCurrency>("EUR", "€", 1.0);
        AccountsScreenHooks::setShared(hooks);
    }
    ~AccountsViewsTest() override {
        // The shared hooks and the factory outlive this fixture, and the registered function holds
        // `this`. Without these two lines a later test could call into a destroyed object.
        AccountsScreenHooks::setShared(nullptr);
        LogicFactory::shared().unregisterLogicClass("Balance");
    }

    // The colours the rows and the popup are drawn with: tint, amounts, light texts, popover,
    // the rows' arrow (a shipped light theme's grey).
    void useAccountsDrawingColors() {
        auto& current = theme().current();
        current.namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        current.colors["positiveValueColor"] = cg::Color(0.15, 0.6, 0.3, 1);
        current.colors["negativeValueColor"] = cg::Color(0.85, 0.25, 0.2, 1);
        current.colors["budgetLightTextColor"] = cg::Color(0.45, 0.5, 0.58, 1);
        current.colors["popoverColor"] = cg::Color::white();
        current.colors["standartButtonTintColor"] = cg::Color(0.0, 0.48, 1.0, 1);
        current.colors["tableViewCellSeparatorColor"] = cg::Color(0.85, 0.85, 0.87, 1);
        current.colors["tableViewCellDisclosureIndicatorColor"] =
            cg::Color(160 / 255.0, 166 / 255.0, 176 / 255.0, 1);
    }

    // An account of the kind with a computed balance; with `status` its stored status bits,
    // which the account takes as its own until the logic answers.
    std::shared_ptr<Balance> account(const std::string& name, int32_t kind, double sum = 0,
                                     std::optional<uint32_t> status = std::nullopt) {
        auto made = Balance::create();
        made->setName(name);
        made->setBalanceType(kind);
        // The default image depends on the account as set up so far, so this stays after the
        // balance type is set. An account without a default image gets an empty name.
        made->setImageName(made->defaultImageName().value_or(""));
        made->setSum(sum);
        made->setCalculateSum(true);
        if (status) {
            // The status is written to the defaults under the account's own key and not set on the
            // account, so it is found the way a status kept from an earlier run would be.
            OVUserDefaults::standardUserDefaults().setObject(fnd::Value::unsignedInteger(*status),
                                                             made->userDefaultsCashStatusKey());
        }
        return made;
    }

    // Binds a new bank account to the account.
    std::shared_ptr<TestBankAccount> bind(const std::shared_ptr<Balance>& account) {
        // The identifier is built from the name, so accounts of one test need different names if
        // their errors are to be told apart.
        auto bank = std::make_shared<TestBankAccount>("ob-" + account->name());
        account->setOnlineAccount(bank);
        return bank;
    }

    // Declared first among the members, so it is destroyed last, after the model environment,
    // provider and hooks that may still use files in it.
    fnd::testing::TemporaryFolder folder_;
    ScopedModelEnvironment model_;
    std::shared_ptr<BaseProvider> provider_ = std::make_shared<BaseProvider>();
    std::shared_ptr<StatusAnsweringLogic> logic;
    std::shared_ptr<RecordingScreenHooks> hooks = std::make_shared<RecordingScreenHooks>();
};

}  // namespace orv::testing
