#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/core/foundation/log/LogFileManager.h"
#include "app/core/foundation/log/Logger.h"

namespace orv {

// Writes one line per message into the current file of its file manager's
// folder. Before a line would make the current file larger than
// maximumFileSize, the file is rolled (see LogFileManager) and the oldest file
// beyond maximumNumberOfLogFiles is deleted. Files are created owner-only.
//
// The file is opened on the first message; a failure to open or write loses
// that message and is retried with the next one.
class FileLogger : public Logger {
public:
    FileLogger(std::shared_ptr<LogFileManager> logFileManager, uint64_t maximumFileSize);
    ~FileLogger() override;

    const std::shared_ptr<LogFileManager>& logFileManager() const { return logFileManager_; }
    uint64_t maximumFileSize() const { return maximumFileSize_; }
    // The path of the file being written.
    std::filesystem::path currentLogFilePath() const;

    void logMessage(const LogMessage& message) override;
    void flush() override;

private:
    struct Sink;
    bool openSinkIfNeeded();

    const std::shared_ptr<LogFileManager> logFileManager_;
    const uint64_t maximumFileSize_;
    std::mutex mutex_;
    std::unique_ptr<Sink> sink_;
};

}  // namespace orv
