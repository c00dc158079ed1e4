// Column typing, the value columns with their distinct values and dictionaries, the income and
// expense classification of category values and the values the file does not supply.

#include <algorithm>
#include <set>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVNumberParsing.h"
#include "app/domain/import/csv/CsvFileParser.h"
#include "app/domain/import/csv/CsvImportFields.h"
#include "app/domain/import/ofx/OfxFileLogic.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/TransactionType.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace {

// The types parseCategoryTypeIfNeed reads amounts from: 2 for signed sums, 14 for expenses and 15
// for incomes.
bool isSumType(int32_t type) { return type == 2 || type == 14 || type == 15; }

// The size check comes first because the unsigned subtraction would wrap for a text shorter than
// the ending.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An empty text counts as blank too. Only the space character is skipped, so a cell holding a tab
// is not blank.
bool blankAfterTrimmingSpaces(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

// Neither a number other than 0 at the start nor a "0" anywhere: a word, not a figure.
bool isWordValue(const std::string& text) {
    // "Shop" is a word; "12 pcs" is not, as it starts with a number, and "0.00" is not, as it
    // contains a 0.
    return OVNumberParsing::doubleValue(text) == 0 && text.find('0') == std::string::npos;
}

}  // namespace

// Keeps every type except 0 and 6 on at most one column by clearing its earlier holder. Types 14
// and 15 also push out type 2, since separate expense and income columns replace a signed sum:
// with types 3, 2, 0, setting 14 on column 2 gives 3, 0, 14. A column outside the array is
// ignored.
void CsvFileParser::setType(int32_t type, int64_t column) {
    if (column < 0 || static_cast<size_t>(column) >= dataTypeArray_.size()) {
        return;
    }
    // Must be read before the loop, which may reset this very column. Setting the same type again
    // would otherwise look like a change and throw away its dictionary.
    const int32_t former = dataTypeArray_[static_cast<size_t>(column)];
    if (type != 0 && type != 6) {
        for (auto& existing : dataTypeArray_) {
            if (existing == type || ((type == 14 || type == 15) && existing == 2)) {
                existing = 0;
            }
        }
    }
    dataTypeArray_[static_cast<size_t>(column)] = type;
    if (type != former) {
        // Dictionaries are kept by type, not by column, so those of both the new and the former
        // type may describe values of a column that no longer has that type.
        valuesDictionary_.erase(type);
        if (former != 0) {
            valuesDictionary_.erase(former);
        }
        detectAmountStartColumnIfNeed(column + 1, false);
    }
    OV_LOG_INFO("CsvFileParser: Set '" + std::to_string(column) + "' column '" +
                CsvImportFields::nameForParameter(type) + "' type.");
}

// An index outside the array gives 0, the same answer as for a column without a type.
int32_t CsvFileParser::typeForColumn(int64_t column) const {
    if (column < 0 || static_cast<size_t>(column) >= dataTypeArray_.size()) {
        return 0;
    }
    return dataTypeArray_[static_cast<size_t>(column)];
}

// Gives the leftmost column of the type. That matters for types 0 and 6, which several columns may
// share.
int64_t CsvFileParser::columnForType(int32_t type) const {
    for (size_t i = 0; i < dataTypeArray_.size(); ++i) {
        if (dataTypeArray_[i] == type) {
            return static_cast<int64_t>(i);
        }
    }
    return kNotFound;
}

bool CsvFileParser::selectedSum() const {
    return std::any_of(dataTypeArray_.begin(), dataTypeArray_.end(), isSumType);
}

// One word below the header is enough for true. Columns already typed 3 or 11 are not examined.
bool CsvFileParser::noDateTypeDataAtIndex(int64_t column) {
    const int32_t type = typeForColumn(column);
    if (type == 3 || type == 11) {
        return false;
    }
    auto values = dataForColumnAtIndex(column, false);
    const size_t from = !values.empty() && hasHeader() ? 1 : 0;
    for (size_t i = from; i < values.size(); ++i) {
        if (isWordValue(values[i])) {
            return true;
        }
    }
    return false;
}

