/*
 * Registers the record logics first and the import's hooks second, and completes both at most once
 * per process, however many callers arrive.
 */
#include "app/domain/banking/import/BankingImportRegistration.h"

#include <mutex>

#include "app/domain/banking/import/OBCategoryLogic.h"
#include "app/domain/banking/import/OBImportTransactionsLogic.h"

namespace orv {

void registerBankingImport() {
    static std::once_flag once;
    std::call_once(once, [] {
        OBCategoryLogic::registerLogic();
        OBImportTransactionsLogic::registerHooks();
    });
}

}  // namespace orv
