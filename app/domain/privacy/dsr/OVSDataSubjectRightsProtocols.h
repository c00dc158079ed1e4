#pragma once

// What the items of a data copy can do: be fetched, be written into a zip archive, be named,
// and, for a profile, ask for its password.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

namespace orv {

class OVNetworkServiceProtocol;
class OVZipArchiver;

using OVSDataSubjectRightsCompletion =
    std::function<void(bool success, const std::optional<fnd::Error>& error)>;

class OVDownloadableProtocol {
public:
    virtual ~OVDownloadableProtocol() = default;
    // Fetches what is not here yet. The files come from the file store with their customer
    // keys, so `networkService` is not used by the fetch.
    virtual void downloadWithNetworkService(
        const std::shared_ptr<OVNetworkServiceProtocol>& networkService,
        OVSDataSubjectRightsCompletion completion) = 0;
    virtual bool isDownloaded() const = 0;
};

class OVZipArchivableProtocol {
public:
    virtual ~OVZipArchivableProtocol() = default;
    // Writes itself into `zipArchiver`; the completion runs on the calling thread.
    virtual void archiveWithZipArchiver(OVZipArchiver& zipArchiver,
                                        OVSDataSubjectRightsCompletion completion) = 0;
};

// A file or a whole profile; held by shared pointer.
class OVSDataSubjectRightsItemProtocol : public fnd::Object,
                                         public OVDownloadableProtocol,
                                         public OVZipArchivableProtocol {
public:
    virtual std::string name() const = 0;
};

class OVPasswordProtectableProtocol {
public:
    virtual ~OVPasswordProtectableProtocol() = default;
    virtual bool validatePassword(const std::string& password) = 0;
    virtual bool isPasswordProtected() const = 0;
};

// "File Not Found" (domain "com.kestrix.Orvane.ErrorDomain", the largest signed 64-bit code):
// what was to be archived has not been fetched.
fnd::Error dataSubjectRightsFileNotFoundError();

}  // namespace orv
