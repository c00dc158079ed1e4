#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/storage/BaseLogic.h"

namespace orv {

class TransactionType;

// The nine transaction types of a profile. They are no rows: the logic builds them in memory
// from the fixed table of TransactionType on first use and writes nothing. The live list
// (arrayObject) holds the types a user may pick (0 to 6), always sorted by identifier; the
// list of all types holds every type built, each once.
class TransactionTypeLogic : public BaseLogic {
public:
    // The model class this logic serves (BaseProvider::getLogic<TransactionTypeLogic>()).
    static constexpr const char* kModelClass = "TransactionType";
    using TypePtr = std::shared_ptr<TransactionType>;
    using TypeList = std::vector<TypePtr>;

    TransactionTypeLogic(const std::shared_ptr<BaseProvider>& provider,
                         const std::string& objectClass);

    static void registerLogic();

    // The type cached under the key; else a new type of the identifier whose fixed key is the
    // key (type 0 for any other key), cached under the key asked for (unless it is empty).
    fnd::ObjectPtr getObject(const std::string& primaryKey) override;
    TypePtr getTransactionType(const std::string& primaryKey);
    // The listed type of the identifier, else the one of its fixed key (type 0 outside 0..8).
    TypePtr getTransactionTypeByIdentifier(int64_t identifier);
    static std::optional<std::string> getTransactionTypePrimaryKeyByIndentifier(int64_t identifier);
    TypePtr transactionTypeOpeningBalance();
    TypePtr transactionTypeBalanceAdjasment();

    // Builds the nine types in identifier order.
    void fillArrayFromDatabase() override;
    // Files the type; system types never stay in the live list.
    void checkContainsObject(const fnd::ObjectPtr& object) override;

    std::vector<fnd::ObjectPtr> getArray() override;
    TypeList getTransactionTypes();
    TypeList getArrayWithSystemTransaction();
    // Flow 1 (income): 1, 2, 4, 5; flow 2 (expense): 0, 2, 3, 6; none for any other flow.
    TypeList getArrayByFlowType(int64_t flowType);
    TypeList arrayWithoutSystem();
    TypeList arrayForMore();
    TypeList arrayWithoutMore();
    TypeList arrayForCsvImport();

    // The lower-cased names of the types a CSV file may name, in the current language and in
    // every language of the application (repeats included).
    std::vector<std::string> getNameArray();
    // The type a CSV cell names; income-side types read as income, the other non-CSV types as
    // expense, no match as expense.
    TypePtr getObjectByNameForCsvImport(const std::string& text);

    // The number of types a report filter can select.
    int64_t reportsCount() override;
    void reloadObject(const fnd::ObjectPtr& object) override;
    void editObject(const fnd::ObjectPtr& object) override;
    void fillNewDatabase() {}

    std::string className() const override { return "TransactionTypeLogic"; }

private:
    TypeList typesOf(std::initializer_list<int64_t> identifiers);
    TypeList allTypesFilled();
};

}  // namespace orv
