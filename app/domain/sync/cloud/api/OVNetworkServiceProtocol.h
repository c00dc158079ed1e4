#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/URLSession.h"

namespace orv {

// Fetches a file over HTTPS and moves it to where the caller wants it.
class OVNetworkServiceProtocol {
public:
    using DownloadCompletion = std::function<void(bool success, const std::optional<fnd::Error>& error,
                                                  const std::optional<fnd::HTTPURLResponse>& response)>;

    virtual ~OVNetworkServiceProtocol() = default;
    // Blocks until the file is at `destination` (true) or the download failed (false, `error`).
    virtual bool downloadFileAtURL(const std::string& url, const std::filesystem::path& destination,
                                   std::optional<fnd::Error>* error) = 0;
    // Returns at once; `completion` runs on the session's queue.
    virtual void downloadFileAtURL(const std::string& url, const std::filesystem::path& destination,
                                   DownloadCompletion completion) = 0;
    // Creates the destination's folder (with its parents) and moves the file there.
    virtual bool moveItemAtURL(const std::filesystem::path& from, const std::filesystem::path& to,
                               std::optional<fnd::Error>* error) = 0;
};

}  // namespace orv
