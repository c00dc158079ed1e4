#pragma once

#include <filesystem>
#include <string_view>

namespace orv {

// Tells a bank statement by its content, whatever its file's name says: an OFX or QFX
// statement (an OFX header, or an <OFX> element after an XML declaration or at the start), a
// CSV table (text whose first lines carry one separator, ",", ";" or a tab, a like number of
// times), or neither. Only the file's first 64 KiB are read.
class StatementSniffer {
public:
    enum class Kind { kNone, kOfx, kCsv };

    StatementSniffer() = delete;

    // Neither for a file that cannot be read.
    static Kind kindOfFile(const std::filesystem::path& path);
    static Kind kindOfBytes(std::string_view bytes);
    // The extension a file of the kind takes ("ofx", "csv"; "" for none).
    static const char* extensionOf(Kind kind);

    static constexpr size_t kSniffedBytes = 64 * 1024;
};

}  // namespace orv
