/*
 * Builds, registers and compares the provider's record of an imported transaction. The
 * five-argument factory fills a blank record through its setters, and the comparison reads the
 * same five values back, so two records built from the same arguments are equal. Registration
 * hands the table name, logic name and journal order to the model layer.
 */
#include "app/domain/banking/core/OBCategoryObject.h"

#include <mutex>

#include "app/core/model/ModelClassDeclaration.h"

namespace orv {

// The deleted mark is not an argument; a caller that wants it set does so on the returned record.
std::shared_ptr<OBCategoryObject> OBCategoryObject::create(std::string importId,
                                                           std::optional<std::string> category,
                                                           std::string description,
                                                           std::string accountId,
                                                           std::string transactionId) {
    auto record = create();
    record->setPrimaryKey(std::move(importId));
    record->setCategory(std::move(category));
    record->setImportDescription(std::move(description));
    record->setAccountId(std::move(accountId));
    record->setTransactionId(std::move(transactionId));
    return record;
}

void OBCategoryObject::registerClass() {
    // Later calls return without declaring again, and a concurrent one waits until the first has
    // finished.
    static std::once_flag once;
    std::call_once(once, [] {
        declareModelClass<OBCategoryObject>({.table = kTableName,
                                             .logic = "OBCategoryLogic",
                                             .journalOrder = 15,
                                             .jsonWithout = {},
                                             .columnsWithout = {}});
    });
}

// The fields are listed by hand, so a new ORV_FIELD takes no part in equality until it is added
// here.
bool OBCategoryObject::isEqualToCategoryObject(const OBCategoryObject& other) const {
    return primaryKey() == other.primaryKey() && category() == other.category() &&
           importDescription() == other.importDescription() && accountId() == other.accountId() &&
           transactionId() == other.transactionId();
}

}  // namespace orv
