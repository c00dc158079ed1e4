#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace orv {

class AccountDataProvider;
class Backuper;
class UserAccountSyncLogic;

// What the import asks of the application when it ends, on the main queue: reopen the last
// profile (one profile came in and became the last one) or reload it (any other number).
class ExternalAppDataDelegate {
public:
    virtual ~ExternalAppDataDelegate() = default;
    virtual void restoreBackup() = 0;
    virtual void reloadAccount() = 0;
};

// The profiles an import brought in and those it left as they were, with why.
struct ExternalAppDataOutcome {
    struct Refusal {
        std::string accountPrimaryKey;
        std::string reason;
    };
    std::vector<std::string> imported;
    std::vector<Refusal> refused;
};

// One transfer of profiles that an older or the free edition handed over as a transfer file:
// entries laid out as a backup container, a manifest "info.plist" (an array of profile
// dictionaries) and one folder "." + key per profile.
//
// Loading unpacks the file into "transferPath" of the temporary folder, but only a file that
// passes every check: a well-formed container (the backups' strict reader), every entry path
// a relative path of plain names (one leading "/" dropped), and the declared total within the
// volume's free room. Anything else refuses the whole transfer before or as it is written
// ("transferPath" removed, nothing imported).
//
// The import runs on the background queue: a silent backup of every profile, the open
// database closed, then for each manifest profile (a plain key whose folder was unpacked) the
// backups' verified swap of its folder (the database tested and repaired if needed, a newer
// schema refused, a crash finished or undone at the next start) and its row written after the
// folder is in place. A profile that exists here and whose backup failed is left alone, as is
// one whose folder is refused. Everything else unpacked goes with "transferPath".
class OVExternalAppDataManager : public std::enable_shared_from_this<OVExternalAppDataManager> {
public:
    static constexpr const char* kTransferFolderName = "transferPath";
    static constexpr const char* kManifestName = "info.plist";
    // The extensions of the older and of the free edition's transfer files (compared exactly).
    static constexpr const char* kOlderEditionExtension = "orvaneTransferV6";
    static constexpr const char* kFreeEditionExtension = "orvaneTransferFree";

    OVExternalAppDataManager(std::shared_ptr<AccountDataProvider> accountDataProvider,
                             Backuper& backuper, std::weak_ptr<ExternalAppDataDelegate> appDelegate,
                             std::shared_ptr<UserAccountSyncLogic> userAccountSyncLogic);

    // The display name of the edition that wrote the file: by its extension, else by the first
    // of the words "budget", "bills", "debts" in its name (letter case aside), else "".
    static std::string transferAppNameWithUrl(const std::filesystem::path& url);
    // "transferPath" in the temporary folder.
    static std::filesystem::path transferFolderPath();

    // Keeps the URL and the name, unpacks the file and keeps its manifest; false (with nothing
    // kept unpacked) when the file cannot be read or is refused.
    bool loadTransferInfoFromUrl(const std::filesystem::path& url, fnd::Error* error = nullptr);
    // Unpacks the file into "transferPath" (a folder left from before deleted first) and returns
    // its manifest (empty without one); none, with "transferPath" removed, when it is refused.
    std::optional<fnd::Value::Array> loadTransferDataFromOldOrvane(const std::filesystem::path& url,
                                                                   fnd::Error* error = nullptr);
    // Whether a profile the import would bring in exists here already.
    bool hasExistingProfileInTransferData() const;
    // Deletes the transfer file and "transferPath" and forgets the manifest.
    void removeTransferData();
    // The import on the background queue; the delegate's call and then `completion` on the main
    // queue.
    void tranferFromOldOrvaneWithCompletionHandler(
        std::function<void(const ExternalAppDataOutcome&)> completion);
    // The import itself, on the caller's thread; the delegate is asked on the main queue.
    ExternalAppDataOutcome transferFromOldOrvane(const fnd::Value::Array& manifest);

    const std::string& transferAppName() const { return transferAppName_; }
    const std::filesystem::path& transferDataUrl() const { return transferDataUrl_; }
    const fnd::Value::Array& infoArray() const { return infoArray_; }

private:
    // One manifest profile the import can bring in.
    struct Candidate {
        std::string key;
        const fnd::Value* info;
    };
    std::vector<Candidate> candidatesOf(const fnd::Value::Array& manifest) const;
    std::optional<std::string> importProfile(const Candidate& candidate, bool backedUp);

    std::shared_ptr<AccountDataProvider> accountDataProvider_;
    Backuper& backuper_;
    std::weak_ptr<ExternalAppDataDelegate> appDelegate_;
    std::shared_ptr<UserAccountSyncLogic> userAccountSyncLogic_;
    std::string transferAppName_;
    std::filesystem::path transferDataUrl_;
    fnd::Value::Array infoArray_;
};

}  // namespace orv
