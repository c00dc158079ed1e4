#pragma once

// Helpers shared by a user's save (TransactionSaving.cpp) and the save pipeline
// (TransactionSavePipeline.cpp); not part of the logic's interface.

#include <memory>
#include <vector>

#include "platform/foundation/Object.h"

namespace orv {

class Currency;
class Transaction;

namespace transaction_saving {

// A deep copy: split lines, periodicity and pictures are copies of their own.
std::shared_ptr<Transaction> deepCopy(const std::shared_ptr<Transaction>& transaction);
// Whether the row counts on the account figures: registered and live; a deleted opening
// balance or adjustment still counts, as the recount of an account takes it.
bool countsOnFigures(const Transaction& transaction);
// The currency's decimal places, 2 without one.
int decimalPlacesOf(const std::shared_ptr<Currency>& currency);
// The images of `images` whose file name (last path component) none of `others` has.
std::vector<fnd::ObjectPtr> imagesMissingFrom(const std::vector<fnd::ObjectPtr>& images,
                                              const std::vector<fnd::ObjectPtr>& others);
std::vector<fnd::ObjectPtr> imagesOf(const std::shared_ptr<Transaction>& transaction);

}  // namespace transaction_saving
}  // namespace orv
