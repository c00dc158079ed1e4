/*
 * Runs a writing statement and logs a failure before handing the status back unchanged. SQLite's
 * general text for the error code replaces the first "%s"; a failure text without one is logged as
 * it stands.
 */
#include "app/domain/banking/import/BankRecordLogic.h"

#include <sqlite3.h>

#include <string>

#include "app/core/foundation/log/OVLog.h"

namespace orv {

fnd::Status BankRecordLogic::runReporting(const char* sql, const std::vector<fnd::Value>& values,
                                          const char* failureText) {
    fnd::Status status = run(sql, values);
    if (!status.ok()) {
        std::string text = failureText;
        const std::string message = sqlite3_errstr(static_cast<int>(status.error().code));
        if (const size_t at = text.find("%s"); at != std::string::npos) {
            text.replace(at, 2, message);
        }
        OV_OB_LOG_ERROR(text);
    }
    return status;
}

}  // namespace orv
