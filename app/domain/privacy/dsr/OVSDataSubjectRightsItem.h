#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/domain/privacy/dsr/OVSDataSubjectRightsProtocols.h"

namespace orv {

class OVDataSubjectRightsAPIFile;

// One file of a copy: fetched on demand into groupDirectoryURL/name.
class OVSDataSubjectRightsItem : public OVSDataSubjectRightsItemProtocol {
public:
    // Each fetch gives up after this long, so a silent server cannot hold a copy for ever.
    static constexpr double kDefaultDownloadSeconds = 120;
    static double downloadSeconds();
    // For tests (0 or less: the default again).
    static void setDownloadSeconds(double seconds);

    // The file's name from its "FileUID", or none when that name would not stay inside its
    // folder: the uid must hold no "\" or NUL and no "." or ".." component, and its last
    // component must be a name of 1 to 255 bytes.
    static std::optional<std::string> fileNameOfUID(const std::string& fileUID);

    OVSDataSubjectRightsItem(std::string name, std::shared_ptr<OVDataSubjectRightsAPIFile> remoteFile);

    std::string name() const override { return name_; }
    const std::shared_ptr<OVDataSubjectRightsAPIFile>& remoteFile() const { return remoteFile_; }
    // Read and set from any thread.
    std::optional<std::filesystem::path> localURL() const;
    void setLocalURL(std::optional<std::filesystem::path> url);
    const std::filesystem::path& groupDirectoryURL() const { return groupDirectoryURL_; }
    void setGroupDirectoryURL(std::filesystem::path url) { groupDirectoryURL_ = std::move(url); }

    // A file already here completes at once on the calling thread; otherwise the fetch runs on
    // the user-initiated queue and the completion on the main queue.
    void downloadWithNetworkService(const std::shared_ptr<OVNetworkServiceProtocol>& networkService,
                                    OVSDataSubjectRightsCompletion completion) override;
    // True when localURL is set and a file is there.
    bool isDownloaded() const override;
    // The file as the entry of its name in the archiver's current directory.
    void archiveWithZipArchiver(OVZipArchiver& zipArchiver,
                                OVSDataSubjectRightsCompletion completion) override;

    // "<OVSDataSubjectRightsItem: 0x..., Name: n, IsDownloaded: 1>"
    std::string debugDescription() const;

private:
    // Fetches and moves the file into place; blocks.
    bool fetch(std::optional<fnd::Error>* error);

    const std::string name_;
    const std::shared_ptr<OVDataSubjectRightsAPIFile> remoteFile_;
    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> localURL_;
    std::filesystem::path groupDirectoryURL_;
};

}  // namespace orv
