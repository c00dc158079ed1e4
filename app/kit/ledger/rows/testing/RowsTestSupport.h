#pragma once

// The UI environment of the transaction rows' and lists' tests over a real profile: a phone
// with the drawing text measurer, the kit's fake shell and test theme with the colours the
// rows use, the bundle's pictures; and the ledger of the budget tests (Berlin, en_US, 10 March
// 2025 at noon, EUR, the account "cash") with in-memory transactions made on it.

#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/budgets/testing/BudgetTestSupport.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/testing/TransactionTestSupport.h"
#include "app/core/model/Transaction.h"
#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/UIKitViews.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Environment.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv::testing {

class RowsScreenEnvironment {
public:
    // The scope's manual clock starts at `now` (by default the one the test had set), so
    // that dates and animations share one clock.
    explicit RowsScreenEnvironment(ui::Environment environment = ui::Environment::phone(),
                                   fnd::Date now = fnd::Date::now())
        : scope_(environment, ui::testing::EnvironmentScope::Measurer::Drawing),
          shell_(std::make_shared<FakeShell>()),
          theme_(std::make_shared<TestThemeSource>()),
          folders_(cg::Image::namedImageFolders()) {
        scope_.clock()->setNow(now);
        UIKitEnvironment::setShared(shell_);
        ThemeSource::setShared(theme_);
        UIKitViews::registerAssetPictures();
        UIImageOrvane::clearCache();
        auto& colors = theme_->current().colors;
        theme_->current().namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        colors["standartButtonTintColor"] = cg::Color(0.1, 0.45, 0.9, 1);
        colors["positiveSumTextColor"] = cg::Color(0.1, 0.5, 0.2, 1);
        colors["positiveValueColor"] = cg::Color(0.85, 0.95, 0.87, 1);
        colors["negativeSumTextColor"] = cg::Color(0.7, 0.15, 0.1, 1);
        colors["negativeValueColor"] = cg::Color(0.98, 0.88, 0.86, 1);
        colors["neutralSumTextColor"] = cg::Color(0.3, 0.3, 0.35, 1);
        colors["neutralValueColor"] = cg::Color(0.9, 0.9, 0.92, 1);
        colors["transactionStateRegisteredColor"] = cg::Color(0.4, 0.4, 0.45, 1);
        colors["transactionStatePlannedColor"] = cg::Color(0.2, 0.4, 0.8, 1);
        colors["transactionStateOverdueColor"] = cg::Color(0.85, 0.25, 0.2, 1);
        colors["budgetLightTextColor"] = cg::Color(0.55, 0.55, 0.6, 1);
    }
    ~RowsScreenEnvironment() {
        UIImageOrvane::clearCache();
        cg::Image::setNamedImageFolders(folders_);
        ThemeSource::setShared(nullptr);
        UIKitEnvironment::setShared(nullptr);
    }
    RowsScreenEnvironment(const RowsScreenEnvironment&) = delete;
    RowsScreenEnvironment& operator=(const RowsScreenEnvironment&) = delete;

    FakeShell& shell() { return *shell_; }
    TestThemeSource& theme() { return *theme_; }

private:
    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<FakeShell> shell_;
    std::shared_ptr<TestThemeSource> theme_;
    std::vector<std::filesystem::path> folders_;
};

// A width that keeps a row's amount column as it is.
inline constexpr double kKeepWidth = std::numeric_limits<double>::quiet_NaN();

class RowsLedgerTest : public BudgetTest {
protected:
    void SetUp() override {
        BudgetTest::SetUp();
        sql("UPDATE `currency` SET `symbol` = '€' WHERE `key` = 'EUR'");
        sql("UPDATE `currency` SET `symbol` = '$' WHERE `key` = 'USD'");
        model->environment->currency =
            std::dynamic_pointer_cast<BaseObject>(ModelEnvironment::lookUpRecord("Currency", "EUR"));
        environment = std::make_unique<RowsScreenEnvironment>(screenEnvironment());
    }
    // The device the test runs on.
    virtual ui::Environment screenEnvironment() const { return ui::Environment::phone(); }
    void TearDown() override {
        environment.reset();
        BudgetTest::TearDown();
    }

    // Berlin wall-clock times on 10 March 2025 and around it.
    static fnd::Date at(int month, int day, int hour = 12, int minute = 0) {
        return berlin(2025, month, day, hour, minute);
    }
    std::shared_ptr<Balance> accountNamed(const std::string& key) {
        return std::dynamic_pointer_cast<Balance>(
            ModelEnvironment::lookUpRecord("Balance", key));
    }
    // An unsaved transaction of the kind and class on "cash", with one line of the whole
    // amount in the category (none: no category).
    std::shared_ptr<Transaction> make(int32_t kind, int32_t classType, fnd::Date date, double sum,
                                      const std::shared_ptr<Categories>& category = nullptr) {
        auto transaction = Transaction::create();
        transaction->setTransactionTypeIdentifier(kind);
        transaction->setTransactionClassType(classType);
        transaction->setSum(sum);
        transaction->setDate(date);
        transaction->setCashFlow(accountNamed("cash"));
        transaction->setSplitArray({});
        transaction->addCategories(category)->setSum(sum);
        return transaction;
    }

    std::unique_ptr<RowsScreenEnvironment> environment;
};

}  // namespace orv::testing
