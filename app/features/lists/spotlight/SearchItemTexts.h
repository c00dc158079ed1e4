#pragma once

#include <string>
#include <vector>

namespace orv {

class Transaction;

// The texts of one transaction's search item: what the search shows (title, three lines of
// description) and the keywords it matches beside them.
struct SearchItemTexts {
    std::string title;
    std::string contentDescription;
    std::vector<std::string> keywords;

    // Whether the transaction has an item at all: registered (class 0) or registered by an
    // import (class 3), and neither an opening balance (7) nor a balance adjustment (8).
    static bool isIndexed(const Transaction& transaction);
    // The texts of a transaction read through its model object (a saved change). The title is
    // the transaction's title with its details in brackets, or the type's name when the title is
    // empty; the description holds the amount line, the date and the type (with the class in
    // brackets); the keywords are the amounts, the date, the class name, then each category of
    // the split lines and its parent, each name once.
    static SearchItemTexts forTransaction(const Transaction& transaction);
};

}  // namespace orv
