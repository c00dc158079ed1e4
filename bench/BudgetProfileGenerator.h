#pragma once

// Fills a profile database (made from the application's template) with a ledger of a
// household's size, written with plain SQLite in one transaction: two currencies, five
// accounts, an income and an expense category tree, years of registered transactions with one
// or two split lines, and, for the budget, monthly plans with rollover for 30 categories,
// one line per year over ten years.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orv::bench {

struct BudgetProfileShape {
    int transactions = 100000;
    int years = 10;
    int plannedCategories = 30;
    // The profile's "now": plans and transactions run up to it.
    int64_t now = 0;
};

struct GeneratedBudgetProfile {
    std::vector<std::string> expenseCategories;
    std::vector<std::string> incomeCategories;
};

GeneratedBudgetProfile generateBudgetProfile(sqlite3* database, const BudgetProfileShape& shape);

}  // namespace orv::bench
