#pragma once

#include <vector>

#include "platform/foundation/ClassRegistry.h"

namespace orv {

// Declares every class of the model (declareModelClass): registers it with the class registry,
// so that archives and makeObject find it by name, and gives its row of the model's class table
// and its logic class. The program's main and the model's test programs call it at start-up,
// before anything is read; later calls do nothing. A new model class adds its one declaration
// to modelClasses() in ModelClasses.cpp: nothing registers by itself (see fnd::ClassRegistry),
// and ModelClasses_test fails for a class of the model's headers that is not declared there.
void registerModelClasses();

// The classes registerModelClasses() declares, roots first.
const std::vector<const fnd::ClassInfo*>& modelClasses();

}  // namespace orv
