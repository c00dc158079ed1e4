#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

// The two readers behind `PropertyList::read`, apart so that tests can hold
// one against the other.
namespace fnd::plist {

// Reads the plain form every writer of property lists produces (UTF-8, line
// feeds, an optional XML declaration and external DOCTYPE, comments, ASCII
// element names, the predefined entities and character references) without
// the XML library. Answers nothing for anything outside that form and for
// every document that is not a valid property list, so that the caller hands
// it to `readWithXmlParser`, which reads the rest and gives the errors.
std::optional<Value> readPlainForm(std::string_view text);

// The full XML parser's reading.
Result<Value> readWithXmlParser(const Data& data);

}  // namespace fnd::plist
