#include "app/ledger/accounts/AccountProfileServices.h"

#include <sqlite3.h>

#include "app/ledger/accounts/ClassTypeLogic.h"
#include "app/storage/DatabaseProvider.h"

namespace orv {

namespace account_profile_services {

std::shared_ptr<ClassTypeLogic> classLogicOf(DatabaseProvider& provider) {
    return provider.getLogic<ClassTypeLogic>("ClassType");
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
