#pragma once

namespace orv {

// Amounts are kept as the stored double (REAL columns) from the keypad to the database. Under
// this magnitude an amount counts as zero, and two amounts closer than it are the same amount:
// the double's relative precision at 1 (2^-52), the one threshold amount comparisons use.
inline constexpr double kZeroAmount = 2.220446049250313e-16;

}  // namespace orv
