/*
 * Names the log files of one folder, creates that folder and deletes the files beyond the limit. A
 * scan collects the regular files that isLogFile accepts, sorting ranks them by the number in
 * their name, and pruning removes the tail of that order. Age comes from the names alone, not from
 * file times. Nothing is cached, so each listing reads the folder again.
 */
#include "app/core/foundation/log/LogFileManager.h"

#include <algorithm>
#include <system_error>

#include "platform/foundation/Sandbox.h"

namespace orv {

namespace {

constexpr const char* kLogFileStem = "orvane";
constexpr const char* kLogFileExtension = ".log";

bool isAllDigits(std::string_view text) {
    // The check for empty text is needed because all_of is true for an empty range.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digits n of "<anything>.n.log", or empty when the name has no index.
std::string_view rotationDigits(std::string_view name) {
    // The result is a view into `name` and is valid only as long as the caller's string.
    // "orvane.12.log" gives "12"; "orvane.log" has no dot left once the extension is cut off and
    // gives nothing.
    const std::string_view extension = kLogFileExtension;
    if (name.size() <= extension.size() || !name.ends_with(extension)) {
        return {};
    }
    std::string_view stem = name.substr(0, name.size() - extension.size());
    const auto dot = stem.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    std::string_view digits = stem.substr(dot + 1);
    return isAllDigits(digits) ? digits : std::string_view{};
}

}  // namespace

LogFileManager::LogFileManager() : LogFileManager(defaultLogsDirectory()) {}

LogFileManager::LogFileManager(std::filesystem::path logsDirectory)
    : logsDirectory_(std::move(logsDirectory)) {}

LogFileManager::~LogFileManager() = default;

std::filesystem::path LogFileManager::defaultLogsDirectory() {
    return fnd::Sandbox::caches() / "Logs";
}

bool LogFileManager::createLogsDirectory() const {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A folder that already exists is accepted as it is, with its permissions unchanged.
    if (fs::is_directory(logsDirectory_, ec)) {
        return true;
    }
    // Create level by level so that every folder we make is owner-only.
    fs::path partial;
    for (const auto& element : logsDirectory_) {
        partial /= element;
        if (fs::exists(partial, ec)) {
            continue;
        }
        // False without an error means the directory is there already, for instance made by
        // someone else since the check above, so the loop goes on.
        if (!fs::create_directory(partial, ec) && ec) {
            return false;
        }
        // create_directory leaves the mode to the process umask, so it is set explicitly here.
        fs::permissions(partial, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    return fs::is_directory(logsDirectory_, ec);
}

std::string LogFileManager::newLogFileName() const {
    return std::string(kLogFileStem) + kLogFileExtension;
}

bool LogFileManager::isLogFile(const std::string& fileName) const {
    const std::string stem = kLogFileStem;
    if (fileName == stem + kLogFileExtension) {
        return true;
    }
    // "orvane.<n>.log"
    const std::string_view digits = rotationDigits(fileName);
    // The 4 is the length of ".log". "orvane.12.log" has 6 + 1 + 2 + 4 = 13 characters and passes;
    // the length test turns away "orvane.x.12.log", which has the right start and digits but extra
    // text between them.
    return !digits.empty() && fileName.size() == stem.size() + 1 + digits.size() + 4 &&
           fileName.starts_with(stem + ".");
}

std::vector<std::filesystem::path> LogFileManager::unsortedLogFilePaths() const {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    std::error_code ec;
    fs::directory_iterator it(logsDirectory_, ec);
    // A missing or unreadable folder counts as one without log files.
    if (ec) {
        return paths;
    }
    for (const auto& entry : it) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) {
            continue;
        }
        if (isLogFile(entry.path().filename().string())) {
            paths.push_back(entry.path());
        }
    }
    return paths;
}

std::vector<std::filesystem::path> LogFileManager::sortedLogFilePaths() const {
    auto paths = unsortedLogFilePaths();
    std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) {
        const std::string nameA = a.filename().string();
        const std::string nameB = b.filename().string();
        const uint64_t indexA = rotationIndex(nameA);
        const uint64_t indexB = rotationIndex(nameB);
        // Names such as "orvane.1.log" and "orvane.01.log" share index 1; comparing the names
        // keeps the order the same on every run.
        return indexA != indexB ? indexA < indexB : nameA < nameB;
    });
    return paths;
}

void LogFileManager::setMaximumNumberOfLogFiles(uint64_t count) {
    // At least 1, because the file logger subtracts one for the current file and an unsigned 0
    // would wrap around.
    maximumNumberOfLogFiles_ = std::max<uint64_t>(count, 1);
}

void LogFileManager::deleteOldLogFiles() const {
    const auto paths = sortedLogFilePaths();
    // The list runs from newest to oldest, so the surplus is at its end: with a limit of 5 and 7
    // files, entries 5 and 6 go. A file that cannot be removed is passed over and tried again on
    // the next call.
    for (size_t i = maximumNumberOfLogFiles_; i < paths.size(); ++i) {
        std::error_code ec;
        std::filesystem::remove(paths[i], ec);
    }
}

uint64_t LogFileManager::rotationIndex(const std::string& fileName) {
    const std::string_view digits = rotationDigits(fileName);
    // Up to 18 digits fit in 64 bits, so stoull cannot overflow and throw. A longer number ranks
    // as the oldest and is pruned first.
    if (digits.empty() || digits.size() > 18) {
        return digits.empty() ? 0 : UINT64_MAX;
    }
    return std::stoull(std::string(digits));
}

}  // namespace orv
