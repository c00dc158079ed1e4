#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/foundation/Result.h"

namespace fnd {

// The free room of the volume that holds a path: the bytes an unprivileged process may still
// write there (statvfs: available blocks times the fragment size). Tests replace the source to
// play a nearly full disk.
class VolumeCapacity {
public:
    VolumeCapacity() = delete;

    using Source = std::function<Result<uint64_t>(const std::filesystem::path& path)>;

    // The available capacity of the volume holding `path` (an existing file or folder); a
    // file-domain error when the volume cannot be asked.
    static Result<uint64_t> availableCapacity(const std::filesystem::path& path);
    // Replaces where the figure comes from; an empty source restores the system's.
    static void setSource(Source source);
};

}  // namespace fnd
