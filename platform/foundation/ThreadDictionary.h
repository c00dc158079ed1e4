#pragma once

#include <any>
#include <map>
#include <string>

namespace fnd {

// The per-thread dictionary of the calling thread (the platform's
// threadDictionary): values live until the thread ends.
std::map<std::string, std::any>& currentThreadDictionary();

}  // namespace fnd
