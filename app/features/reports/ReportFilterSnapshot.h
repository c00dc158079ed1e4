#pragma once

#include <vector>

#include "platform/foundation/Value.h"

namespace orv {

class BaseSettingsHandler;
struct SettingsKeyDeclaration;

// What a report screen's filter keys held when its filter opened, by key name, so that closing
// the filter tells whether anything changed.
fnd::Value::Dictionary reportFilterSnapshot(const BaseSettingsHandler& store,
                                            const std::vector<const SettingsKeyDeclaration*>& keys);

// Whether any of `keys` now holds another value than `snapshot` took (a key missing from the
// snapshot counts as holding nothing).
bool reportFilterChangedSince(const fnd::Value::Dictionary& snapshot,
                              const BaseSettingsHandler& store,
                              const std::vector<const SettingsKeyDeclaration*>& keys);

}  // namespace orv
