/*
 * Decides by name which files can be opened, writes exports privately and finds unused names in a
 * folder. The functions keep no state; disk access goes through the default FileManager. Saving
 * and naming are separate steps: a caller with several files asks for a free path, saves there,
 * and then asks for the next.
 */
#include "platform/ui/host/gtk/DesktopFiles.h"

#include <cctype>
#include <cerrno>

#include "platform/foundation/FileManager.h"

namespace ui::gtk {
namespace {

std::string lowercased(std::string text) {
    for (char& c : text) {
        // The cast matters where char is signed: bytes above 127, as in UTF-8 names, would be
        // negative, and tolower is undefined for those.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

bool DesktopFiles::isOpenable(const std::string& fileName, const std::vector<FileType>& types) {
    const std::string name = lowercased(fileName);
    for (const auto& type : types) {
        for (const auto& extension : type.extensions) {
            const std::string suffix = "." + lowercased(extension);
            // Strictly longer, so that something stands before the dot: ".ofx" is as long as its
            // suffix and does not match.
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                return true;
            }
        }
    }
    return false;
}

fnd::Status DesktopFiles::saveExport(const std::filesystem::path& path, const fnd::Data& bytes) {
    auto& files = fnd::FileManager::defaultManager();
    bool isDirectory = false;
    if (files.fileExists(path, &isDirectory)) {
        if (isDirectory) {
            return fnd::Error("NSPOSIXErrorDomain", EISDIR,
                              {{fnd::kLocalizedDescriptionKey,
                                fnd::Value("Not a file: " + path.string())},
                               {"NSFilePath", fnd::Value(path.string())}});
        }
        // A replaced file keeps its mode: narrowed first, so the export is never readable by
        // others, not even for a moment.
        if (auto narrowed = files.setAttributes(path, std::nullopt, fnd::kPrivateFilePermissions);
            !narrowed.ok()) {
            return narrowed;
        }
    }
    return files.writeAtomically(path, bytes);
}

std::filesystem::path DesktopFiles::freePathIn(const std::filesystem::path& folder,
                                               const std::string& name) {
    auto& files = fnd::FileManager::defaultManager();
    std::filesystem::path candidate = folder / name;
    const std::filesystem::path plain(name);
    const std::string stem = plain.stem().string();
    const std::string extension = plain.extension().string();
    for (int number = 1; files.fileExists(candidate); ++number) {
        // Built from the original stem, so numbers don't pile up: with "report.csv" and "report
        // (1).csv" taken, the next candidate is "report (2).csv", not "report (1) (1).csv".
        candidate = folder / (stem + " (" + std::to_string(number) + ")" + extension);
    }
    return candidate;
}

}  // namespace ui::gtk
