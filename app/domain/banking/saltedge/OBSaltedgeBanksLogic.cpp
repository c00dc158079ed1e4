/*
 * Binds one Salt Edge bank source to the shared bank-list logic. The constructor derives the zip
 * entry, log name and cache prefix from the source and hands over a converter that turns the
 * entry's text into banks. Loads, searches and preferred banks are then forwarded to that single
 * object, with the API client or the logins manager held here passed along per call. The converter
 * keeps a pointer to this object, so the list logic must not outlive it.
 */
#include "app/domain/banking/saltedge/OBSaltedgeBanksLogic.h"

#include "app/core/model/UserAccount.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeProvidersConverter.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeBanksListFileUrlRequest.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeProvider.h"
#include "platform/foundation/Sandbox.h"

namespace orv {

// The list logic is built in the body because its description reads `saltedgeHelper_`, the member;
// the parameter has been moved from by then.
OBSaltedgeBanksLogic::OBSaltedgeBanksLogic(OBBankSource providerSource,
                                           std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager,
                                           OBSaltedgeHelper saltedgeHelper,
                                           std::shared_ptr<OVAPIClientProtocol> apiClient,
                                           OVUserDefaultsProtocol* cacheStore)
    : providerSource_(providerSource),
      loginsDataManager_(std::move(loginsDataManager)),
      saltedgeHelper_(std::move(saltedgeHelper)),
      apiClient_(std::move(apiClient)) {
    // The entry name decides the source stamped on the banks. Source 2 gives "providers.txt" and
    // so the partners source; another value gives "v5.txt" and the plain Salt Edge source.
    const OBBankSource entrySource = entryNameForSource(providerSource_) == "providers.txt"
                                         ? OBBankHelper::kSaltedgePartners
                                         : OBBankHelper::kSaltedge;
    list_ = std::make_unique<OBBankListLogic>(
        providerSource_,
        OBBankListLogic::Description{
            saltedgeHelper_.logName(), entryNameForSource(providerSource_), kDownloadFolderName,
            "banks-" + std::to_string(providerSource_), OBBankSearchIndex::PrefixMatches::once},
        [this, entrySource](const std::string& entry) -> fnd::Result<BankList> {
            const auto providers = OVSaltedgeProvider::decodeItems(entry);
            // A decoding error goes back as the result, so nothing is converted from an entry that
            // did not decode.
            if (!providers.ok()) {
                return providers.error();
            }
            return OBSaltedgeProvidersConverter::convertSaltedgeProvidersToOBBank(
                providers.value(), entrySource, excludeProvidersMode_);
        },
        cacheStore);
}

OBSaltedgeBanksLogic::~OBSaltedgeBanksLogic() = default;

std::filesystem::path OBSaltedgeBanksLogic::downloadFolder() {
    return fnd::Sandbox::temporary() / kDownloadFolderName;
}

std::string OBSaltedgeBanksLogic::entryNameForSource(OBBankSource source) {
    return source == OBBankHelper::kSaltedgePartners ? "providers.txt" : "v5.txt";
}

void OBSaltedgeBanksLogic::loadBanks(const LoadCompletion& completion) {
    // The request's provider type follows the source, so the two sources ask the relay for
    // different lists.
    list_->loadBanks(apiClient_,
                     std::make_shared<OVOBAPISaltedgeBanksListFileUrlRequest>(
                         saltedgeProviderTypeForBankSource(providerSource_)),
                     completion);
}

void OBSaltedgeBanksLogic::loadBanksFromFile(const std::filesystem::path& downloaded,
                                             const LoadCompletion& completion) {
    list_->loadBanksFromFile(downloaded, completion);
}

OBSaltedgeBanksLogic::BankList OBSaltedgeBanksLogic::searchBanks(
    const std::optional<std::string>& name) {
    return list_->searchBanks(name);
}

void OBSaltedgeBanksLogic::searchBanks(
    const std::optional<std::string>& name,
    const std::function<void(BankList)>& completion) {
    // Without a completion the search is not run at all; with one, it is called on this thread.
    if (completion) {
        completion(searchBanks(name));
    }
}

OBFoundBanks OBSaltedgeBanksLogic::findBanks(const std::optional<std::string>& name) {
    return list_->findBanks(name);
}

OBSaltedgeBanksLogic::BankList OBSaltedgeBanksLogic::preferredBanks(const UserAccount& profile) {
    return preferredBanks(profile.primaryKey());
}

OBSaltedgeBanksLogic::BankList OBSaltedgeBanksLogic::preferredBanks(
    const std::string& profilePrimaryKey) {
    // The manager is lent as a raw pointer for the call; ownership stays with this object.
    return list_->preferredBanks(loginsDataManager_.get(), profilePrimaryKey);
}

}  // namespace orv
