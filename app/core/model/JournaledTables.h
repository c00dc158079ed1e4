#pragma once

#include <string>
#include <string_view>

namespace orv {

// The table of the first journaled class (in the order of ModelClassTable::allClasses) whose
// logic is `logicClassName`; "" when none. Reads the class table's rows in place: it runs for
// every record a journaled logic reads by its key.
std::string journaledTableByLogic(std::string_view logicClassName);

}  // namespace orv
