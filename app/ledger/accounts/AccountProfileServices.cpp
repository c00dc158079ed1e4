/*
 * Serves a profile database's requests about its reference lists by passing each on to the class,
 * currency or balance logic of the given provider. registerWithProfileDatabases puts an instance
 * into the current hooks. Each request then looks its logic up afresh by type name, so nothing is
 * carried from one provider to another. Where the provider has no such logic, the request does
 * nothing, or answers null or 0.
 */
#include "app/ledger/accounts/AccountProfileServices.h"

#include "app/Common/Logger/OVLog.h"
#include "app/ledger/accounts/BalanceLogic.h"
#include "app/ledger/accounts/ClassTypeLogic.h"
#include "app/ledger/accounts/CurrencyLogic.h"
#include "app/model/Currency.h"
#include "app/storage/DatabaseProvider.h"

namespace orv {

namespace account_profile_services {

std::shared_ptr<ClassTypeLogic> classLogicOf(DatabaseProvider& provider) {
    return provider.getLogic<ClassTypeLogic>("ClassType");
}

std::shared_ptr<CurrencyLogic> currencyLogicOf(DatabaseProvider& provider) {
    return provider.getLogic<CurrencyLogic>("Currency");
}

}  // namespace account_profile_services

namespace aps = account_profile_services;

// Changes a copy of the current hooks and sets it back whole, so the hooks other code has put
// there stay in force.
void AccountProfileServices::registerWithProfileDatabases() {
    ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    hooks.referenceLists = std::make_shared<AccountProfileServices>();
    ProfileDatabaseHooks::setCurrent(std::move(hooks));
}

void AccountProfileServices::fillNewClassTypes(DatabaseProvider& provider) {
    if (auto classes = aps::classLogicOf(provider)) {
        (void)classes->fillNewDatabase();
    }
}

void AccountProfileServices::getDefaultClassType(DatabaseProvider& provider) {
    if (auto classes = aps::classLogicOf(provider)) {
        classes->getDefaultClassType();
    }
}

void AccountProfileServices::updateDefaultClassTypeName(DatabaseProvider& provider) {
    if (auto classes = aps::classLogicOf(provider)) {
        (void)classes->updateDefaultClassTypeName();
    }
}

CurrencyRecordPtr AccountProfileServices::getDefaultCurrency(DatabaseProvider& provider) {
    auto currencies = aps::currencyLogicOf(provider);
    return currencies ? currencies->getDefaultCurrency() : nullptr;
}

CurrencyRecordPtr AccountProfileServices::getCurrency(DatabaseProvider& provider,
                                                      const std::string& code) {
    auto currencies = aps::currencyLogicOf(provider);
    return currencies ? currencies->getCurrency(code) : nullptr;
}

// The flags are set on the record itself, which editObject then saves.
void AccountProfileServices::makeDefaultCurrency(DatabaseProvider& provider,
                                                 const CurrencyRecordPtr& currency) {
    auto currencies = aps::currencyLogicOf(provider);
    // The cast gives null for a null currency and for a record that is not a Currency; in both
    // cases nothing is changed.
    auto chosen = std::dynamic_pointer_cast<Currency>(currency);
    if (!currencies || !chosen) {
        return;
    }
    chosen->setIsDefault(true);
    chosen->setIsFavorite(true);
    (void)currencies->editObject(chosen);
}

// An answer of 0 can mean no such accounts or no balance logic; callers cannot tell the two apart.
int64_t AccountProfileServices::getStatisticBalanceCount(DatabaseProvider& provider,
                                                         int32_t balanceType) {
    auto accounts = provider.getLogic<BalanceLogic>("Balance");
    return accounts ? accounts->getStatisticBalanceCount(balanceType) : 0;
}

// Returns nothing to its caller, so a failure shows only as a warning in the log.
void AccountProfileServices::fillNewBalances(DatabaseProvider& provider) {
    if (auto accounts = provider.getLogic<BalanceLogic>("Balance")) {
        const fnd::Status status = accounts->fillNewDatabase();
        if (!status.ok()) {
            OV_LOG_WARN("BalanceLogic: making the first account of a new profile failed");
        }
    }
}

void AccountProfileServices::offReconcilationForAllBalanceNotUseReconcilation(
    DatabaseProvider& provider) {
    if (auto accounts = provider.getLogic<BalanceLogic>("Balance")) {
        accounts->offReconcilationForAllBalanceNotUseReconcilation();
    }
}

}  // namespace orv