// A single unsuitable cell rejects the column. Columns that already hold one of the four types
// below pass without a look at their cells.
bool CsvFileParser::checkDataOnColumnCanBeAmount(int64_t column) {
    const int32_t type = typeForColumn(column);
    if (type == 2 || type == 12 || type == 14 || type == 15) {
        return true;
    }
    auto values = dataForColumnAtIndex(column, false);
    const size_t from = !values.empty() && hasHeader() ? 1 : 0;
    size_t looked = 0;
    for (size_t i = from; i < values.size(); ++i) {
        const std::string& value = values[i];
        // Blank cells are passed over before the word test, which would take them for words and
        // reject a column with gaps.
        if (blankAfterTrimmingSpaces(value)) {
            continue;
        }
        ++looked;
        // The separators keep dates out: "2024-01-03" has two minus signs and "03.01.2024" two
        // points, while "-5.20" has one of each and passes.
        if (isWordValue(value) || std::count(value.begin(), value.end(), '.') > 1 ||
            value.find('/') != std::string::npos || std::count(value.begin(), value.end(), '-') > 1) {
            return false;
        }
    }
    // A column with nothing but blank cells gives no evidence and is not offered as an amount.
    return looked > 0;
}

int64_t CsvFileParser::numberOfValueColumns() const {
    const auto types = valuesTypes();
    return std::count_if(dataTypeArray_.begin(), dataTypeArray_.end(), [&](int32_t type) {
        return std::find(types.begin(), types.end(), type) != types.end();
    });
}

namespace {

// The result follows the order of valuesTypes(), not the order of columns in the file. The index
// of a value column is a position in this list, so the methods that take or return one must all
// build it here.
std::vector<int32_t> presentValueTypes(const std::vector<int32_t>& columnTypes) {
    std::vector<int32_t> present;
    for (int32_t type : CsvFileParser::valuesTypes()) {
        if (std::find(columnTypes.begin(), columnTypes.end(), type) != columnTypes.end()) {
            present.push_back(type);
        }
    }
    return present;
}

}  // namespace

// Turns a position among the value columns into a type; 0 marks an index out of range. The
// positions shift when setType adds or removes a value type, so an index should not be kept across
// such a change.
int32_t CsvFileParser::valueTypeForColumnAtIndex(int64_t index) const {
    const auto present = presentValueTypes(dataTypeArray_);
    if (index < 0 || static_cast<size_t>(index) >= present.size()) {
        OV_LOG_INFO(std::string("CsvFileParser: Unknown type of column."));
        return 0;
    }
    return present[static_cast<size_t>(index)];
}

// The reverse of valueTypeForColumnAtIndex. The result is a position in the list of value types;
// columnForType gives the column in the file.
int64_t CsvFileParser::columnIndexForValuesType(int32_t type) const {
    const auto present = presentValueTypes(dataTypeArray_);
    auto found = std::find(present.begin(), present.end(), type);
    if (found == present.end()) {
        OV_LOG_INFO("CsvFileParser: Not found column of '" + std::to_string(type) + "' type.");
        return kNotFound;
    }
    return found - present.begin();
}

// Returns distinct values in order of first appearance, without the header. No column of the type
// gives nullopt, which differs from an empty list for a column without values.
std::optional<std::vector<std::string>> CsvFileParser::uniqueDataForType(int32_t type, bool forList) {
    if (type == 1) {
        // The flags read in the loop depend on the current column types and on the stored type
        // dictionary, so they are rebuilt on each call before the categories are read.
        parseCategoryTypeIfNeed();
    }
    const int64_t column = columnForType(type);
    if (column == kNotFound) {
        return std::nullopt;
    }
    auto values = dataForColumnAtIndex(column, forList);
    if (!values.empty() && hasHeader()) {
        values.erase(values.begin());
    }
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (size_t i = 0; i < values.size(); ++i) {
        std::string value = values[i];
        if (type == 1) {
            if (blankAfterTrimmingSpaces(value)) {
                continue;
            }
            if (i < categoryTypesArray_.size() && categoryTypesArray_[i] == 1) {
                // The marker keeps an income category apart from an expense category of the same
                // name. It becomes part of the dictionary key, so code that needs the plain name
                // has to cut it off.
                value += kIncomeCategoryKey;
            }
        }
        if (seen.insert(value).second) {
            unique.push_back(std::move(value));
        }
    }
    return unique;
}

