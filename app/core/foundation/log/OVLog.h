#pragma once

// Logging from anywhere in the application:
//
//   OV_LOG_ERROR("UserDefaultsFile: Read file error: " + error.description());
//
// The text is a std::string written as it is (never used as a format). The
// macros pass the calling function and line as the method string. Debug and
// verbose messages are never written, so their macros compile to nothing: the
// text expression is checked by the compiler but never evaluated.

#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/OVLogService.h"

#define OV_LOG(level, context, text)                                                    \
    do {                                                                                \
        if constexpr (::orv::OVLogService::writesLevel(level)) {                        \
            ::orv::OVLogService::sharedInstance().log(                                  \
                (text), ::orv::OVLogService::methodString(__func__, __LINE__), (level), \
                (context));                                                             \
        }                                                                               \
    } while (0)

#define OV_LOG_ERROR(text) OV_LOG(::orv::kLogFlagError, ::orv::kOVLogContextGeneral, text)
#define OV_LOG_WARN(text) OV_LOG(::orv::kLogFlagWarning, ::orv::kOVLogContextGeneral, text)
#define OV_LOG_INFO(text) OV_LOG(::orv::kLogFlagInfo, ::orv::kOVLogContextGeneral, text)
#define OV_LOG_DEBUG(text) OV_LOG(::orv::kLogFlagDebug, ::orv::kOVLogContextGeneral, text)
#define OV_LOG_VERBOSE(text) OV_LOG(::orv::kLogFlagVerbose, ::orv::kOVLogContextGeneral, text)

#define OV_OB_LOG_ERROR(text) OV_LOG(::orv::kLogFlagError, ::orv::kOVLogContextOnlineBanking, text)
#define OV_OB_LOG_WARN(text) OV_LOG(::orv::kLogFlagWarning, ::orv::kOVLogContextOnlineBanking, text)
#define OV_OB_LOG_INFO(text) OV_LOG(::orv::kLogFlagInfo, ::orv::kOVLogContextOnlineBanking, text)
#define OV_OB_LOG_DEBUG(text) OV_LOG(::orv::kLogFlagDebug, ::orv::kOVLogContextOnlineBanking, text)
#define OV_OB_LOG_VERBOSE(text) \
    OV_LOG(::orv::kLogFlagVerbose, ::orv::kOVLogContextOnlineBanking, text)
