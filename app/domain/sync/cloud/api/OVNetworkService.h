#pragma once

#include <memory>

#include "app/domain/sync/cloud/api/OVNetworkServiceProtocol.h"
#include "platform/foundation/Object.h"

namespace orv {

// A small file-download service over a URL session. A reply of status 300 to 599 is a failure
// (code the status, the server's XML error message as underlying error) and leaves nothing at
// the destination. The blocking form keeps the file store's transfer limits: a download that
// stalls or runs past the cap ends with the URL error -1001.
class OVNetworkService : public fnd::Object, public OVNetworkServiceProtocol {
public:
    // Over the shared session of plain downloads (OVCFileRemoteStore::sharedURLSession).
    OVNetworkService();
    explicit OVNetworkService(std::shared_ptr<fnd::URLSession> urlSession);

    bool downloadFileAtURL(const std::string& url, const std::filesystem::path& destination,
                           std::optional<fnd::Error>* error) override;
    void downloadFileAtURL(const std::string& url, const std::filesystem::path& destination,
                           DownloadCompletion completion) override;
    bool moveItemAtURL(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::optional<fnd::Error>* error) override;

    std::shared_ptr<fnd::URLSession> urlSession() const;
    void setUrlSession(std::shared_ptr<fnd::URLSession> urlSession);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<fnd::URLSession> urlSession_;
};

}  // namespace orv
