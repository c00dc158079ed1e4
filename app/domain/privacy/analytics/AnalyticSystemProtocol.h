#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"

namespace orv {

class OVAnalyticSystemDataSourceProtocol;

// An analytic system: it sends events and attributes to an outside analytics service. The
// optional operations say whether a system has them (`implements...`); the manager skips a
// system that lacks one.
class AnalyticSystemProtocol {
public:
    virtual ~AnalyticSystemProtocol() = default;

    virtual int64_t type() const = 0;
    // Builds the system's client; called at most once a process.
    virtual void configure() = 0;
    virtual void startSession() = 0;
    virtual void stopSession() = 0;
    virtual void submitEvents() = 0;
    virtual void signUp() = 0;
    virtual void amplifyUsed() = 0;
    virtual void signIn() = 0;
    virtual void signInFail() = 0;
    virtual void openReport(const std::optional<std::string>& reportName,
                            const std::string& source) = 0;
    virtual void confirmEmail() = 0;
    virtual void signUpEmail() = 0;
    virtual void maillistSettingsChanged() = 0;

    virtual bool implementsLastSendDate() const { return false; }
    // The time of the last successful attribute upload, none before one.
    virtual std::optional<fnd::Date> lastSendDate() const { return std::nullopt; }
    virtual bool implementsSendData() const { return false; }
    virtual void sendData(const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>& /*source*/,
                          const std::vector<std::string>& /*keys*/) {}
    virtual bool implementsSendEvent() const { return false; }
    virtual void sendEvent(const std::string& /*event*/,
                           const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>& /*source*/,
                           const std::vector<std::string>& /*keys*/) {}
};

}  // namespace orv
