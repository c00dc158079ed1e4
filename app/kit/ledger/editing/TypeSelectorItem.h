#pragma once

#include <cstdint>

namespace orv {

// The item numbers of the type lists: 0 to 8 the transaction type with that identifier, 9 the
// row that expands the list; anything above names nothing.
using TypeSelectorItem = uint64_t;

inline constexpr TypeSelectorItem kTypeSelectorItemMore = 9;

// What the list is restricted to: 0 nothing, 1 incomes (and transfers), 2 expenses (and
// transfers).
enum class FlowType : int64_t { None = 0, Income = 1, Expense = 2 };

}  // namespace orv
