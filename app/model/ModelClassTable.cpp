/*
 * Holds one fixed table that ties a model class name to its superclass, database table, logic
 * class, journal position and JSON hooks, and answers look-ups by class name, by object and by
 * table name. The queries scan the same vector, which is built on first use and not changed
 * afterwards, so pointers into it stay valid. A journal order above zero marks a class as
 * journaled: the look-ups by object and by table name answer for such rows alone, while
 * tableName() accepts any row that has a table and throws for the rest.
 */
#include "app/model/ModelClassTable.h"

#include <algorithm>

#include "app/foundation/mapping/OVException.h"

namespace orv {
namespace {

using Hooks = ModelClassInfo::JSONHooks;

// Journaled rows carry the distinct orders 1 to 17 and a table name; the other rows have order 0
// and no table. A new journaled class needs both, or tableNameByObject() returns an empty string
// for it.
std::vector<ModelClassInfo> makeTable() {
    return {
        {"Payee", "BaseGuideObject", "payee", "PayeeLogic", 1, Hooks::Full},
        {"ClassType", "BaseGuideObject", "classType", "ClassTypeLogic", 2, Hooks::Full},
        {"Categories", "BaseGuideObject", "category", "CategoryLogic", 3, Hooks::Full},
        {"Balance", "BaseGuideObject", "balance", "BalanceLogic", 4, Hooks::Full},
        {"PlanItem", "BaseSyncObject", "planItem", "PlanItemLogic", 5, Hooks::Full},
        {"Transaction", "BaseModelObject", "transactions", "TransactionLogic", 6, Hooks::Full},
        {"Ofx", "BaseSyncObject", "ofx", "OfxLogic", 7, Hooks::Full},
        {"ImportTransactionLog", "BaseSyncObject", "importedTransactionLog",
         "ImportTransactionLogLogic", 8, Hooks::Full},
        {"OfxBalance", "BaseSyncObject", "ofxBalance", "OfxBalanceLogic", 9, Hooks::Full},
        {"Csv", "BaseSyncObject", "csv", "CsvLogic", 10, Hooks::Full},
        {"User", "BaseSyncObject", "users", "UserLogic", 11, Hooks::Full},
        {"Currency", "BaseObject", "currency", "CurrencyLogic", 12, Hooks::Full},
        {"OVCustomGuideImage", "BaseSyncObject", "custom_guide_images", "OVCustomGuideImageLogic",
         13, Hooks::KeyOnly},
        {"OVAttachment", "BaseSyncObject", "custom_attachment", "OVAttachmentLogic", 14,
         Hooks::KeyOnly},
        {"OBCategoryObject", "BaseObject", "onlineCategories", "OBCategoryLogic", 15, Hooks::Full},
        {"GoalStorageModel", "BaseGuideObject", "goal", "GoalStorageLogic", 16, Hooks::Full},
        {"OnlineCategoryMatch", "BaseSyncObject", "onlineCategoryMatch", "OnlineCategoryMatchLogic",
         17, Hooks::Full},
        {"TransactionType", "BaseGuideObject", std::nullopt, "TransactionTypeLogic", 0,
         Hooks::None},
        {"Goal", "BaseGuideObject", std::nullopt, "GoalLogic", 0, Hooks::None},
        {"Periodicity", "BaseObject", std::nullopt, "PeriodicityLogic", 0, Hooks::Full},
        {"SplitTransaction", "BaseObject", std::nullopt, "SplitTransactionLogic", 0, Hooks::Full},
        {"AmountChangeItem", "BaseObject", std::nullopt, "AmountChangeItemLogic", 0, Hooks::None},
        {"UserAccount", "BaseObject", std::nullopt, "UserAccountSyncLogic", 0, Hooks::Full},
        {"KeyWord", "Object", std::nullopt, "KeyWordLogic", 0, Hooks::None},
    };
}

}  // namespace

const std::vector<ModelClassInfo>& ModelClassTable::allClasses() {
    // A function-local static is initialized once, even when the first calls come from several
    // threads.
    static const std::vector<ModelClassInfo> table = makeTable();
    return table;
}

const ModelClassInfo* ModelClassTable::infoForClass(std::string_view className) {
    for (const ModelClassInfo& info : allClasses()) {
        if (info.className == className) {
            return &info;
        }
    }
    return nullptr;
}

std::string ModelClassTable::tableName(std::string_view className) {
    const ModelClassInfo* info = infoForClass(className);
    // An unknown class and a known class without a table, such as "Goal", end in the same
    // exception.
    if (info == nullptr || !info->tableName) {
        throw OVException("NSInternalInconsistencyException",
                          "You must override 'tableName' in a subclass");
    }
    return *info->tableName;
}

std::vector<std::string> ModelClassTable::journaledClassNames() {
    std::vector<const ModelClassInfo*> journaled;
    for (const ModelClassInfo& info : allClasses()) {
        if (info.journalOrder > 0) {
            journaled.push_back(&info);
        }
    }
    // Sorting by the number keeps the result independent of where a row stands in the table.
    // std::sort is not stable, so two rows with the same order would come out in an unspecified
    // sequence.
    std::sort(journaled.begin(), journaled.end(),
              [](const auto* a, const auto* b) { return a->journalOrder < b->journalOrder; });
    std::vector<std::string> names;
    names.reserve(journaled.size());
    for (const ModelClassInfo* info : journaled) {
        names.push_back(info->className);
    }
    return names;
}

// Returns an empty string instead of throwing for a null object, an unknown class or a class that
// is not journaled, so callers can use it to ask whether an object belongs in the journal.
std::string ModelClassTable::tableNameByObject(const fnd::Object* object) {
    if (object == nullptr) {
        return {};
    }
    // A class archived under a module-qualified name ("Orvane.X") is the class X.
    std::string name = object->className();
    constexpr std::string_view kModulePrefix = "Orvane.";
    // Searching backwards from position 0 can match only at the start: "Orvane.Payee" becomes
    // "Payee" and yields "payee", while a name with the prefix further in is left as it is.
    if (name.rfind(kModulePrefix, 0) == 0) {
        name.erase(0, kModulePrefix.size());
    }
    const ModelClassInfo* info = infoForClass(name);
    if (info == nullptr || info->journalOrder == 0 || !info->tableName) {
        return {};
    }
    return *info->tableName;
}

std::optional<std::string> ModelClassTable::classNameByTableName(std::string_view tableName) {
    for (const ModelClassInfo& info : allClasses()) {
        // The table name is tested for presence before it is read, and the comparison is exact,
        // including case: "category" gives "Categories", "Category" gives nothing.
        if (info.journalOrder > 0 && info.tableName && *info.tableName == tableName) {
            return info.className;
        }
    }
    return std::nullopt;
}

}  // namespace orv
