/*
 * Puts a prefix before the base class's log file names, and takes it off again before the base
 * class judges whether a name is a log file.
 */
#include "app/domain/banking/core/OVOnlineBankingLogFileManager.h"

#include <cstring>

namespace orv {

OVOnlineBankingLogFileManager::OVOnlineBankingLogFileManager(std::filesystem::path logsDirectory)
    : LogFileManager(std::move(logsDirectory)) {}

std::string OVOnlineBankingLogFileManager::newLogFileName() const {
    return kFileNamePrefix + LogFileManager::newLogFileName();
}

bool OVOnlineBankingLogFileManager::isLogFile(const std::string& fileName) const {
    const size_t prefixLength = std::strlen(kFileNamePrefix);
    std::string stripped = fileName;
    // The search resumes at the cut, so a prefix that directly follows another is removed too.
    for (size_t at = stripped.find(kFileNamePrefix); at != std::string::npos;
         at = stripped.find(kFileNamePrefix, at)) {
        stripped.erase(at, prefixLength);
    }
    return LogFileManager::isLogFile(stripped);
}

}  // namespace orv