// Gives the texts to show for a value column, one for each entry of uniqueDataForType and in the
// same order. Category names lose the income marker, and a name used for both flows gets a
// localized suffix: Food, Gifts and marked Gifts become Food and two differently labelled Gifts.
std::optional<std::vector<std::string>> CsvFileParser::valueDataForColumnAtIndex(int64_t index) {
    const auto present = presentValueTypes(dataTypeArray_);
    if (index < 0 || static_cast<size_t>(index) >= present.size()) {
        OV_LOG_INFO("CsvFileParser: There is no data in '" + std::to_string(index) + "' column.");
        return std::nullopt;
    }
    const int32_t type = present[static_cast<size_t>(index)];
    auto values = uniqueDataForType(type, false);
    if (!values || type != 1) {
        return values;
    }
    const std::string marker = kIncomeCategoryKey;
    // Both sets must be complete before the first text is built, because an early value may meet
    // its counterpart only at the end of the list.
    std::set<std::string> income;
    std::set<std::string> expense;
    for (const auto& value : *values) {
        if (endsWith(value, marker)) {
            income.insert(value.substr(0, value.size() - marker.size()));
        } else {
            expense.insert(value);
        }
    }
    std::vector<std::string> shown;
    for (const auto& value : *values) {
        const bool isIncome = endsWith(value, marker);
        const std::string name = isIncome ? value.substr(0, value.size() - marker.size()) : value;
        if (income.count(name) && expense.count(name)) {
            shown.push_back(name + " (" +
                            InterfaceLanguage::localizedString(isIncome ? "TransactionType_1"
                                                                        : "TransactionType_0") +
                            ")");
        } else {
            shown.push_back(name);
        }
    }
    return shown;
}

// Runs parallel to uniqueDataForType(1, false): 1 for an income category, 2 for an expense one.
// Without a category column the result is empty.
std::vector<int32_t> CsvFileParser::typeArrayForUniqueCategories() {
    std::vector<int32_t> flows;
    if (auto values = uniqueDataForType(1, false)) {
        for (const auto& value : *values) {
            flows.push_back(endsWith(value, kIncomeCategoryKey) ? 1 : 2);
        }
    }
    return flows;
}

// Rebuilds the income (1) and expense (2) flags. The row's transaction type decides first, then
// the sign of its sum, then its income cell; a row that none of these settles is an expense.
void CsvFileParser::parseCategoryTypeIfNeed() {
    auto listOf = [this](int32_t type) { return fullDataForColumnAtIndex(columnForType(type)); };
    auto sums = listOf(2);
    auto categories = listOf(1);
    auto types = listOf(13);
    auto incomes = listOf(15);
    auto expenses = listOf(14);
    if (hasHeader()) {
        // Headers go before the emptiness tests below, so a column that holds only its header
        // counts as absent.
        for (auto* list : {&sums, &categories, &types, &incomes, &expenses}) {
            if (!list->empty()) {
                list->erase(list->begin());
            }
        }
    }
    categoryTypesArray_.clear();
    const auto& rows = !sums.empty() ? sums : expenses;
    if (rows.empty()) {
        return;
    }
    CsvValueDictionary typeDictionary;
    if (!types.empty()) {
        // This asks for type 13, whose values are listed without the category classification, so
        // the call does not come back into this method.
        typeDictionary = valuesDictionaryForColumnType(13);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i >= categories.size() || categories[i].empty()) {
            continue;
        }
        if (i < types.size() && !types[i].empty()) {
            // A type text that is not in the dictionary, or is there without an object, decides
            // nothing, and the row falls through to its amounts.
            auto found = typeDictionary.find(types[i]);
            if (found != typeDictionary.end()) {
                if (auto type = std::dynamic_pointer_cast<TransactionType>(found->second)) {
                    categoryTypesArray_.push_back(type->isIncome() ? 1 : 2);
                    continue;
                }
            }
        }
        if (!sums.empty()) {
            // Only a sum above zero is income: "7" gives 1, "-5" gives 2, and so does a zero sum.
            categoryTypesArray_.push_back(parseAmountString(sums[i], sums) > 0 ? 1 : 2);
        } else if (i < incomes.size() && !incomes[i].empty()) {
            // With separate columns, a filled income cell means income unless it is exactly "0",
            // as in files that write 0 on the unused side.
            categoryTypesArray_.push_back(incomes[i] == "0" ? 2 : 1);
        } else {
            categoryTypesArray_.push_back(2);
        }
    }
}

// The whole text must match, in any case: "None" does, "none yet" does not.
bool CsvFileParser::isNoValue(const std::string& text) {
    const std::string lower = fnd::UnicodeString::lowercase(text);
    return lower == "no" || lower == "not" || lower == "none";
}

