// Removing what writes of this program left when the process was stopped halfway (OVFilesUtils).

#include <sys/stat.h>

#include <cctype>
#include <string_view>
#include <system_error>

#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/log/OVLog.h"

namespace orv {
namespace leftovers {

namespace fs = std::filesystem;

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isAlphanumeric(std::string_view text) {
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" of hexadecimal digits, in either case.
bool isUUID(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

// The names the program's interrupted writes leave:
// - ".opened-XXXXXX": a file handed to the application, being copied (copyOpenedFile);
// - ".<name>.tmp-XXXXXX": a file being written whole before it is renamed over its name
//   (fnd::FileManager::writeAtomically, the property lists, pictures and settings files);
// - "<name>.<UUID>.tmp" and ".<UUID>.tmp": the same for the database template, the keychain
//   file and the currency symbols;
// - "<name>.csv.partial", ".qif.partial", ".pdf.partial", ".zip.partial": an export, a printed
//   report or an archive being written.
// The six characters are those mkstemp puts in place of "XXXXXX".
bool isLeftoverName(std::string_view name) {
    constexpr std::string_view kOpened = ".opened-";
    if (name.size() == kOpened.size() + 6 && name.substr(0, kOpened.size()) == kOpened) {
        return isAlphanumeric(name.substr(kOpened.size()));
    }
    constexpr std::string_view kTemporary = ".tmp-";
    if (name.size() > kTemporary.size() + 7 && name.front() == '.' &&
        name.substr(name.size() - 6 - kTemporary.size(), kTemporary.size()) == kTemporary) {
        return isAlphanumeric(name.substr(name.size() - 6));
    }
    constexpr std::string_view kUUIDTemporary = ".tmp";
    if (endsWith(name, kUUIDTemporary) && name.size() >= 37 + kUUIDTemporary.size()) {
        const std::string_view rest = name.substr(0, name.size() - kUUIDTemporary.size());
        return rest[rest.size() - 37] == '.' && isUUID(rest.substr(rest.size() - 36));
    }
    for (std::string_view written : {".csv.partial", ".qif.partial", ".pdf.partial",
                                     ".zip.partial"}) {
        if (endsWith(name, written) && name.size() > written.size()) {
            return true;
        }
    }
    return false;
}

}  // namespace leftovers

size_t OVFilesUtils::removeLeftoversOfInterruptedWrites(const std::filesystem::path& root,
                                                        std::filesystem::file_time_type before) {
    namespace fs = std::filesystem;
    size_t removed = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!leftovers::isLeftoverName(name)) {
            continue;
        }
        // Only a regular file, looked at itself (a link is never followed), and only one that
        // was last written before this start: a copy still being written by another process
        // of this program is left to it.
        std::error_code statError;
        const fs::file_status status = it->symlink_status(statError);
        if (statError || !fs::is_regular_file(status)) {
            continue;
        }
        const fs::file_time_type written = fs::last_write_time(it->path(), statError);
        if (statError || written >= before) {
            continue;
        }
        if (fs::remove(it->path(), statError)) {
            OV_LOG_WARN("FileUtils: Removed what an interrupted write left: " +
                        it->path().string());
            ++removed;
        }
    }
    return removed;
}

}  // namespace orv
