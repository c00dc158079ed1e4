#pragma once

#include <memory>

#include "platform/foundation/Result.h"

namespace orv {

class BaseProvider;

// The last step of a profile's depersonalised copy (the one the diagnostic mail attaches): the
// identifiers a bank gave the user's accounts and lines, which the record passes of the copy do
// not reach because they sit inside keys and tables of their own.
//
// - Statement import keys ("ACCTID#FITID#account key", maybe "#" and a UUID), in the statement
//   lines' keys (`ofx.primaryKey`), the transactions' import ids of statement imports and the
//   journal's item ids: the bank's account number and the line's FITID each replaced, the
//   ledger's own keys kept; the lines' FITIDs (`ofx.FITID`) as their keys say; an account's
//   statement account id (`balance.ofxAccountId`) as the keys of the lines imported into it.
// - Online banking's category texts (`onlineCategories`: category, description, account and
//   transaction ids; `onlineCategoryMatch`: category name).
//
// Each is replaced consistently: within one copy the same text always becomes the same
// replacement ("Account 1", "FITID 1", "Online category 1", ...) and different texts different
// ones, so that the copy still matches lines, keys and categories as the profile did and so
// reproduces a fault. The replacements are counted in the order the texts are met.
class CopyIdentifiers {
public:
    CopyIdentifiers() = delete;

    // Runs on the copy's database in one transaction; an error leaves it as it was.
    static fnd::Status replaceIn(const std::shared_ptr<BaseProvider>& copy);
};

}  // namespace orv
