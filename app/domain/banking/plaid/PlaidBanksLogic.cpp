/*
 * Binds the shared bank-list logic to the Plaid institution list. It supplies the source, the
 * names used for the entry and download folder, and a conversion that turns the unpacked entry
 * text into banks; loading, searching and cache lookups are then forwarded to that one `list_`
 * object. A load has to come first, or an earlier one must have filled the cache store, for
 * searches to find anything.
 */
#include "app/domain/banking/plaid/PlaidBanksLogic.h"

#include <cassert>

#include "app/core/model/UserAccount.h"
#include "app/domain/banking/plaid/BankItemsList.h"
#include "app/domain/banking/plaid/PlaidProvidersConverter.h"
#include "app/domain/banking/plaid/api/OVOBAPIBanksListFileUrlRequest.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Sandbox.h"

namespace orv {

PlaidBanksLogic::PlaidBanksLogic(std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager,
                                 std::shared_ptr<OVAPIClientProtocol> apiClient,
                                 OVUserDefaultsProtocol* cacheStore)
    : loginsDataManager_(std::move(loginsDataManager)), apiClient_(std::move(apiClient)) {
    // The conversion callback captures `this` and reads the source and the excluded modes when an
    // entry is converted. That holds because the class cannot be copied and `list_`, declared
    // last, is destroyed before the members the callback reads.
    list_ = std::make_unique<OBBankListLogic>(
        providerSource_,
        OBBankListLogic::Description{"PlaidProvider", kEntryName, kDownloadFolderName, "plaid",
                                     OBBankSearchIndex::PrefixMatches::oncePerWord},
        [this](const std::string& entry) -> fnd::Result<BankList> {
            // Text that does not decode ends the conversion with the decoder's error, so no
            // partial bank list comes out of it.
            auto decoded = BankItemsList::decode(entry);
            if (!decoded.ok()) {
                return decoded.error();
            }
            return PlaidProvidersConverter::convertPlaidsProvidersToOBBank(
                decoded.value().items, providerSource_, excludeProvidersMode_);
        },
        cacheStore);
}

PlaidBanksLogic::~PlaidBanksLogic() = default;

std::filesystem::path PlaidBanksLogic::downloadFolder() {
    return fnd::Sandbox::temporary() / kDownloadFolderName;
}

void PlaidBanksLogic::loadBanks(const LoadCompletion& completion) {
    // The check vanishes when NDEBUG is defined; callers must keep off the main thread themselves
    // in such builds.
    assert(!fnd::isMainThread() && "the institution list blocks: load it off the main thread");
    list_->loadBanks(apiClient_, std::make_shared<OVOBAPIBanksListFileUrlRequest>(), completion);
}

void PlaidBanksLogic::loadBanksFromFile(const std::filesystem::path& downloaded,
                                        const LoadCompletion& completion) {
    list_->loadBanksFromFile(downloaded, completion);
}

PlaidBanksLogic::BankList PlaidBanksLogic::searchBanks(const std::optional<std::string>& name) {
    return list_->searchBanks(name);
}

void PlaidBanksLogic::searchBanks(const std::optional<std::string>& name,
                                  const std::function<void(BankList)>& completion) {
    // With an empty completion the search is not run at all, since nobody would receive its
    // result.
    if (completion) {
        completion(searchBanks(name));
    }
}

OBFoundBanks PlaidBanksLogic::findBanks(const std::optional<std::string>& name) {
    return list_->findBanks(name);
}

PlaidBanksLogic::BankList PlaidBanksLogic::preferredBanks(const UserAccount& profile) {
    return preferredBanks(profile.primaryKey());
}

PlaidBanksLogic::BankList PlaidBanksLogic::preferredBanks(const std::string& profilePrimaryKey) {
    // Passed as a raw pointer; this object's shared ownership keeps the manager alive during the
    // call.
    return list_->preferredBanks(loginsDataManager_.get(), profilePrimaryKey);
}

PlaidBanksLogic::BankPtr PlaidBanksLogic::cachedBank(const std::string& bankCode) {
    return list_->cachedBank(bankCode);
}

}  // namespace orv
