#pragma once

#include <cstdint>
#include <string>

namespace orv {

// Class operations over the shared log service: each builds the method
// string from the method name and line and logs the text at its level, in the
// general (log...) or online-banking (obLog...) context.
class OVLogServiceFacade {
public:
    OVLogServiceFacade() = delete;

    static void logErrorWithMethodName(const std::string& methodName, int32_t lineNumber,
                                       const std::string& logString);
    static void logWarnWithMethodName(const std::string& methodName, int32_t lineNumber,
                                      const std::string& logString);
    static void logInfoWithMethodName(const std::string& methodName, int32_t lineNumber,
                                      const std::string& logString);
    static void logDebugWithMethodName(const std::string& methodName, int32_t lineNumber,
                                       const std::string& logString);
    static void logVerboseWithMethodName(const std::string& methodName, int32_t lineNumber,
                                         const std::string& logString);

    static void obLogErrorWithMethodName(const std::string& methodName, int32_t lineNumber,
                                         const std::string& logString);
    static void obLogWarnWithMethodName(const std::string& methodName, int32_t lineNumber,
                                        const std::string& logString);
    static void obLogInfoWithMethodName(const std::string& methodName, int32_t lineNumber,
                                        const std::string& logString);
    static void obLogDebugWithMethodName(const std::string& methodName, int32_t lineNumber,
                                         const std::string& logString);
    static void obLogVerboseWithMethodName(const std::string& methodName, int32_t lineNumber,
                                           const std::string& logString);
};

}  // namespace orv
