#pragma once

#include <filesystem>
#include <fstream>
#include <system_error>

// Data folders prepared for the program tests that drive the running program.
namespace orv::testing {

// The app-wide settings file of the data folder `data`.
inline std::filesystem::path settingsFileIn(const std::filesystem::path& data) {
    return data / "Library" / "Application Support" / "com.kestrix.Orvane" / ".userDefaults.plist";
}

// App-wide settings in the data folder that say the first-run help guide was already shown, so
// that a test of other screens starts on the tabs instead of on the guide.
// seedFirstRunGuideShown does it only for a folder that does not exist yet.
inline void writeFirstRunGuideShown(const std::filesystem::path& data) {
    std::error_code error;
    const std::filesystem::path file = settingsFileIn(data);
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream out(file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
           "\t<key>firstRunGuideShowed</key>\n\t<true/>\n"
           "</dict>\n</plist>\n";
}

inline void seedFirstRunGuideShown(const std::filesystem::path& data) {
    std::error_code error;
    if (!std::filesystem::exists(data, error)) {
        writeFirstRunGuideShown(data);
    }
}

}  // namespace orv::testing
