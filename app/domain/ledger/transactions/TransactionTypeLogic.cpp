/*
 * Hands out the transaction types and sorts them into the lists that screens, filters and CSV
 * import read. A lookup by identifier tries the live and deleted lists first, then goes by primary
 * key to the provider's cache, and only then has a type built, cached and filed. Filing runs
 * through checkContainsObject, which keeps system types out of the live list and the others in
 * identifier order. The list methods either ask for fixed identifiers or filter what has been
 * filed.
 */
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"

#include <algorithm>

#include "app/core/model/TransactionType.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace transaction_type_lists {

// Used only as the count in reportsCount: identifiers 0 to 6 come before 7, which makes seven.
// Filing asks isSystemTransactionType() instead, so changing this number alone moves no type
// between lists.
constexpr int64_t kFirstSystemIdentifier = 7;

// True for 0, 1 and 2, the types CSV import returns as they are. arrayForMore uses this test to
// leave them out, while arrayWithoutMore spells out its own 0, 1, 2, so the two must change
// together.
bool isCsvIdentifier(int64_t identifier) {
    return identifier >= 0 && identifier <= 2;
}

// Gives null for a null object or one of another class, so callers test the result before using
// it.
std::shared_ptr<TransactionType> asType(const fnd::ObjectPtr& object) {
    return std::dynamic_pointer_cast<TransactionType>(object);
}

std::string lowered(const std::string& text) {
    return fnd::UnicodeString::lowercase(text);
}

// Whether `text` (lower-cased) names the type in the current language or any language of the
// application.
bool typeIsNamed(const TransactionType& type, const std::string& text) {
    const std::string current = lowered(type.name());
    // An empty name never counts as a match; otherwise an empty cell would pick a type that has no
    // name in some language.
    if (!current.empty() && current == text) {
        return true;
    }
    for (const std::string& language : InterfaceLanguage::allLanguages()) {
        const std::string name = lowered(type.nameForLanguage(language));
        if (!name.empty() && name == text) {
            return true;
        }
    }
    return false;
}

}  // namespace transaction_type_lists

namespace ttl = transaction_type_lists;

TransactionTypeLogic::TransactionTypeLogic(const std::shared_ptr<BaseProvider>& provider,
                                           const std::string& objectClass)
    : BaseLogic(provider, objectClass) {}

void TransactionTypeLogic::registerLogic() {
    // The registered name is the same text className() returns; keep the two in step.
    LogicFactory::shared().registerLogic<TransactionTypeLogic>("TransactionTypeLogic");
}

fnd::ObjectPtr TransactionTypeLogic::getObject(const std::string& primaryKey) {
    return getTransactionType(primaryKey);
}

TransactionTypeLogic::TypePtr TransactionTypeLogic::getTransactionType(
    const std::string& primaryKey) {
    auto owner = provider();
    // Without a provider the lookup still gives a type, but nothing is cached.
    if (owner) {
        // A cache hit returns at once and skips the filing at the end of this method.
        if (auto cached = ttl::asType(owner->getObject(primaryKey, "TransactionType"))) {
            return cached;
        }
    }
    auto type =
        TransactionType::typeWithIdentifier(TransactionType::identifierForPrimaryKey(primaryKey));
    if (owner && !primaryKey.empty()) {
        // The type's own key may differ from this one: an unknown key gets type 0, and asking for
        // it again finds that same object.
        owner->setObject(type, primaryKey);
    }
    checkContainsObject(type);
    return type;
}

TransactionTypeLogic::TypePtr TransactionTypeLogic::getTransactionTypeByIdentifier(
    int64_t identifier) {
    // Listed objects come first, so repeated lookups share one instance. Types 7 and 8 are kept
    // out of the live list and are reached through their key and the provider's cache instead.
    for (const auto& list : {arrayObject(), arrayDeletedObject()}) {
        for (const auto& object : list->snapshot()) {
            auto type = ttl::asType(object);
            if (type && type->identifier() == identifier) {
                return type;
            }
        }
    }
    return getTransactionType(getTransactionTypePrimaryKeyByIndentifier(identifier).value_or(""));
}

std::optional<std::string> TransactionTypeLogic::getTransactionTypePrimaryKeyByIndentifier(
    int64_t identifier) {
    return TransactionType::primaryKeyForIndentifier(identifier);
}

TransactionTypeLogic::TypePtr TransactionTypeLogic::transactionTypeOpeningBalance() {
    return getTransactionTypeByIdentifier(7);
}

TransactionTypeLogic::TypePtr TransactionTypeLogic::transactionTypeBalanceAdjasment() {
    return getTransactionTypeByIdentifier(8);
}

void TransactionTypeLogic::fillArrayFromDatabase() {
    for (int64_t identifier = 0; identifier < TransactionType::kCount; ++identifier) {
        // The lookup may return a cached type without filing it, so each type is filed here as
        // well; for one just built this repeats the step.
        checkContainsObject(getTransactionTypeByIdentifier(identifier));
    }
}

void TransactionTypeLogic::checkContainsObject(const fnd::ObjectPtr& object) {
    auto type = ttl::asType(object);
    if (!type) {
        return;
    }
    // The base class goes first and the live list is corrected after it, so a system type ends up
    // outside that list whatever the base step did.
    BaseLogic::checkContainsObject(object);
    ObjectArrayPtr live = arrayObject();
    if (type->isSystemTransactionType()) {
        live->removeObjectIfNeed(object);
    } else {
        live->addObjectIfNeed(object);
    }
    live->withLock([](std::vector<fnd::ObjectPtr>& elements) {
        auto identifierOf = [](const fnd::ObjectPtr& element) {
            auto listed = ttl::asType(element);
            // An element that is no transaction type sorts as -1, ahead of type 0, so the
            // comparison never touches a null pointer.
            return listed ? int64_t(listed->identifier()) : int64_t(-1);
        };
        // Runs after each filing, so readers need not sort: adding 1 to a list of 0, 3, 5 leaves
        // 0, 1, 3, 5.
        std::stable_sort(elements.begin(), elements.end(),
                         [&](const fnd::ObjectPtr& a, const fnd::ObjectPtr& b) {
                             return identifierOf(a) < identifierOf(b);
                         });
    });
}

