#pragma once

#include <vector>

#include "platform/foundation/ClassRegistry.h"

namespace orv {

// Registers every class of the model with the class registry, so that archives and makeObject
// find them by name. The program's main and the model's test programs call it at start-up,
// before anything is read; later calls do nothing. A new model class adds its
// registerClassInfo() here: nothing registers by itself (see fnd::ClassRegistry).
void registerModelClasses();

// The classes registerModelClasses() registers, roots first.
const std::vector<const fnd::ClassInfo*>& modelClasses();

}  // namespace orv
