#pragma once

#include <string>

namespace orv {

// A value the program is configured with, such as the maker's pages ("HomePageURL"): the
// app-wide setting of that name when it is set and not empty, else the bundle's information
// value of that name, else "".
std::string configuredValue(const char* key);

}  // namespace orv
