#pragma once

namespace orv {

// Registers with LogicFactory how the logics of this library are made: transactions,
// transaction types, split lines and import keywords. Called once at start-up (and by the library's
// tests).
void registerTransactionLogics();

}  // namespace orv