// A stored dictionary wins. Otherwise a proposal is built by looking the values up in the ledger;
// it is not stored here, so each call looks again until setValuesDictionary is used. A null entry
// marks a value from the file that has no match.
CsvValueDictionary CsvFileParser::valuesDictionaryForColumnType(int32_t type, bool) {
    auto stored = valuesDictionary_.find(type);
    if (stored != valuesDictionary_.end()) {
        return stored->second;
    }
    CsvValueDictionary proposal;
    auto values = uniqueDataForType(type, false);
    if (!values || !provider_) {
        return proposal;
    }
    if (type == 4 || type == 5) {
        auto balances = provider_->getLogic<BalanceLogic>();
        for (const auto& value : *values) {
            proposal[value] = balances ? balances->getObjectByName(value, {0, 1}) : nullptr;
        }
    } else if (type == 1) {
        auto categories = provider_->getLogic<CategoryLogic>();
        const std::string marker = kIncomeCategoryKey;
        for (const auto& value : *values) {
            const bool isIncome = endsWith(value, marker);
            const std::string name = isIncome ? value.substr(0, value.size() - marker.size()) : value;
            // The lookup uses the plain name and the flow, while the proposal keeps the marked
            // value as its key to match uniqueDataForType.
            std::shared_ptr<Categories> found =
                categories ? categories->getObjectByName(name, isIncome ? 1 : 2) : nullptr;
            if (!found) {
                // The keyword search is only a second choice, after a category of exactly that
                // name was not found.
                found = findCategoryByKeyWordsForString(name, isIncome);
            }
            // The list holds plain names, so a name that fails as both income and expense is added
            // once.
            if (!found && std::find(notParsingCategories_.begin(), notParsingCategories_.end(),
                                    name) == notParsingCategories_.end()) {
                notParsingCategories_.push_back(name);
            }
            proposal[value] = found;
        }
    } else if (type == 7 || type == 10) {
        std::shared_ptr<GuideItemLogic> items;
        if (type == 7) {
            items = provider_->getLogic<PayeeLogic>();
        } else {
            items = provider_->getLogic<ClassTypeLogic>();
        }
        for (const auto& value : *values) {
            auto found = items ? items->getObjectByName(value) : nullptr;
            if (found) {
                // The lookup comes before the "no" test, so an item really named "None" is still
                // used. Without such an item the value is left out of the proposal instead of
                // being listed as unmatched.
                proposal[value] = found;
            } else if (!isNoValue(value)) {
                proposal[value] = nullptr;
            }
        }
    } else if (type == 13) {
        auto types = provider_->getLogic<TransactionTypeLogic>();
        for (const auto& value : *values) {
            proposal[value] = types ? types->getObjectByNameForCsvImport(value) : nullptr;
        }
    }
    return proposal;
}

// Replaces the whole dictionary of the type. It then answers in place of a proposal until it is
// cleared or setType changes a column to or from this type.
void CsvFileParser::setValuesDictionary(CsvValueDictionary dictionary, int32_t type) {
    valuesDictionary_[type] = std::move(dictionary);
}

// The next request for this type builds a fresh proposal from the ledger.
void CsvFileParser::clearValuesDictionaryForType(int32_t type) { valuesDictionary_.erase(type); }

bool CsvFileParser::caseB() const { return hasTypeOnSomeColumn(12) && !hasTypeOnSomeColumn(5); }

// Looks only at the stored dictionary of type 13, not at a proposal, so the answer is false until
// setValuesDictionary has been called for that type. Entries without an object are skipped by the
// cast.
bool CsvFileParser::caseC() const {
    if (!hasTypeOnSomeColumn(13) || hasTypeOnSomeColumn(5)) {
        return false;
    }
    auto stored = valuesDictionary_.find(13);
    if (stored == valuesDictionary_.end()) {
        return false;
    }
    for (const auto& [value, object] : stored->second) {
        auto type = std::dynamic_pointer_cast<TransactionType>(object);
        if (type && type->identifier() == 2) {
            return true;
        }
    }
    return false;
}

bool CsvFileParser::needSelectRequiredValues() const { return !missingRequiredTypes().empty(); }

// Types 4 and 3 count as supplied by a column or by the missing data. Type 5 is asked for when
// caseB or caseC holds, and both of those are false once a column has type 5.
std::vector<int32_t> CsvFileParser::missingRequiredTypes() const {
    std::vector<int32_t> types;
    if (!hasTypeOnSomeColumn(4) && !missingData_.account) {
        types.push_back(4);
    }
    if (!hasTypeOnSomeColumn(3) && !missingData_.date) {
        types.push_back(3);
    }
    if (caseB() || caseC()) {
        types.push_back(5);
    }
    return types;
}

