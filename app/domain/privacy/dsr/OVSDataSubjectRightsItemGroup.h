#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/privacy/dsr/OVSDataSubjectRightsProtocols.h"

namespace orv {

class OVSDataSubjectRightsItem;
class UserAccount;

// One profile of a copy: its files, kept under groupDirectoryURL (copy folder/<profile key>).
// It is protected when this device holds a profile of the same key with a password; the copy
// itself carries no password of any kind.
class OVSDataSubjectRightsItemGroup : public OVSDataSubjectRightsItemProtocol,
                                      public OVPasswordProtectableProtocol {
public:
    OVSDataSubjectRightsItemGroup(std::string identifier, std::string name,
                                  std::vector<std::shared_ptr<OVSDataSubjectRightsItem>> items,
                                  std::shared_ptr<UserAccount> localProfile);

    const std::string& identifier() const { return identifier_; }
    std::string name() const override { return name_; }
    const std::vector<std::shared_ptr<OVSDataSubjectRightsItem>>& items() const { return items_; }
    // The profile of this device with the group's key, or none.
    const std::shared_ptr<UserAccount>& localProfile() const { return localProfile_; }
    const std::filesystem::path& groupDirectoryURL() const { return groupDirectoryURL_; }
    // Also the folder of every item.
    void setGroupDirectoryURL(std::filesystem::path url);

    // The files one at a time in order; the first failure ends the walk and is reported.
    void downloadWithNetworkService(const std::shared_ptr<OVNetworkServiceProtocol>& networkService,
                                    OVSDataSubjectRightsCompletion completion) override;
    // Every item is downloaded (so also a group without items).
    bool isDownloaded() const override;
    // The files under a folder of the group's name; "File Not Found" while any is missing.
    void archiveWithZipArchiver(OVZipArchiver& zipArchiver,
                                OVSDataSubjectRightsCompletion completion) override;

    // The local profile's password check (either digest form); true without a password.
    bool validatePassword(const std::string& password) override;
    bool isPasswordProtected() const override;

    // The name as a folder of the archive and as an archive's file name: through
    // sanitizeFileNameString, the key when nothing usable is left.
    std::string safeName() const;

    // "<OVSDataSubjectRightsItemGroup: 0x..., identifier: k, name: n, hasPassword: 0>(...)"
    std::string debugDescription() const;

private:
    void downloadFrom(size_t index, std::shared_ptr<OVNetworkServiceProtocol> networkService,
                      OVSDataSubjectRightsCompletion completion);

    const std::string identifier_;
    const std::string name_;
    const std::vector<std::shared_ptr<OVSDataSubjectRightsItem>> items_;
    const std::shared_ptr<UserAccount> localProfile_;
    std::filesystem::path groupDirectoryURL_;
};

// A name made safe for a file or an archive's folder: sanitizeFileNameString, cut to at most
// `limit` bytes on a character boundary; `fallback` when nothing usable ("", ".", "..") is left.
std::string dataSubjectRightsSafeName(const std::string& name, const std::string& fallback,
                                      size_t limit = 200);

}  // namespace orv
