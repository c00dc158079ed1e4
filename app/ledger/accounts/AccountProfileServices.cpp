#include "app/ledger/accounts/AccountProfileServices.h"

#include <sqlite3.h>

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

void AccountProfileServices::makeDefaultCurrency(DatabaseProvider& provider,
                                                 const CurrencyRecordPtr& currency) {
    auto currencies = aps::currencyLogicOf(provider);
    auto chosen = std::dynamic_pointer_cast<Currency>(currency);
    if (!currencies || !chosen) {
        return;
    }
    chosen->setIsDefault(true);
    chosen->setIsFavorite(true);
    (void)currencies->editObject(chosen);
}

int64_t AccountProfileServices::getStatisticBalanceCount(DatabaseProvider& provider,
                                                         int32_t balanceType) {
    StatementPtr statement = provider.prepareStatement(
        "SELECT COUNT(*) FROM `balance` WHERE `balanceType` = ? AND `isDeleted` = 0");
    const StatementPtr keep = statement;
    int64_t accounts = 0;
    if (statement && statement->bindValues({fnd::Value(balanceType)}) == SQLITE_OK &&
        provider.sqlite3_step(statement) == SQLITE_ROW) {
        accounts = statementColumnInt64(keep, 0);
    }
    provider.sqlite_finalize(keep);
    return accounts;
}

}  // namespace orv
