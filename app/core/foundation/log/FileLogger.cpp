#include "app/core/foundation/log/FileLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>

namespace orv {

struct FileLogger::Sink {
    std::shared_ptr<spdlog::sinks::rotating_file_sink_st> rotating;
};

FileLogger::FileLogger(std::shared_ptr<LogFileManager> logFileManager, uint64_t maximumFileSize)
    : logFileManager_(logFileManager ? std::move(logFileManager)
                                     : std::make_shared<LogFileManager>()),
      maximumFileSize_(std::max<uint64_t>(maximumFileSize, 1)) {}

FileLogger::~FileLogger() = default;

std::filesystem::path FileLogger::currentLogFilePath() const {
    return logFileManager_->logsDirectory() / logFileManager_->newLogFileName();
}

bool FileLogger::openSinkIfNeeded() {
    if (sink_) {
        return true;
    }
    if (!logFileManager_->createLogsDirectory()) {
        return false;
    }
    spdlog::file_event_handlers handlers;
    auto manager = logFileManager_;
    handlers.before_open = [manager](const spdlog::filename_t& path) {
        // The folder may have been removed since; recreate it owner-only
        // rather than let the sink create it with looser permissions. The
        // file is made owner-only before the sink opens it, so its content
        // is never readable by others, not even for a moment.
        manager->createLogsDirectory();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
        }
    };
    handlers.after_open = [manager](const spdlog::filename_t&, std::FILE* file) {
        // Also tightens files left by an earlier launch.
        ::fchmod(::fileno(file), S_IRUSR | S_IWUSR);
        // Runs at start and after every roll: keep the count of files.
        manager->deleteOldLogFiles();
    };
    try {
        // The sink keeps `max_files` older files beside the current one.
        const uint64_t olderFiles = logFileManager_->maximumNumberOfLogFiles() - 1;
        auto rotating = std::make_shared<spdlog::sinks::rotating_file_sink_st>(
            currentLogFilePath().string(), static_cast<size_t>(maximumFileSize_),
            static_cast<size_t>(olderFiles), false, handlers);
        // The formatter of the logger makes the whole line; the sink adds only
        // the line end.
        rotating->set_formatter(std::make_unique<spdlog::pattern_formatter>(
            "%v", spdlog::pattern_time_type::local, std::string("\n")));
        sink_ = std::make_unique<Sink>(Sink{std::move(rotating)});
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void FileLogger::logMessage(const LogMessage& message) {
    const auto line = lineForLogMessage(message);
    if (!line) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (!openSinkIfNeeded()) {
        return;
    }
    try {
        spdlog::details::log_msg record(spdlog::source_loc{}, spdlog::string_view_t{},
                                        spdlog::level::info,
                                        spdlog::string_view_t(line->data(), line->size()));
        sink_->rotating->log(record);
    } catch (const std::exception&) {
        // A failed roll leaves the sink in an unknown state: start over with
        // the next message.
        sink_.reset();
    }
}

void FileLogger::flush() {
    std::lock_guard lock(mutex_);
    if (!sink_) {
        return;
    }
    try {
        sink_->rotating->flush();
    } catch (const std::exception&) {
        sink_.reset();
    }
}

}  // namespace orv
