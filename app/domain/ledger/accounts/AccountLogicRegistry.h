#pragma once

namespace orv {

// Registers with LogicFactory how the logics of this library are made: accounts, payees,
// classes and currencies.
// Called once at start-up (and by the library's tests).
void registerAccountLogics();

}  // namespace orv
