#pragma once

// Object bytes kept as files under DIR/blobs/<service>/, each named by the SHA-256 of the
// service's own key for it: a caller's text never becomes a path.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvc {

class BlobStore {
public:
    explicit BlobStore(std::filesystem::path dataDir) : root_(std::move(dataDir) / "blobs") {}

    // Writes whole or not at all (temporary file, flush, rename). `service` is a service's own
    // name ([a-z0-9-]+; anything else throws std::invalid_argument).
    void put(std::string_view service, std::string_view key, std::string_view bytes);
    std::optional<std::string> get(std::string_view service, std::string_view key) const;
    // Answers whether there was one.
    bool remove(std::string_view service, std::string_view key);

    std::filesystem::path pathFor(std::string_view service, std::string_view key) const;

private:
    std::filesystem::path root_;
};

}  // namespace orvc
