#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/banking/providers/OBFoundBanks.h"
#include "platform/foundation/Error.h"

namespace fnd {
class DispatchQueue;
class OperationQueue;
}  // namespace fnd

namespace orv {

class OBBankProviderProtocol;
namespace banking {
class OBBank;
}

// The bank lists of every provider: brings the lists that are due up to date in parallel and
// reports once when all are done, and searches the lists of chosen sources by name.
class OBBanksLogic {
public:
    using ProviderPtr = std::shared_ptr<OBBankProviderProtocol>;
    using BankList = std::vector<std::shared_ptr<banking::OBBank>>;
    using LoadCompletion =
        std::function<void(const std::optional<BankList>&, const std::optional<fnd::Error>&)>;
    // Takes the found banks over, as a provider's search hands them to the logic.
    using SearchCompletion = std::function<void(BankList, const std::optional<fnd::Error>&)>;
    using FindCompletion = std::function<void(OBFoundBanks, const std::optional<fnd::Error>&)>;

    explicit OBBanksLogic(std::vector<ProviderPtr> bankProviders);

    const std::vector<ProviderPtr>& bankProviders() const { return bankProviders_; }

    // Loads the lists of the providers that need it. The completion runs once on the main queue
    // with every bank loaded (possibly none) and the error of the failed provider that answered
    // last, both at once when some failed; a call while a load runs replaces the waiting
    // completion, which is then never called.
    void loadBanks(LoadCompletion completion);
    // Searches the providers of the sources, in provider order, in one operation of the search
    // queue; a new search cancels the previous one's operation if it has not started, stops it
    // before its next provider if it has, and the previous one then never reports. The
    // completion runs once, on a background thread, after every provider of this search added
    // its banks; never when no provider serves the sources.
    void searchBanks(const std::optional<std::string>& name,
                     const std::vector<OBBankSource>& sources, SearchCompletion completion);
    // The same search, its banks answered as places in the providers' lists
    // (`OBBankProviderProtocol::findBanksWithName`): no share of a bank is taken on the way.
    void findBanks(const std::optional<std::string>& name,
                   const std::vector<OBBankSource>& sources, FindCompletion completion);
    // The same search answered before the call returns, on the caller's thread, when every
    // provider of the sources finds in place (`OBBankProviderProtocol::findsBanksInPlace`); it
    // silences the searches asked before, as findBanks does. None (and nothing silenced) when a
    // provider does not, or no provider serves the sources: findBanks is then the way.
    std::optional<OBFoundBanks> findBanksInPlace(const std::optional<std::string>& name,
                                                 const std::vector<OBBankSource>& sources);
    // The preferred banks are gathered by the router from each provider.
    void preferredBanks() {}

private:
    struct Search;
    // The completion of the running load; shared with the load's last step, which may run after
    // this object is gone.
    struct Load {
        std::mutex mutex;
        LoadCompletion completion;
    };

    std::vector<ProviderPtr> bankProviders_;
    std::shared_ptr<fnd::DispatchQueue> loadBanksQueue_;
    std::shared_ptr<fnd::OperationQueue> searchBanksOperationQueue_;
    std::shared_ptr<Load> load_ = std::make_shared<Load>();
    std::mutex searchMutex_;
    std::shared_ptr<Search> lastSearch_;
};

}  // namespace orv
