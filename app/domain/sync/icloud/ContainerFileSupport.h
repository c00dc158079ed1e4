#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ArchiveValue.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Result.h"

namespace orv {
class BackgroundTaskManager;
}

namespace orv::container_file {

// Value equality of archive values as the file-backed containers compare elements: plain values
// by content (numbers by numeric value), objects by isEqual, arrays and dictionaries element by
// element.
bool archiveValuesEqual(const fnd::ArchiveValue& a, const fnd::ArchiveValue& b);
// A hash that agrees with archiveValuesEqual.
size_t archiveValueHash(const fnd::ArchiveValue& value);

// A queue label of the platform's form "<class>.<name>.<address>", the address in hexadecimal.
std::string queueLabel(const std::string& className, const std::string& name, const void* object);

// "<name>.unreadable-<yyyyMMddHHmmss>" beside `path`, the time in UTC.
std::filesystem::path unreadableName(const std::filesystem::path& path, fnd::Date date);
// Moves a file that could not be read out of the way, under unreadableName (with "-2", "-3",
// ... added when that name is taken), and answers where it went.
fnd::Result<std::filesystem::path> moveUnreadableAside(const std::filesystem::path& path);

// Creates the folder of `path` with its parents, without file protection, when missing.
fnd::Status createFolderOf(const std::filesystem::path& path);

// Begins a named background task of `tasks` for one save and answers the function that ends it:
// once, and not after the task expired (the manager has forgotten it by then).
std::function<void()> beginSaveTask(const std::shared_ptr<BackgroundTaskManager>& tasks,
                                    const std::string& name);

}  // namespace orv::container_file
