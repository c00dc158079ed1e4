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
#include "platform/foundation/Error.h"

namespace orv {

class OBLoginsDataManagerV2;
class OVAPIClientProtocol;
class OVUserDefaultsProtocol;
class UserAccount;

// The Plaid institution list: the entry "plaid.txt" of the zip file the relay names, its
// institutions as banks of source 3 without the inactive and "file"-mode ones, loaded, cached,
// searched and listed as a profile's preferred banks through the bank-list logic the providers
// share (`OBBankListLogic`, where the download's and the entry's limits are).
class PlaidBanksLogic {
public:
    using BankPtr = OBBankListLogic::BankPtr;
    using BankList = OBBankListLogic::BankList;
    using LoadCompletion = OBBankListLogic::LoadCompletion;

    static constexpr const char* kEntryName = "plaid.txt";
    static constexpr const char* kDownloadFolderName = "PlaidBankLists";
    static constexpr const char* kLoadMethodName = OBBankListLogic::kLoadMethodName;

    // `apiClient` null takes the shared cloud service's; `cacheStore` null the app-wide settings.
    PlaidBanksLogic(std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager,
                    std::shared_ptr<OVAPIClientProtocol> apiClient = nullptr,
                    OVUserDefaultsProtocol* cacheStore = nullptr);
    ~PlaidBanksLogic();
    PlaidBanksLogic(const PlaidBanksLogic&) = delete;
    PlaidBanksLogic& operator=(const PlaidBanksLogic&) = delete;

    OBBankSource providerSource() const { return providerSource_; }
    const std::shared_ptr<OBLoginsDataManagerV2>& loginsDataManager() const {
        return loginsDataManager_;
    }
    OBBankCache& banksCache() { return list_->banksCache(); }
    const std::vector<std::string>& excludeProvidersMode() const { return excludeProvidersMode_; }

    // Asks the relay for the file, downloads, unpacks, converts and caches it; the completion
    // runs once, on this thread, before the call returns. Blocks twice (reply and download), so
    // it must not run on the main thread (asserted in debug builds).
    void loadBanks(const LoadCompletion& completion);
    // The second half of a load: reads, converts and caches a downloaded institutions file,
    // which is removed afterwards whatever the outcome.
    void loadBanksFromFile(const std::filesystem::path& downloaded,
                           const LoadCompletion& completion);

    // The folder the downloads land in.
    static std::filesystem::path downloadFolder();

    // The cached banks whose trimmed, lower-cased name or one of its words equals the query,
    // then the prefix matches: the name begins with it (once), else once for every word that
    // does, else once when a run of words from the second to the last does. Each group in cache
    // order. An absent text finds nothing; a blank one every bank. Runs before it returns.
    void searchBanks(const std::optional<std::string>& name,
                     const std::function<void(BankList)>& completion);
    BankList searchBanks(const std::optional<std::string>& name);
    // The same banks as places in the cached list's index, which the result keeps alive.
    OBFoundBanks findBanks(const std::optional<std::string>& name);
    // findBanks answers at once from the cached list's index (OBBankListLogic::canFindBanksInPlace).
    bool canFindBanksInPlace() { return list_->canFindBanksInPlace(); }

    // The profile's preferred bank codes, in stored order, as cached banks; unknown codes skipped.
    BankList preferredBanks(const UserAccount& profile);
    BankList preferredBanks(const std::string& profilePrimaryKey);
    // The first cached bank with that code.
    BankPtr cachedBank(const std::string& bankCode);

private:
    OBBankSource providerSource_ = OBBankHelper::kPlaid;
    std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager_;
    std::vector<std::string> excludeProvidersMode_{"file"};
    std::shared_ptr<OVAPIClientProtocol> apiClient_;
    std::unique_ptr<OBBankListLogic> list_;
};

}  // namespace orv
