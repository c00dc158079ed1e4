/*
 * Gives each thread its own map, built when that thread first asks.
 */
#include "platform/foundation/ThreadDictionary.h"

namespace fnd {

std::map<std::string, std::any>& currentThreadDictionary() {
    thread_local std::map<std::string, std::any> dictionary;
    return dictionary;
}

}  // namespace fnd
