/*
 * Connects the budget logics to the rest of the program: each registers itself, then a hook is
 * installed through which category reports fetch their accounts, with the provider asked again at
 * each call.
 */
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/CategoryReportHooks.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/ledger/budgets/PeriodicityLogic.h"
#include "app/domain/ledger/budgets/PlanItemLogic.h"

namespace orv {

void registerBudgetLogics() {
    PeriodicityLogic::registerLogic();
    PlanItemLogic::registerLogic();
    CategoryLogic::registerLogic();
    // Report charts cover the accounts the account store sets aside for each report type.
    CategoryReportHooks::setReportAccounts([](BaseProvider& provider, ReportType reportType) {
        // Without a BalanceLogic the hook returns empty Accounts and nothing is called on null.
        auto accounts = provider.getLogic<BalanceLogic>();
        return accounts ? accounts->arrayForReportType(reportType)
                        : CategoryReportHooks::Accounts();
    });
}

}  // namespace orv
