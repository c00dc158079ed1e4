/*
 * Gives each column type number its title and its place in the order of offering, and builds the
 * blank record that an imported line starts from. Titles are looked up by text key in the
 * interface language. A line joins a transaction marked as a CSV import with a separate Csv
 * record, which csvOf gets back by a cast.
 */
#include "app/domain/import/csv/CsvImportFields.h"

#include "app/domain/import/ofx/Csv.h"
#include "app/domain/ledger/transactions/CsvTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/settings/InterfaceLanguage.h"

namespace orv {

std::vector<int32_t> CsvImportFields::importParameterArray() {
    return {0, 1, 2, 12, 3, 4, 5, 6, 7, 13, 8, 9, 10, 11, 14, 15};
}

std::string CsvImportFields::nameForParameter(int32_t type) {
    // A key's position is its type number, so reordering the list would give columns the wrong
    // titles.
    static const char* const kKeys[] = {
        "CsvPrameterNotUse",  "CategoryTypeName",    "SumCellTitle",
        "DateItem",           "CashFlowCellName",    "SecondCachFlowCellName",
        "DescriptionCellTitle", "PayeeTitle",        "CurrencyTitle",
        "CheckNumberCellTitle", "ClassTypeName",     "CsvParameterTime",
        "SecondSumCellTitle", "TransactionTypeName"};
    if (type >= 0 && type <= 13) {
        return InterfaceLanguage::localizedString(kKeys[type]);
    }
    if (type == 14 || type == 15) {
        return InterfaceLanguage::localizedString("SumCellTitle") + " (" +
               InterfaceLanguage::localizedString(type == 14 ? "TransactionType_0"
                                                             : "TransactionType_1") +
               ")";
    }
    return "";
}

std::shared_ptr<CsvTransaction> CsvImportFields::makeCsvTransaction() {
    auto line = std::make_shared<CsvTransaction>();
    auto transaction = Transaction::createClear();
    transaction->setTransactionClassType(Transaction::kClassImported);
    transaction->setImportType(Transaction::kImportCSV);
    line->setTransaction(transaction);
    line->setCsv(Csv::create());
    return line;
}

std::shared_ptr<Csv> CsvImportFields::csvOf(const CsvTransaction& line) {
    // The result is null when the line holds no record or one of another type.
    return std::dynamic_pointer_cast<Csv>(line.csv());
}

}  // namespace orv
