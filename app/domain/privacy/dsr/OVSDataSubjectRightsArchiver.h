#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/domain/privacy/dsr/OVSDataSubjectRightsProtocols.h"

namespace orv {

// Fetches a file or a profile of a copy when needed and packs it into a zip archive of its own:
// <temporary folder>/<new folder>/<name>.zip, the name made safe for a file name.
class OVSDataSubjectRightsArchiver {
public:
    using ArchiveCompletion = std::function<void(const std::optional<std::filesystem::path>& url,
                                                 const std::optional<fnd::Error>& error)>;

    explicit OVSDataSubjectRightsArchiver(std::shared_ptr<OVNetworkServiceProtocol> networkService)
        : networkService_(std::move(networkService)) {}

    const std::shared_ptr<OVNetworkServiceProtocol>& networkService() const {
        return networkService_;
    }

    // At once on the calling thread when the item is here, else once the fetch has ended.
    void downloadItemIfNeeded(const std::shared_ptr<OVSDataSubjectRightsItemProtocol>& item,
                              OVSDataSubjectRightsCompletion completion);
    // The archive's URL, or none and the error: an item that could not be fetched is
    // "File Not Found". The archive is written, and the completion called, on the
    // user-initiated queue.
    void archiveItem(const std::shared_ptr<OVSDataSubjectRightsItemProtocol>& item,
                     ArchiveCompletion completion);

private:
    std::shared_ptr<OVNetworkServiceProtocol> networkService_;
};

}  // namespace orv
