/*
 * Builds the search texts of a transaction by reading its model object once and reusing the same
 * pieces. The sum, the date and the class name each go into both the description and the keywords,
 * so a change to one of them shows in both. The filter and the builder are independent:
 * forTransaction does not call isIndexed, so a caller that wants the filter has to ask for it
 * first.
 */
#include "app/features/lists/spotlight/SearchItemTexts.h"

#include <algorithm>

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"

namespace orv {

namespace {

// Compares with the whole list, including the sums, date and class name pushed earlier, and keeps
// the order of first appearance.
void addKeywordOnce(std::vector<std::string>& keywords, const std::string& word) {
    if (std::find(keywords.begin(), keywords.end(), word) == keywords.end()) {
        keywords.push_back(word);
    }
}

}  // namespace

bool SearchItemTexts::isIndexed(const Transaction& transaction) {
    const int32_t type = transaction.transactionTypeIdentifier();
    // The type is tested before the class, so an opening balance is left out even when its class
    // is registered.
    if (type == Transaction::kOpeningBalance || type == Transaction::kBalanceAdjustment) {
        return false;
    }
    const int32_t classType = transaction.transactionClassType();
    return classType == Transaction::kClassRegistered || classType == Transaction::kClassImported;
}

SearchItemTexts SearchItemTexts::forTransaction(const Transaction& transaction) {
    SearchItemTexts texts;
    const auto transactionType = transaction.transactionType();
    // A missing type object gives an empty name, which then also leaves the title empty if the
    // transaction has no title of its own.
    const std::string typeName = transactionType ? transactionType->name() : std::string();
    const std::string main = transaction.titleString();
    const std::string details = transaction.descriptionStringForTitle();
    if (main.empty()) {
        texts.title = typeName;
    } else {
        // "Lunch" with details "team" becomes "Lunch (team)". Details are used just here, so
        // without a main title they do not appear.
        texts.title = details.empty() ? main : main + " (" + details + ")";
    }

    std::string accountText;
    if (const auto account = transaction.cashFlow()) {
        accountText = account->description().empty()
                          ? account->name()
                          : account->name() + " (" + account->description() + ")";
    }
    std::string dateText;
    if (const auto date = transaction.date()) {
        if (auto formatter = OVDateFormatters::dateFormatterShortDateShortTime()) {
            dateText = formatter->stringFromDate(*date);
        }
    }

    const int32_t type = transaction.transactionTypeIdentifier();
    const std::string sum = transaction.sumString();
    std::string amountLine;
    // A transfer shows both sums, as in "10 > 9", and no account. The other branch is a numeric
    // range and so relies on the order of the type constants; a type outside it leaves the line
    // empty.
    if (type == Transaction::kTransfer) {
        amountLine = sum + " > " + transaction.secondSumString();
    } else if (type >= Transaction::kExpense && type <= Transaction::kBalanceAdjustment) {
        amountLine = sum + " " + accountText;
    }
    const auto classType = transaction.classType();
    // Both line breaks are written even when a part is empty, so the date stays on the second line
    // and the type on the third.
    texts.contentDescription = amountLine + "\n" + dateText + "\n" + typeName;
    if (classType) {
        texts.contentDescription += " (" + classType->name() + ")";
    }

    texts.keywords.push_back(sum);
    if (type == Transaction::kTransfer) {
        texts.keywords.push_back(transaction.secondSumString());
    }
    texts.keywords.push_back(dateText);
    if (classType) {
        // Kept even when the same word is there already, as the item always listed it.
        texts.keywords.push_back(classType->name());
    }
    for (const auto& line : transaction.splitArray()) {
        const auto category = line ? line->category() : nullptr;
        if (!category) {
            continue;
        }
        // The category goes in before its parent. Lines in Cafe and Groceries, both under Food,
        // give Cafe, Food, Groceries.
        addKeywordOnce(texts.keywords, category->name());
        if (const auto parent = category->parentCategory()) {
            addKeywordOnce(texts.keywords, parent->name());
        }
    }
    return texts;
}

}  // namespace orv
