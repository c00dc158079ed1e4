/*
 * Passes each call on to one OVZipArchive, which does the actual writing. A failure comes back as
 * an error of the theme packages' domain that names the step and the package path.
 */
#include "app/kit/themes/ThemePackageWriter.h"

namespace orv {

ThemePackageWriter::ThemePackageWriter(std::filesystem::path path) : archive_(std::move(path)) {}

ThemePackageWriter::~ThemePackageWriter() = default;

fnd::Status ThemePackageWriter::packageStatus(const fnd::Status& status,
                                              const std::string& what) const {
    if (status.ok()) {
        return {};
    }
    const std::string path = archive_.path().string();
    // Adding and closing share code 1, so only the description tells them apart. The archive's own
    // error is not carried along.
    return fnd::Error(kThemePackageErrorDomain, 1,
                      {{fnd::kLocalizedDescriptionKey, fnd::Value(what + ": " + path)},
                       {"NSFilePath", fnd::Value(path)}});
}

fnd::Status ThemePackageWriter::addFolder(const std::string& name) {
    return packageStatus(archive_.addFolder(name), "Can't add the entry " + name + " to the package");
}

fnd::Status ThemePackageWriter::addFile(const std::string& name, const fnd::Data& contents,
                                        uint32_t unixMode) {
    // The compression level is fixed here; callers choose only the mode.
    return packageStatus(
        archive_.addFile(name, contents, OVZipArchive::kBestCompression, unixMode),
        "Can't add the entry " + name + " to the package");
}

fnd::Status ThemePackageWriter::close() {
    return packageStatus(archive_.close(), "Can't finish the package");
}

}  // namespace orv
