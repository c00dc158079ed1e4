/*
 * Compares and hashes archive values, names queues and damaged files, creates folders and brackets
 * a save with a background task. archiveValuesEqual and archiveValueHash walk the same value tree
 * and have to be changed together, because a hash table loses elements when equal values hash
 * differently. moveUnreadableAside builds its target with unreadableName and, like createFolderOf,
 * hands file errors back to the caller. No state is kept between calls except the flag that lives
 * inside the function returned by beginSaveTask.
 */
#include "app/domain/sync/icloud/ContainerFileSupport.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <string_view>

#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/services/BackgroundTaskManager.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

namespace orv::container_file {

namespace {

// The result depends on the order in which values are mixed in, so [a, b] and [b, a] normally hash
// apart. The arithmetic is unsigned and wraps, so no input can overflow it.
size_t combineContainerHash(size_t seed, size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Seeds 1 to 6 mark the type, so a string and a data value holding the same bytes start from
// different seeds.
size_t plainValueHash(const fnd::Value& value) {
    // Numbers of any width compare by numeric value, so they hash by it too.
    if (value.isNumber()) {
        // An integer 1 and a floating 1.0 both hash as the double 1.0. Large integers that round
        // to the same double merely collide.
        return combineContainerHash(1, std::hash<double>()(value.doubleValue()));
    }
    switch (value.type()) {
        case fnd::Value::Type::String:
            return combineContainerHash(2, std::hash<std::string>()(*value.string()));
        case fnd::Value::Type::Data: {
            const fnd::Data& data = *value.data();
            return combineContainerHash(
                3, std::hash<std::string_view>()(std::string_view(
                       reinterpret_cast<const char*>(data.bytes()), data.length())));
        }
        case fnd::Value::Type::Date:
            return combineContainerHash(4,
                                        std::hash<double>()(value.date()->timeIntervalSince1970()));
        case fnd::Value::Type::Array: {
            size_t seed = 5;
            for (const auto& element : *value.array()) {
                seed = combineContainerHash(seed, plainValueHash(element));
            }
            return seed;
        }
        case fnd::Value::Type::Dictionary: {
            size_t seed = 6;
            // Pairs are mixed in iteration order, so equal dictionaries must iterate alike to hash
            // alike.
            for (const auto& [key, element] : *value.dictionary()) {
                seed = combineContainerHash(seed, std::hash<std::string>()(key));
                seed = combineContainerHash(seed, plainValueHash(element));
            }
            return seed;
        }
        // The remaining types share 0. Their values collide, which costs lookup speed but still
        // gives equal values equal hashes.
        default:
            return 0;
    }
}

}  // namespace

bool archiveValuesEqual(const fnd::ArchiveValue& a, const fnd::ArchiveValue& b) {
    if (a.kind() != b.kind()) {
        return false;
    }
    switch (a.kind()) {
        case fnd::ArchiveValue::Kind::Value:
            return a.value() == b.value();
        case fnd::ArchiveValue::Kind::Object:
            // Has to come before the dereference below: two null objects are equal, a null and a
            // real one are not.
            if (!a.object() || !b.object()) {
                return a.object() == b.object();
            }
            return a.object()->isEqual(*b.object());
        case fnd::ArchiveValue::Kind::Array: {
            const auto left = a.elements();
            const auto right = b.elements();
            if (left.size() != right.size()) {
                return false;
            }
            for (size_t i = 0; i < left.size(); ++i) {
                if (!archiveValuesEqual(left[i], right[i])) {
                    return false;
                }
            }
            return true;
        }
        case fnd::ArchiveValue::Kind::Dictionary: {
            const auto left = a.entries();
            const auto right = b.entries();
            if (left.size() != right.size()) {
                return false;
            }
            // One end check serves both iterators because the sizes are known to match. Pairs are
            // matched by position, so both sides must iterate their keys in the same order.
            for (auto l = left.begin(), r = right.begin(); l != left.end(); ++l, ++r) {
                if (l->first != r->first || !archiveValuesEqual(l->second, r->second)) {
                    return false;
                }
            }
            return true;
        }
    }
    return false;
}

// Seeds 7 to 9 continue those of plainValueHash: an empty plain array gives 5 and an empty archive
// array 8, in line with archiveValuesEqual, which never equates two kinds. A null object gives 7.
// For other objects, hash() has to agree with isEqual.
size_t archiveValueHash(const fnd::ArchiveValue& value) {
    switch (value.kind()) {
        case fnd::ArchiveValue::Kind::Value:
            return plainValueHash(value.value());
        case fnd::ArchiveValue::Kind::Object:
            return value.object() ? combineContainerHash(7, value.object()->hash()) : 7;
        case fnd::ArchiveValue::Kind::Array: {
            size_t seed = 8;
            for (const auto& element : value.elements()) {
                seed = combineContainerHash(seed, archiveValueHash(element));
            }
            return seed;
        }
        case fnd::ArchiveValue::Kind::Dictionary: {
            size_t seed = 9;
            for (const auto& [key, element] : value.entries()) {
                seed = combineContainerHash(seed, std::hash<std::string>()(key));
                seed = combineContainerHash(seed, archiveValueHash(element));
            }
            return seed;
        }
    }
    return 0;
}

std::string queueLabel(const std::string& className, const std::string& name, const void* object) {
    // A 64-bit address written as 0x and 16 digits needs 19 bytes with the terminator; snprintf
    // would cut anything beyond 32.
    char address[32];
    std::snprintf(address, sizeof address, "%p", object);
    return className + "." + name + "." + address;
}

std::filesystem::path unreadableName(const std::filesystem::path& path, fnd::Date date) {
    fnd::DateFormatter formatter;
    // The fixed locale and zone keep the digits independent of the user's calendar, clock and
    // region settings.
    formatter.setLocale(fnd::Locale("en_US_POSIX"));
    formatter.setTimeZone(fnd::TimeZone::utc());
    formatter.setDateFormat("yyyyMMddHHmmss");
    std::filesystem::path aside = path;
    // += extends the file name itself; /= would begin a new path component.
    aside += ".unreadable-" + formatter.stringFromDate(date);
    return aside;
}

fnd::Result<std::filesystem::path> moveUnreadableAside(const std::filesystem::path& path) {
    auto& files = fnd::FileManager::defaultManager();
    const std::filesystem::path base = unreadableName(path, fnd::Date::now());
    std::filesystem::path aside = base;
    // A second damaged file within the same second keeps the first one's copy.
    for (int attempt = 2;; ++attempt) {
        fnd::Status moved = files.moveItem(path, aside);
        if (moved) {
            return aside;
        }
        // Only a taken name is worth another try. The counter runs one ahead of the suffix:
        // attempt 2 tries the bare name, attempt 3 tries "-2", and attempt 101 tries "-100" and
        // then gives up, after 100 moves.
        if (moved.error().code != fnd::kFileWriteFileExistsError || attempt > 100) {
            return moved.error();
        }
        // Starting again from base keeps suffixes from piling up as "-2-3".
        aside = base;
        aside += "-" + std::to_string(attempt);
    }
}

fnd::Status createFolderOf(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    // A bare file name has an empty parent path, so there is nothing to create and the call
    // succeeds.
    if (folder.empty() || OVFilesUtils::isDirectoryExistsAtPath(folder)) {
        return {};
    }
    return fnd::FileManager::defaultManager().createDirectory(folder, true,
                                                              fnd::kFileProtectionNone);
}

std::function<void()> beginSaveTask(const std::shared_ptr<BackgroundTaskManager>& tasks,
                                    const std::string& name) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // The handler captures the flag alone, not the task, so a task holding its handler does not
    // keep itself alive.
    auto task = BackgroundTask::create(name, [ended] { ended->store(true); });
    tasks->performWith(task, nullptr);
    return [tasks, task, ended] {
        // exchange reads and sets the flag in one step, so of several racing calls only one sees
        // false and ends the task.
        if (!ended->exchange(true)) {
            tasks->endBackgroundTask(task);
        }
    };
}

}  // namespace orv::container_file
