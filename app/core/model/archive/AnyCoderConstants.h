#pragma once

#include <map>
#include <string>

namespace orv {

// The vocabulary of the dictionary archive: property names and class names to
// their two-character codes. A reader and a writer must hold the same tables,
// so they never change. Built once on first use, from any thread; read-only
// afterwards.
class AnyCoderConstants {
public:
    using Table = std::map<std::string, std::string, std::less<>>;

    // Property name to code (163 entries).
    static const Table& getShortKeysDictionary();
    // Class name to code (23 entries).
    static const Table& getShortClassNameDictionary();
    // Code to class name, one class name a code.
    static const Table& getLongClassNameDictionary();
};

}  // namespace orv
