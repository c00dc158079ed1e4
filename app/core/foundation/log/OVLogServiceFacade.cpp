/*
 * Maps ten named operations, one for each pairing of five levels and two contexts, onto the shared
 * log service. The public operations supply only their constants. The helper facadeLog checks the
 * level, builds the method string and calls the service, so a change to the common path is made
 * there once.
 */
#include "app/core/foundation/log/OVLogServiceFacade.h"

#include "app/core/foundation/log/OVLogService.h"

namespace orv {

namespace {

void facadeLog(const std::string& methodName, int32_t lineNumber, const std::string& logString,
               uint64_t level, uint64_t context) {
    // A level that is never written costs no method text.
    if (!OVLogService::writesLevel(level)) {
        return;
    }
    // The service tests the level again on its way to the framework, so the check above affects
    // the cost of a call and not which messages are written.
    OVLogService::sharedInstance().log(
        logString, OVLogService::methodString(methodName, lineNumber), level, context);
}

}  // namespace

void OVLogServiceFacade::logErrorWithMethodName(const std::string& methodName, int32_t lineNumber,
                                                const std::string& logString) {
    // The level is exactly 1, so the message is written before the call returns.
    facadeLog(methodName, lineNumber, logString, kLogFlagError, kOVLogContextGeneral);
}

void OVLogServiceFacade::logWarnWithMethodName(const std::string& methodName, int32_t lineNumber,
                                               const std::string& logString) {
    facadeLog(methodName, lineNumber, logString, kLogFlagWarning, kOVLogContextGeneral);
}

void OVLogServiceFacade::logInfoWithMethodName(const std::string& methodName, int32_t lineNumber,
                                               const std::string& logString) {
    facadeLog(methodName, lineNumber, logString, kLogFlagInfo, kOVLogContextGeneral);
}

void OVLogServiceFacade::logDebugWithMethodName(const std::string& methodName, int32_t lineNumber,
                                                const std::string& logString) {
    // Level 8 shares no bit with the written levels 1, 2 and 4, so the helper returns before it
    // reaches the service.
    facadeLog(methodName, lineNumber, logString, kLogFlagDebug, kOVLogContextGeneral);
}

void OVLogServiceFacade::logVerboseWithMethodName(const std::string& methodName, int32_t lineNumber,
                                                  const std::string& logString) {
    // Level 16 is dropped in the helper in the same way as level 8.
    facadeLog(methodName, lineNumber, logString, kLogFlagVerbose, kOVLogContextGeneral);
}

void OVLogServiceFacade::obLogErrorWithMethodName(const std::string& methodName, int32_t lineNumber,
                                                  const std::string& logString) {
    // Synchronous like the general error; only the context, 2 instead of 1, differs.
    facadeLog(methodName, lineNumber, logString, kLogFlagError, kOVLogContextOnlineBanking);
}

void OVLogServiceFacade::obLogWarnWithMethodName(const std::string& methodName, int32_t lineNumber,
                                                 const std::string& logString) {
    facadeLog(methodName, lineNumber, logString, kLogFlagWarning, kOVLogContextOnlineBanking);
}

void OVLogServiceFacade::obLogInfoWithMethodName(const std::string& methodName, int32_t lineNumber,
                                                 const std::string& logString) {
    facadeLog(methodName, lineNumber, logString, kLogFlagInfo, kOVLogContextOnlineBanking);
}

void OVLogServiceFacade::obLogDebugWithMethodName(const std::string& methodName, int32_t lineNumber,
                                                  const std::string& logString) {
    facadeLog(methodName, lineNumber, logString, kLogFlagDebug, kOVLogContextOnlineBanking);
}

void OVLogServiceFacade::obLogVerboseWithMethodName(const std::string& methodName,
                                                    int32_t lineNumber,
                                                    const std::string& logString) {
    facadeLog(methodName, lineNumber, logString, kLogFlagVerbose, kOVLogContextOnlineBanking);
}

}  // namespace orv
