#pragma once

#include <filesystem>
#include <string>

#include "app/core/foundation/log/LogFileManager.h"

namespace orv {

// The files of the online-banking log: the general log's names with the
// prefix "onlinebanking_" ("onlinebanking_orvane.log", "onlinebanking_orvane.1.log", ...).
class OVOnlineBankingLogFileManager : public LogFileManager {
public:
    static constexpr const char* kFileNamePrefix = "onlinebanking_";

    explicit OVOnlineBankingLogFileManager(std::filesystem::path logsDirectory);

    std::string newLogFileName() const override;
    // Every "onlinebanking_" is removed from the name before the usual test.
    bool isLogFile(const std::string& fileName) const override;
};

}  // namespace orv
