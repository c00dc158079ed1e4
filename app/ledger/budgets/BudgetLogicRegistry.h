#pragma once

namespace orv {

// Registers with LogicFactory how the logics of this library are made (periodicities). Called
// once at start-up (and by the library's tests).
void registerBudgetLogics();

}  // namespace orv