TransactionTypeLogic::TypeList TransactionTypeLogic::typesOf(
    std::initializer_list<int64_t> identifiers) {
    TypeList types;
    for (int64_t identifier : identifiers) {
        // The result follows the order of the arguments, and types not built yet are built on the
        // way.
        types.push_back(getTransactionTypeByIdentifier(identifier));
    }
    return types;
}

std::vector<fnd::ObjectPtr> TransactionTypeLogic::getArray() {
    TypeList types = getTransactionTypes();
    // The braces pick the iterator-range constructor, which converts each typed pointer to an
    // ObjectPtr.
    return {types.begin(), types.end()};
}

TransactionTypeLogic::TypeList TransactionTypeLogic::getTransactionTypes() {
    return typesOf({0, 1, 2, 3, 4, 5, 6});
}

TransactionTypeLogic::TypeList TransactionTypeLogic::getArrayWithSystemTransaction() {
    return typesOf({0, 1, 2, 3, 4, 5, 6, 7, 8});
}

TransactionTypeLogic::TypeList TransactionTypeLogic::getArrayByFlowType(int64_t flowType) {
    // Type 2 belongs to both flows, so joining the two lists would repeat it.
    if (flowType == 1) {
        return typesOf({1, 2, 4, 5});
    }
    if (flowType == 2) {
        return typesOf({0, 2, 3, 6});
    }
    return {};
}

TransactionTypeLogic::TypeList TransactionTypeLogic::allTypesFilled() {
    if (arrayAllObject()->empty()) {
        fillArrayFromDatabase();
    }
    TypeList types;
    for (const auto& object : arrayAllObject()->snapshot()) {
        // Objects of another class are dropped here, which lets the callers use each entry without
        // a null check.
        if (auto type = ttl::asType(object)) {
            types.push_back(type);
        }
    }
    return types;
}

TransactionTypeLogic::TypeList TransactionTypeLogic::arrayWithoutSystem() {
    TypeList types;
    for (const auto& type : allTypesFilled()) {
        if (!type->isSystemTransactionType()) {
            types.push_back(type);
        }
    }
    return types;
}

TransactionTypeLogic::TypeList TransactionTypeLogic::arrayForMore() {
    TypeList types;
    for (const auto& type : allTypesFilled()) {
        if (!type->isSystemTransactionType() && !ttl::isCsvIdentifier(type->identifier())) {
            types.push_back(type);
        }
    }
    return types;
}

TransactionTypeLogic::TypeList TransactionTypeLogic::arrayWithoutMore() {
    const TypeList all = allTypesFilled();
    TypeList types;
    // Searching once per identifier fixes the result order as 0, 1, 2 whatever the order of the
    // full list; a type not found is left out.
    for (int64_t identifier : {0, 1, 2}) {
        auto found = std::find_if(all.begin(), all.end(), [&](const TypePtr& type) {
            return type->identifier() == identifier;
        });
        if (found != all.end()) {
            types.push_back(*found);
        }
    }
    return types;
}

TransactionTypeLogic::TypeList TransactionTypeLogic::arrayForCsvImport() {
    TypeList types;
    for (const auto& object : arrayObject()->snapshot()) {
        auto type = ttl::asType(object);
        if (type && ttl::isCsvIdentifier(type->identifier())) {
            types.push_back(type);
        }
    }
    return types;
}

std::vector<std::string> TransactionTypeLogic::getNameArray() {
    std::vector<std::string> names;
    const std::vector<std::string> languages = InterfaceLanguage::allLanguages();
    for (const auto& type : arrayForCsvImport()) {
        names.push_back(ttl::lowered(type->name()));
        for (const std::string& language : languages) {
            const std::string name = type->nameForLanguage(language);
            if (!name.empty()) {
                names.push_back(ttl::lowered(name));
            }
        }
    }
    return names;
}

TransactionTypeLogic::TypePtr TransactionTypeLogic::getObjectByNameForCsvImport(
    const std::string& text) {
    // typeIsNamed lowers only the names of the type, so the cell has to be lowered before the
    // loop.
    const std::string wanted = ttl::lowered(text);
    for (const auto& type : allTypesFilled()) {
        if (!ttl::typeIsNamed(*type, wanted)) {
            continue;
        }
        if (ttl::isCsvIdentifier(type->identifier())) {
            return type;
        }
        // The first type with a matching name decides. One outside 0 to 2 is reduced to its side,
        // 1 for income or 0 for anything else.
        return getTransactionTypeByIdentifier(type->isIncome() ? 1 : 0);
    }
    return getTransactionTypeByIdentifier(0);
}

int64_t TransactionTypeLogic::reportsCount() {
    return ttl::kFirstSystemIdentifier;
}

void TransactionTypeLogic::reloadObject(const fnd::ObjectPtr& object) {
    if (auto type = ttl::asType(object)) {
        // Only the image name is put back, derived from the identifier; the other fields keep
        // their values.
        type->setImageName(TransactionType::imageNameForIdentifier(type->identifier()));
    }
}

void TransactionTypeLogic::editObject(const fnd::ObjectPtr& /*object*/) {}

}  // namespace orv
