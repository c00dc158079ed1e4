#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

class OVDataSubjectRightsAPIData;

// Whether a "/sync/dsr" reply may be read: it did not fail and its status is 0.
bool isSuccessfulDataSubjectRightsReply(const OVAPIResponse& response);

// The reply to "Copy_Prepare": "RequestId", read only from a successful reply.
class OVDataSubjectRightsAPICopyPrepareResponse : public OVAPIResponse {
public:
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    const std::optional<std::string>& requestId() const { return requestId_; }

private:
    std::optional<std::string> requestId_;
};

// The reply to "Copy", "Copy_Get" and "Delete": "Data" and "RequestId", read only from a
// successful reply.
class OVDataSubjectRightsAPIResponse : public OVAPIResponse {
public:
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    const std::shared_ptr<OVDataSubjectRightsAPIData>& data() const { return data_; }
    const std::optional<std::string>& requestId() const { return requestId_; }

private:
    std::shared_ptr<OVDataSubjectRightsAPIData> data_;
    std::optional<std::string> requestId_;
};

}  // namespace orv
