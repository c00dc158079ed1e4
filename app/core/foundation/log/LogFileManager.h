#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orv {

// Names, finds and prunes the files of one file logger in one folder.
//
// The current file is newLogFileName(); each time it fills, the file logger
// moves it to the first older name ("orvane.log" → "orvane.1.log", the older
// ones one index up) and starts it afresh. sortedLogFilePaths lists the
// current file first, then the older ones from newest to oldest.
class LogFileManager {
public:
    static constexpr uint64_t kDefaultMaximumNumberOfLogFiles = 5;

    // Manages the framework's default log folder, <caches>/Logs.
    LogFileManager();
    explicit LogFileManager(std::filesystem::path logsDirectory);
    virtual ~LogFileManager();

    static std::filesystem::path defaultLogsDirectory();

    const std::filesystem::path& logsDirectory() const { return logsDirectory_; }
    // Creates the folder (and missing parents) owner-only; true when it exists.
    bool createLogsDirectory() const;

    // The name of the current log file.
    virtual std::string newLogFileName() const;
    // Whether a file of this folder named `fileName` is one of this manager's.
    virtual bool isLogFile(const std::string& fileName) const;

    // The log files present in the folder (regular files only).
    std::vector<std::filesystem::path> unsortedLogFilePaths() const;
    // Current file first, then older files from newest to oldest.
    std::vector<std::filesystem::path> sortedLogFilePaths() const;

    // How many files are kept in total, the current one included (at least 1).
    uint64_t maximumNumberOfLogFiles() const { return maximumNumberOfLogFiles_; }
    void setMaximumNumberOfLogFiles(uint64_t count);
    // Deletes the oldest files beyond maximumNumberOfLogFiles (left over, for
    // instance, from a launch that kept more).
    void deleteOldLogFiles() const;

    // The age rank of a log file name: 0 for the current file, n for "<name>.n.log".
    static uint64_t rotationIndex(const std::string& fileName);

private:
    std::filesystem::path logsDirectory_;
    uint64_t maximumNumberOfLogFiles_ = kDefaultMaximumNumberOfLogFiles;
};

}  // namespace orv
