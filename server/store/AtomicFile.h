#pragma once

// Every file the server writes is written whole or not at all: into a temporary file beside it,
// flushed to the disk, then renamed over the old one (and the folder flushed).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace orvc {

// Writes `bytes` to `path` with permissions `mode`; makes the folder when missing. Throws
// std::runtime_error naming the path (never the bytes) when it cannot.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         mode_t mode = 0644);

// The file's bytes, or nothing when it does not exist; throws when it exists but cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace orvc
