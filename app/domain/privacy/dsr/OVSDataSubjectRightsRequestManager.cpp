/*
 * Turns each of the three data requests into one call on the API client and hands the outcome to
 * the caller's completion. The client's callback first checks the kind of reply and its success,
 * and takes the error out of a failed one. Failures, and both copy results, are then posted to the
 * main queue, while a successful deletion completes right where the callback runs. The callbacks
 * capture the completion and, for a copy, the profile lookup, but not the manager, so a reply may
 * arrive after the manager is gone.
 */
#include "app/domain/privacy/dsr/OVSDataSubjectRightsRequestManager.h"

#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/domain/privacy/dsr/OVDataSubjectRightsAPIData.h"
#include "app/domain/privacy/dsr/OVDataSubjectRightsAPIRequest.h"
#include "app/domain/privacy/dsr/OVDataSubjectRightsAPIResponse.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UUID.h"

namespace orv {

namespace dsr_manager_detail {

// The reply's error; a reply that failed without saying why still reports a failure.
fnd::Error errorOf(const OVAPIResponse& response) {
    // The error is returned by value, so the blocks posted to the main queue own it and do not
    // need the reply to stay alive.
    if (response.error()) {
        return *response.error();
    }
    return GeneralErrors::ovErrorWithMessage("The request failed");
}

}  // namespace dsr_manager_detail

namespace dmd = dsr_manager_detail;

// The lookup starts as the device's own profiles, and setLocalProfiles may replace it before a
// copy is requested.
OVSDataSubjectRightsRequestManager::OVSDataSubjectRightsRequestManager(
    std::shared_ptr<OVAPIClientProtocol> apiClient)
    : apiClient_(std::move(apiClient)), localProfiles_(OVSDataSubjectRightsData::deviceProfiles()) {}

void OVSDataSubjectRightsRequestManager::requestCopyPrepareWithCompletionBlock(
    PrepareCompletion completion) {
    auto request = std::make_shared<OVDataSubjectRightsAPIRequest>(
        OVDataSubjectRightsAPIRequest::kActionCopyPrepare);
    apiClient_->sendRequest(request, [completion](const std::shared_ptr<OVAPIResponse>& response) {
        // A reply of another class casts to null and takes the failure path, where errorOf falls
        // back to its general message if the reply carries no error.
        const auto reply = std::dynamic_pointer_cast<OVDataSubjectRightsAPICopyPrepareResponse>(response);
        if (!reply || !isSuccessfulDataSubjectRightsReply(*reply)) {
            const fnd::Error error = dmd::errorOf(*response);
            fnd::DispatchQueue::main().async([completion, error] { completion(std::nullopt, error); });
            return;
        }
        const auto requestId = reply->requestId();
        fnd::DispatchQueue::main().async(
            [completion, requestId] { completion(requestId, std::nullopt); });
    });
}

void OVSDataSubjectRightsRequestManager::requestCopyGetWithRequestId(
    const std::optional<std::string>& /*requestId*/, CopyCompletion completion) {
    auto request =
        std::make_shared<OVDataSubjectRightsAPIRequest>(OVDataSubjectRightsAPIRequest::kActionCopy);
    // The lookup is copied when the request is sent, so a later setLocalProfiles affects later
    // copies but not this one.
    auto lookup = localProfiles_;
    apiClient_->sendRequest(request, [completion, lookup](const std::shared_ptr<OVAPIResponse>& response) {
        const auto reply = std::dynamic_pointer_cast<OVDataSubjectRightsAPIResponse>(response);
        if (!reply || !isSuccessfulDataSubjectRightsReply(*reply)) {
            const fnd::Error error = dmd::errorOf(*response);
            fnd::DispatchQueue::main().async([completion, error] { completion(nullptr, error); });
            return;
        }
        // A successful reply without data becomes an empty model, because the block below
        // dereferences apiData.
        const auto apiData = reply->data() ? reply->data() : std::make_shared<OVDataSubjectRightsAPIData>();
        // The profile list is read on the main thread, where it lives.
        fnd::DispatchQueue::main().async([completion, lookup, apiData] {
            // A fresh UUID gives each copy its own folder, so two copies do not mix their files.
            auto folder =
                OVFilesUtils::URLForTemporaryDirectoryWithPathComponent(fnd::makeUUIDString());
            // A folder that can't be had turns a successful reply into a failed copy, completed
            // with the folder's error and no data.
            if (!folder) {
                completion(nullptr, folder.error());
                return;
            }
            completion(std::make_shared<OVSDataSubjectRightsData>(*apiData, folder.value(), lookup),
                       std::nullopt);
        });
    });
}

void OVSDataSubjectRightsRequestManager::requestDeleteWithCompletionBlock(
    DeleteCompletion completion) {
    auto request =
        std::make_shared<OVDataSubjectRightsAPIRequest>(OVDataSubjectRightsAPIRequest::kActionDelete);
    apiClient_->sendRequest(request, [completion](const std::shared_ptr<OVAPIResponse>& response) {
        // Nothing is read from the body of a deletion's reply, so the base response is enough and
        // no cast is made.
        if (!isSuccessfulDataSubjectRightsReply(*response)) {
            const fnd::Error error = dmd::errorOf(*response);
            fnd::DispatchQueue::main().async([completion, error] { completion(false, error); });
            return;
        }
        // There is no hop to the main queue here, so a completion that touches main-thread state
        // must make the hop itself.
        completion(true, std::nullopt);
    });
}

}  // namespace orv
