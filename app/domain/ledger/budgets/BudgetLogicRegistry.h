#pragma once

namespace orv {

// Registers with LogicFactory how the logics of this library are made (periodicities, plan
// lines, categories). Called
// once at start-up (and by the library's tests).
void registerBudgetLogics();

}  // namespace orv
