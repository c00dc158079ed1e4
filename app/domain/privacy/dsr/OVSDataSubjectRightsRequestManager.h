#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/privacy/dsr/OVSDataSubjectRightsData.h"
#include "platform/foundation/Error.h"

namespace orv {

class OVAPIClientProtocol;

// The user's requests about the data the cloud service holds ("/sync/dsr"): a copy, read into a
// copy model rooted in a new temporary folder (nothing fetched yet), and the deletion of it all.
// Keeps no state between requests.
class OVSDataSubjectRightsRequestManager {
public:
    using CopyCompletion = std::function<void(const std::shared_ptr<OVSDataSubjectRightsData>& data,
                                              const std::optional<fnd::Error>& error)>;
    using PrepareCompletion = std::function<void(const std::optional<std::string>& requestId,
                                                 const std::optional<fnd::Error>& error)>;
    using DeleteCompletion =
        std::function<void(bool success, const std::optional<fnd::Error>& error)>;

    explicit OVSDataSubjectRightsRequestManager(std::shared_ptr<OVAPIClientProtocol> apiClient);

    const std::shared_ptr<OVAPIClientProtocol>& apiClient() const { return apiClient_; }
    // Whose profiles on this device decide which copied profiles are protected (the device's
    // profile list unless set).
    void setLocalProfiles(OVSLocalProfileLookup lookup) { localProfiles_ = std::move(lookup); }

    // "Copy_Prepare": the request id, on the main queue.
    void requestCopyPrepareWithCompletionBlock(PrepareCompletion completion);
    // "Copy" (the one-step copy: `requestId` is not sent). Exactly one of the completion's
    // arguments is set; it runs on the main queue.
    void requestCopyGetWithRequestId(const std::optional<std::string>& requestId,
                                     CopyCompletion completion);
    // "Delete". A failure completes on the main queue; success on the client's reply thread.
    void requestDeleteWithCompletionBlock(DeleteCompletion completion);

private:
    std::shared_ptr<OVAPIClientProtocol> apiClient_;
    OVSLocalProfileLookup localProfiles_;
};

}  // namespace orv
