#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBBankCache.h"
#include "app/domain/banking/providers/OBBankListLogic.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeHelper.h"
#include "platform/foundation/Error.h"

namespace orv {

class OBLoginsDataManagerV2;
class OVAPIClientProtocol;
class OVUserDefaultsProtocol;
class UserAccount;

// One Salt Edge source's bank list: the entry "v5.txt" (source 1) or "providers.txt"
// (source 2) of the zip file the relay names, its banks without the inactive and "file"-mode
// ones, loaded, cached, searched and listed as a profile's preferred banks through the bank-list
// logic the providers share (`OBBankListLogic`, where the download's and the entry's limits are).
class OBSaltedgeBanksLogic {
public:
    using BankPtr = OBBankListLogic::BankPtr;
    using BankList = OBBankListLogic::BankList;
    using LoadCompletion = OBBankListLogic::LoadCompletion;

    static constexpr const char* kLoadMethodName = OBBankListLogic::kLoadMethodName;
    // The folder of the temporary folder the downloads land in.
    static constexpr const char* kDownloadFolderName = "OBSaltedgeBankLists";

    // `apiClient` null takes the shared cloud service's; `cacheStore` null the app-wide settings.
    OBSaltedgeBanksLogic(OBBankSource providerSource,
                         std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager,
                         OBSaltedgeHelper saltedgeHelper,
                         std::shared_ptr<OVAPIClientProtocol> apiClient = nullptr,
                         OVUserDefaultsProtocol* cacheStore = nullptr);
    ~OBSaltedgeBanksLogic();
    OBSaltedgeBanksLogic(const OBSaltedgeBanksLogic&) = delete;
    OBSaltedgeBanksLogic& operator=(const OBSaltedgeBanksLogic&) = delete;

    OBBankSource providerSource() const { return providerSource_; }
    const std::shared_ptr<OBLoginsDataManagerV2>& loginsDataManager() const {
        return loginsDataManager_;
    }
    OBBankCache& banksCache() { return list_->banksCache(); }
    const std::vector<std::string>& excludeProvidersMode() const { return excludeProvidersMode_; }
    const OBSaltedgeHelper& saltedgeHelper() const { return saltedgeHelper_; }
    bool needsLoadBanks() { return list_->banksCache().needUpdate(); }

    // Asks the relay for the file, downloads, unpacks, converts and caches it; the completion
    // runs once, on this thread, before the call returns. Blocks twice (reply and download):
    // never call it on a thread the API client or the URL session answers on.
    void loadBanks(const LoadCompletion& completion);

    // The second half of a load: reads, converts and caches a downloaded bank-list file, which
    // is removed afterwards whatever the outcome.
    void loadBanksFromFile(const std::filesystem::path& downloaded,
                           const LoadCompletion& completion);

    // The folder the downloads land in (made private to this user on the first download).
    static std::filesystem::path downloadFolder();

    // The cached banks whose name or a word of it equals the trimmed, lower-cased query, then
    // those whose name, a word or a run of words from the second on begins with it; each in
    // cache order, each bank once. Case does not count, accents do. Called before it returns.
    void searchBanks(const std::optional<std::string>& name,
                     const std::function<void(BankList banks)>& completion);
    BankList searchBanks(const std::optional<std::string>& name);
    // The same banks as places in the cached list's index, which the result keeps alive.
    OBFoundBanks findBanks(const std::optional<std::string>& name);
    // findBanks answers at once from the cached list's index (OBBankListLogic::canFindBanksInPlace).
    bool canFindBanksInPlace() { return list_->canFindBanksInPlace(); }

    // The profile's preferred bank codes, in stored order, as cached banks; a code no longer
    // in the list is skipped.
    BankList preferredBanks(const UserAccount& profile);
    BankList preferredBanks(const std::string& profilePrimaryKey);

    // The entry that holds source 1's list ("v5.txt") or source 2's ("providers.txt").
    static std::string entryNameForSource(OBBankSource source);

private:
    OBBankSource providerSource_;
    std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager_;
    std::vector<std::string> excludeProvidersMode_{"file"};
    OBSaltedgeHelper saltedgeHelper_;
    std::shared_ptr<OVAPIClientProtocol> apiClient_;
    std::unique_ptr<OBBankListLogic> list_;
};

}  // namespace orv
