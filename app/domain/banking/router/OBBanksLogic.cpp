#include "app/domain/banking/router/OBBanksLogic.h"

#include <algorithm>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/foundation/objects/SynchronizedArray.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

namespace banks_logic_detail {

// The last error a provider's load reported; written from the providers' threads.
struct ErrorSlot {
    std::mutex mutex;
    std::optional<fnd::Error> error;
};

}  // namespace banks_logic_detail

// One search: its banks, how many of its operations have not finished, and whether a later
// search superseded it.
struct OBBanksLogic::Search {
    std::mutex mutex;
    BankList banks;
    size_t remaining = 0;
    bool cancelled = false;
};

OBBanksLogic::OBBanksLogic(std::vector<ProviderPtr> bankProviders)
    : bankProviders_(std::move(bankProviders)),
      loadBanksQueue_(fnd::DispatchQueue::makeConcurrent("OBLoadBanksQueue")),
      searchBanksOperationQueue_(fnd::OperationQueue::make("OBSearchBanksQueue")) {}

void OBBanksLogic::loadBanks(LoadCompletion completion) {
    {
        std::lock_guard<std::mutex> lock(load_->mutex);
        const bool running = static_cast<bool>(load_->completion);
        load_->completion = std::move(completion);
        if (running) {
            return;
        }
    }
    auto banks = SynchronizedArray<std::shared_ptr<banking::OBBank>>::make();
    auto slot = std::make_shared<banks_logic_detail::ErrorSlot>();
    auto group = fnd::DispatchGroup::make();
    for (const auto& provider : bankProviders_) {
        if (!provider->needsLoadBanks()) {
            continue;
        }
        group->enter();
        loadBanksQueue_->async([provider, banks, slot, group] {
            provider->loadBanksWithCompletion(
                [banks, slot, group](const std::optional<BankList>& list,
                                     const std::optional<fnd::Error>& error) {
                    if (error) {
                        std::lock_guard<std::mutex> lock(slot->mutex);
                        slot->error = error;
                    } else if (list) {
                        banks->appendContentsOf(*list);
                    }
                    group->leave();
                });
        });
    }
    group->notify(fnd::DispatchQueue::main(), [load = load_, banks, slot] {
        std::optional<fnd::Error> error;
        {
            std::lock_guard<std::mutex> lock(slot->mutex);
            error = slot->error;
        }
        if (error) {
            OVLogServiceFacade::obLogErrorWithMethodName(
                "loadBanks(completion:)", __LINE__,
                "Banks loaded with error: " + error->localizedDescription() + "!");
        }
        LoadCompletion done;
        {
            std::lock_guard<std::mutex> lock(load->mutex);
            done = std::move(load->completion);
            load->completion = nullptr;
        }
        if (done) {
            done(banks->elements(), error);
        }
    });
}

void OBBanksLogic::searchBanks(const std::optional<std::string>& name,
                               const std::vector<OBBankSource>& sources,
                               SearchCompletion completion) {
    searchBanksOperationQueue_->cancelAllOperations();
    auto search = std::make_shared<Search>();
    {
        std::lock_guard<std::mutex> lock(searchMutex_);
        if (lastSearch_) {
            std::lock_guard<std::mutex> searchLock(lastSearch_->mutex);
            lastSearch_->cancelled = true;
        }
        lastSearch_ = search;
    }
    std::vector<ProviderPtr> asked;
    for (const auto& provider : bankProviders_) {
        if (std::find(sources.begin(), sources.end(), provider->providerSourceType()) !=
            sources.end()) {
            asked.push_back(provider);
        }
    }
    if (asked.empty()) {
        return;
    }
    search->remaining = asked.size();
    const std::string text = name.value_or("");
    for (const auto& provider : asked) {
        auto operation = fnd::BlockOperation::make([provider, text, search] {
            provider->searchBanksWithName(text, [search](BankList found) {
                std::lock_guard<std::mutex> lock(search->mutex);
                if (search->banks.empty()) {
                    search->banks = std::move(found);
                } else {
                    search->banks.insert(search->banks.end(), std::make_move_iterator(found.begin()),
                                         std::make_move_iterator(found.end()));
                }
            });
        });
        // Counted down by every operation of the search, run or cancelled; the one that brings
        // the count to zero reports, so the completion runs once.
        operation->setCompletionBlock([search, completion] {
            BankList banks;
            {
                std::lock_guard<std::mutex> lock(search->mutex);
                if (--search->remaining > 0 || search->cancelled) {
                    return;
                }
                // The last operation of the search: nothing reads its banks after this.
                banks = std::move(search->banks);
            }
            completion(std::move(banks), std::nullopt);
        });
        searchBanksOperationQueue_->addOperation(operation);
    }
}

}  // namespace orv
