#pragma once

#include <vector>

#include "platform/foundation/Value.h"

namespace orv {

class Sync;

// The journal's row of an added entry as `SyncLogic::addObject` writes it: the statement and its
// values in the statement's order, for a writer that keeps the statement prepared for a run of
// rows.
namespace journal_entry_row {

extern const char* const kInsertSql;
std::vector<fnd::Value> insertValues(const Sync& entry);

}  // namespace journal_entry_row
}  // namespace orv