// Unlike missingRequiredTypes, this ignores an account or date already chosen, so it names
// everything the columns themselves do not supply.
std::vector<int32_t> CsvFileParser::missingRequiredTypesForInsert() const {
    std::vector<int32_t> types;
    if (!hasTypeOnSomeColumn(4)) {
        types.push_back(4);
    }
    if (!hasTypeOnSomeColumn(3)) {
        types.push_back(3);
    }
    if (caseB() || caseC()) {
        types.push_back(5);
    }
    return types;
}

// Merges instead of replacing: a field left empty in the argument keeps its earlier value, so
// several calls can each supply a part, but none can clear a field.
void CsvFileParser::setMissingDataDictionary(const CsvMissingData& data) {
    if (data.account) {
        missingData_.account = data.account;
    }
    if (data.secondAccount) {
        missingData_.secondAccount = data.secondAccount;
    }
    if (data.date) {
        missingData_.date = data.date;
    }
}

// A column of type 4 hides the chosen account without erasing it; when that column loses its type,
// the earlier choice applies again.
std::shared_ptr<Balance> CsvFileParser::selectedBalance() const {
    return hasTypeOnSomeColumn(4) ? nullptr : missingData_.account;
}

// Null is ignored, so this cannot undo a choice.
void CsvFileParser::setSelectedBalance(const std::shared_ptr<Balance>& account) {
    if (account) {
        missingData_.account = account;
    }
}

// Removes currency symbols and parses the rest. It also changes state: symbols met in one amount
// are remembered and removed from later ones.
double CsvFileParser::parseAmountString(const std::string& text,
                                        const std::vector<std::string>& others) {
    auto containsSymbol = [&text](const std::string& symbol) {
        return !symbol.empty() && text.find(symbol) != std::string::npos;
    };
    // The full symbol list is searched only when no remembered symbol occurs in the text. After
    // "$5" has taught "$", "$7" skips the search, while an amount with only another listed symbol
    // still adds that one.
    if (usingCurrencySymbols_.empty() ||
        std::none_of(usingCurrencySymbols_.begin(), usingCurrencySymbols_.end(), containsSymbol)) {
        for (const auto& symbol : currencySymbols_) {
            if (containsSymbol(symbol) && std::find(usingCurrencySymbols_.begin(),
                                                    usingCurrencySymbols_.end(),
                                                    symbol) == usingCurrencySymbols_.end()) {
                usingCurrencySymbols_.push_back(symbol);
            }
        }
    }
    std::string rest = text;
    for (const auto& symbol : usingCurrencySymbols_) {
        size_t at;
        // The empty check prevents an endless loop, since an empty symbol is found at position 0
        // every time and erasing it removes nothing.
        while (!symbol.empty() && (at = rest.find(symbol)) != std::string::npos) {
            rest.erase(at, symbol.size());
        }
    }
    return OVNumberParsing::doubleValueCsv(rest, others);
}

// Proposes a category through taught keywords. Null means an empty text, no provider or logic, or
// no match.
std::shared_ptr<Categories> CsvFileParser::findCategoryByKeyWordsForString(const std::string& text,
                                                                           bool isIncome) {
    if (text.empty() || !provider_) {
        return nullptr;
    }
    auto files = provider_->getLogic<OfxFileLogic>();
    if (!files) {
        return nullptr;
    }
    // Keywords are taught in the cleaned lower-case form of a text.
    const auto matches = files->categoriesForKeywordsByFullString(
        fnd::UnicodeString::lowercase(OfxFileLogic::clearMEMO(text)), {}, isIncome);
    if (matches.empty()) {
        return nullptr;
    }
    auto choice = matches.front();
    auto transactions = provider_->getLogic<TransactionLogic>();
    // The current choice meets each further match in turn, and a winner goes on to the next round:
    // with A, B and C, if B beats A, B is compared with C. Without the transaction logic the first
    // match stands.
    for (size_t i = 1; i < matches.size() && transactions; ++i) {
        if (!choice || !matches[i]) {
            continue;
        }
        // No answer for a pair leaves the current choice in place, so the order of the matches
        // decides when past CSV imports say nothing.
        if (auto newer = transactions->getLastCategoryByCsvTransactions(choice->primaryKey(),
                                                                        matches[i]->primaryKey())) {
            choice = newer;
        }
    }
    return choice;
}

}  // namespace orv
