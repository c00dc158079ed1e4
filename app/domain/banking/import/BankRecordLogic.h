#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/domain/import/ofx/StatementRecordLogic.h"

namespace orv {

// The journaled logic of one of online banking's tables: as a statement record logic (its
// changes take records of its own class only, one change is one savepoint with its journal
// entry, a failed statement rolls the change back and writes no entry), with each failed
// statement logged in the online-banking log under the table's failure text.
class BankRecordLogic : public StatementRecordLogic {
public:
    using StatementRecordLogic::StatementRecordLogic;

protected:
    // Runs one writing statement; on failure logs `failureText` (a "%s" takes SQLite's message)
    // and answers the error.
    fnd::Status runReporting(const char* sql, const std::vector<fnd::Value>& values,
                             const char* failureText);
};

}  // namespace orv
