/*
 * Walks a folder tree depth first with an explicit stack of directory iterators instead of
 * recursion, so the walk can pause after an item and resume at the next call. nextItem takes one
 * entry from the top iterator and advances it; nextObject returns that entry if it is not a
 * folder, and pushes a new iterator if it is a folder to enter. An empty stack is the end state: a
 * handler that answers false clears it, and later calls return none.
 */
#include "app/core/foundation/files/OVFileEnumerator.h"

#include <algorithm>
#include <system_error>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Value.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// Sorts system errors into a missing item, a lack of permission and, for the rest, the unknown
// code.
fnd::Error readError(const std::error_code& ec, const fs::path& path) {
    int64_t code = fnd::kFileReadUnknownError;
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
        code = fnd::kFileReadNoSuchFileError;
    } else if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
        code = fnd::kFileReadNoPermissionError;
    }
    return fnd::Error(fnd::kFileErrorDomain, code,
                      {{"NSFilePath", fnd::Value(path.string())},
                       {fnd::kLocalizedDescriptionKey, fnd::Value(ec.message())}});
}

}  // namespace

// The walk keeps one directory iterator per open folder level; links are
// never followed, so a link to a folder is an item, not a level.
struct OVFileEnumerator::Walk {
    std::vector<fs::directory_iterator> levels;
    uint64_t level = 0;
};

OVFileEnumerator::OVFileEnumerator(const fs::path& directory,
                                   std::optional<std::vector<std::string>> keys,
                                   DirectoryEnumerationOptions options, ErrorHandler errorHandler)
    : keys_(keys.value_or(std::vector<std::string>{})),
      options_(options),
      errorHandler_(std::move(errorHandler)),
      walk_(std::make_unique<Walk>()) {
    if (std::find(keys_.begin(), keys_.end(), kURLIsDirectoryKey) == keys_.end()) {
        keys_.emplace_back(kURLIsDirectoryKey);
    }
    std::error_code ec;
    fs::directory_iterator first(directory, ec);
    // A folder that cannot be opened leaves the stack empty, so nextObject returns none whatever
    // the handler answers. The handler runs here, before the constructor has returned.
    if (ec) {
        reportError(directory, readError(ec, directory));
        return;
    }
    walk_->levels.push_back(std::move(first));
}

// Defined here, where Walk is complete, because unique_ptr needs the full type to delete it.
OVFileEnumerator::~OVFileEnumerator() = default;

uint64_t OVFileEnumerator::level() const {
    return walk_->level;
}

// Without a handler, errors are passed over and the walk goes on.
bool OVFileEnumerator::reportError(const fs::path& item, const fnd::Error& error) {
    return !errorHandler_ || errorHandler_(item, error);
}

// The next entry of the walk, folders included, descending into each folder
// right after it is returned (unless the options say otherwise).
std::optional<fs::path> OVFileEnumerator::nextItem() {
    while (!walk_->levels.empty()) {
        fs::directory_iterator& current = walk_->levels.back();
        if (current == fs::directory_iterator()) {
            walk_->levels.pop_back();
            continue;
        }
        // Path and depth are taken before the advance, which moves off the entry and, on failure,
        // leads to the level being popped.
        const fs::path item = current->path();
        const uint64_t depth = walk_->levels.size();
        std::error_code ec;
        current.increment(ec);
        if (ec) {
            // The folder cannot be read further: treat it as finished.
            walk_->levels.pop_back();
            if (!reportError(item.parent_path(), readError(ec, item.parent_path()))) {
                walk_->levels.clear();
                return std::nullopt;
            }
        }
        // A hidden folder is dropped here, before nextObject could enter it, so its contents are
        // skipped too.
        if ((options_ & DirectoryEnumerationSkipsHiddenFiles) &&
            item.filename().string().starts_with(".")) {
            continue;
        }
        walk_->level = depth;
        return item;
    }
    return std::nullopt;
}

std::optional<fs::path> OVFileEnumerator::nextObject() {
    while (auto item = nextItem()) {
        std::error_code ec;
        // The link itself is examined, so a link to a folder, or to nothing, is returned as an
        // item.
        const fs::file_status status = fs::symlink_status(*item, ec);
        if (ec || status.type() == fs::file_type::not_found) {
            if (!ec) {
                ec = std::make_error_code(std::errc::no_such_file_or_directory);
            }
            if (!reportError(*item, readError(ec, *item))) {
                walk_->levels.clear();
                return std::nullopt;
            }
            continue;
        }
        if (status.type() != fs::file_type::directory) {
            return item;
        }
        if (options_ & DirectoryEnumerationSkipsSubdirectoryDescendants) {
            continue;
        }
        fs::directory_iterator contents(*item, ec);
        if (ec) {
            if (!reportError(*item, readError(ec, *item))) {
                walk_->levels.clear();
                return std::nullopt;
            }
            continue;
        }
        // The new level goes on top, so the folder's contents come before its remaining siblings.
        walk_->levels.push_back(std::move(contents));
    }
    return std::nullopt;
}

}  // namespace orv
