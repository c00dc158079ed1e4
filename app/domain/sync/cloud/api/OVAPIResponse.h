#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/OVAPIProtocols.h"

namespace orv {

// A reply of the interface. The envelope is {"Status", "Response", "Error"}; the older form
// has no "Status" and a number "Error". Every failure reaches callers as a reply: `isFailed`
// with `error` for refused, transport, HTTP and unreadable replies; a non-zero `status` with
// `apiError` and `error` for the interface's errors.
//
// Made plainly, then initialised once with initWithError or initWithJSON. A subclass reads its
// fields in initWithJSON after the base's, when the reply neither failed nor has a status.
class OVAPIResponse : public fnd::Object, public OVAPIResponseProtocol {
public:
    virtual void initWithError(const std::optional<fnd::Error>& error);
    virtual void initWithJSON(const std::shared_ptr<OVJSON>& json);

    bool isFailed() const override { return failed_; }
    const std::optional<fnd::Error>& error() const override { return error_; }
    int64_t status() const override { return status_; }
    const std::shared_ptr<OVAPIError>& apiError() const override { return apiError_; }
    // The reply's "Response" object, or the whole reply when it has none.
    const std::shared_ptr<OVJSON>& responseJSON() const override { return responseJSON_; }
    // The whole reply as received.
    const std::shared_ptr<OVJSON>& json() const { return json_; }

    bool isLoggingAllowed() const override { return true; }
    bool isLoggingByWhiteList() const override { return false; }
    std::optional<fnd::Value> loggingWhiteList() const override { return std::nullopt; }

    // "<Class: 0x...> " and the whole reply's JSON object.
    std::string debugDescription() const;

protected:
    bool failed_ = false;
    std::optional<fnd::Error> error_;
    int64_t status_ = 0;
    std::shared_ptr<OVAPIError> apiError_;
    std::shared_ptr<OVJSON> responseJSON_;
    std::shared_ptr<OVJSON> json_;
};

}  // namespace orv
