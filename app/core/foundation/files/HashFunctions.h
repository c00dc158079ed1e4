#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// Digests as lower-case hexadecimal text.
class HashFunctions {
public:
    HashFunctions() = delete;

    // The answer of fileMD5 for a file that cannot be opened.
    static constexpr const char* kFileMD5Error = "ERROR GETTING FILE MD5";

    // MD5 of the text up to its first NUL character; none hashes as "".
    static std::string md5(std::optional<std::string_view> text);
    // SHA-1 of every byte of the text; none hashes as "".
    static std::string sha1(std::optional<std::string_view> text);
    // MD5 of the file's bytes, read in 4096-byte pieces, or kFileMD5Error.
    static std::string fileMD5(const std::filesystem::path& path);
};

}  // namespace orv
