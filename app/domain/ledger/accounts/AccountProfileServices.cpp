/*
 * Answers the profile database's requests about classes, currencies, icons and accounts by passing
 * them to the matching logic. Each call fetches that logic from the provider it is given, so the
 * class holds no state and one instance can serve several profiles. If the provider has no such
 * logic, the call does nothing or returns null, zero, false or an error.
 * registerWithProfileDatabases has to run before a profile is created for these services to take
 * part.
 */
#include "app/domain/ledger/accounts/AccountProfileServices.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/OVCustomGuideImageLogic.h"
#include "app/core/model/Currency.h"
#include "app/core/storage/DatabaseProvider.h"

namespace orv {

namespace account_profile_services {

// May be null, so callers test the result before using it.
std::shared_ptr<ClassTypeLogic> classLogicOf(DatabaseProvider& provider) {
    return provider.getLogic<ClassTypeLogic>();
}

std::shared_ptr<CurrencyLogic> currencyLogicOf(DatabaseProvider& provider) {
    return provider.getLogic<CurrencyLogic>();
}

}  // namespace account_profile_services

namespace aps = account_profile_services;

// Starts from a copy of the current hooks and replaces only the reference lists, so the other
// hooks that were set before stay in force.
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

// A null result can mean that the currency logic is absent or that it gave no currency for the
// code; callers can't tell the two apart.
CurrencyRecordPtr AccountProfileServices::getCurrency(DatabaseProvider& provider,
                                                      const std::string& code) {
    auto currencies = aps::currencyLogicOf(provider);
    return currencies ? currencies->getCurrency(code) : nullptr;
}

void AccountProfileServices::makeDefaultCurrency(DatabaseProvider& provider,
                                                 const CurrencyRecordPtr& currency) {
    auto currencies = aps::currencyLogicOf(provider);
    // The hooks pass currencies as a general record, while the flags and the save need the
    // concrete type. A null record or one of another type gives null here and is ignored.
    auto chosen = std::dynamic_pointer_cast<Currency>(currency);
    if (!currencies || !chosen) {
        return;
    }
    // Both flags are set before the one save, so they are written together.
    chosen->setIsDefault(true);
    chosen->setIsFavorite(true);
    (void)currencies->editObject(chosen);
}

void AccountProfileServices::fillNewCurrencies(DatabaseProvider& provider) {
    if (auto currencies = aps::currencyLogicOf(provider)) {
        (void)currencies->fillNewDatabase();
    }
}

void AccountProfileServices::checkUnknownCurrency(DatabaseProvider& provider) {
    if (auto currencies = aps::currencyLogicOf(provider)) {
        currencies->checkUnknownCurrency();
    }
}

std::shared_ptr<CurrencyLogicDelegate> AccountProfileServices::currencyDelegate(
    DatabaseProvider& provider) {
    auto currencies = aps::currencyLogicOf(provider);
    return currencies ? currencies->delegate() : nullptr;
}

void AccountProfileServices::setCurrencyDelegate(DatabaseProvider& provider,
                                                 std::weak_ptr<CurrencyLogicDelegate> delegate) {
    if (auto currencies = aps::currencyLogicOf(provider)) {
        // The delegate is passed on as a weak pointer, so this call doesn't keep it alive; its
        // owner has to.
        currencies->setDelegate(std::move(delegate));
    }
}

void AccountProfileServices::updateCurrencyRatesIfNeed(DatabaseProvider& provider) {
    if (auto currencies = aps::currencyLogicOf(provider)) {
        currencies->updateCurrencyRatesIfNeed();
    }
}

// Unlike the calls that do nothing without their logic, this one returns an icon-write error, so
// the caller learns that the image was not stored.
fnd::Status AccountProfileServices::addCustomGuideImage(DatabaseProvider& provider,
                                                        const std::string& key,
                                                        const fnd::Data& pngData) {
    auto icons = provider.getLogic<OVCustomGuideImageLogic>();
    if (!icons) {
        return fnd::Error("OVCustomGuideImageLogic", OVCustomGuideImageLogic::kErrorIconWrite);
    }
    return icons->addIconData(key, pngData);
}

// The icon is found by its key alone; the path is part of the interface but plays no role here.
void AccountProfileServices::deleteCustomGuideImage(DatabaseProvider& provider,
                                                    const std::string& key,
                                                    const std::filesystem::path& /*filePath*/) {
    if (auto icons = provider.getLogic<OVCustomGuideImageLogic>()) {
        (void)icons->deleteIcon(key);
    }
}

// Zero stands both for no accounts of the type and for a provider without the account logic.
int64_t AccountProfileServices::getStatisticBalanceCount(DatabaseProvider& provider,
                                                         int32_t balanceType) {
    auto accounts = provider.getLogic<BalanceLogic>();
    return accounts ? accounts->getStatisticBalanceCount(balanceType) : 0;
}

void AccountProfileServices::fillNewBalances(DatabaseProvider& provider) {
    if (auto accounts = provider.getLogic<BalanceLogic>()) {
        const fnd::Status status = accounts->fillNewDatabase();
        // The interface returns nothing, so a failure is only logged and the caller carries on
        // without the first account.
        if (!status.ok()) {
            OV_LOG_WARN("BalanceLogic: making the first account of a new profile failed");
        }
    }
}

void AccountProfileServices::countAccountFigures(DatabaseProvider& provider) {
    if (auto accounts = provider.getLogic<BalanceLogic>()) {
        accounts->calcAllSumsIfNeed();
    }
}

bool AccountProfileServices::offReconcilationForAllBalanceNotUseReconcilation(
    DatabaseProvider& provider) {
    auto accounts = provider.getLogic<BalanceLogic>();
    // True only if the logic exists and its clean-up succeeded; the && keeps a null logic from
    // being called.
    return accounts && accounts->offReconcilationForAllBalanceNotUseReconcilation().ok();
}

}  // namespace orv
