#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/foundation/Value.h"

namespace orv {

// What recording an action or a quick add does with the shared files: the request entry is
// appended to the profile folder's request file (under its lock), then the widget's own copy
// of a list is rewritten so that it shows the change at once (the application's next save
// replaces it). A list that does not exist is not made; one that cannot be read now is left as
// it is (it holds the application's data until its next save). False when the entry could not
// be appended; the list is then not touched.
bool recordTodayRequest(const std::filesystem::path& profileFolder, const std::string& requestFile,
                        const fnd::Value& entry, const std::filesystem::path& list,
                        const std::function<fnd::Value::Array(const fnd::Value::Array&)>& rewrite);

}  // namespace orv
