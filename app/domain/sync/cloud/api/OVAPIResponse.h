#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"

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
    // The JSON object of the reply's body, for initWithJSON; the client parses every body it
    // reads as a reply through it, saying whether its log line shows the body (`logged`). A
    // reply that makes its records while the text is parsed (without a value for each of them)
    // overrides it and keeps them for initWithJSON of the object it answered; the errors stay
    // those of OVJSON::jsonWithJSONData.
    virtual fnd::Result<std::shared_ptr<OVJSON>> parseJSONData(const fnd::Data& body, bool logged);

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
