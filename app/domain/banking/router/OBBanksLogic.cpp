/*
 * Gathers bank lists from several providers, either as a full load or as a search by name. A load
 * runs the providers that need it on a concurrent queue, collects through a dispatch group and
 * answers once on the main queue. A search runs as one operation, or directly on the caller's
 * thread when the providers asked can answer in place. Each new search marks the one before it as
 * cancelled, and that flag, read under the search's own mutex, decides whether an outcome is still
 * reported. Callbacks hold shared state by shared pointer, so late answers still find it alive.
 */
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

// One search: its banks, and whether a later search superseded it.
struct OBBanksLogic::Search {
    std::mutex mutex;
    OBFoundBanks found;
    // findBanksInPlace also sets this on its own search once the answers are in, which makes it
    // mean "closed" there.
    bool cancelled = false;
};

OBBanksLogic::OBBanksLogic(std::vector<ProviderPtr> bankProviders)
    : bankProviders_(std::move(bankProviders)),
      loadBanksQueue_(fnd::DispatchQueue::makeConcurrent("OBLoadBanksQueue")),
      searchBanksOperationQueue_(fnd::OperationQueue::make("OBSearchBanksQueue")) {}

// A stored completion doubles as the sign that a load is under way. A second call during a load
// only replaces it, so one load answers the latest caller alone and the providers are not asked
// twice.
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
        // Entering before the work is queued keeps the group from looking finished while a
        // provider has yet to start. Each enter needs exactly one leave, so a provider must call
        // back once, on failure too.
        group->enter();
        loadBanksQueue_->async([provider, banks, slot, group] {
            provider->loadBanksWithCompletion(
                [banks, slot, group](const std::optional<BankList>& list,
                                     const std::optional<fnd::Error>& error) {
                    // A failing provider adds no banks, but those of the others are kept: the
                    // completion can receive a partial list together with an error.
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
    // The block takes `load_` by shared pointer and not `this`, so the answer does not need this
    // object to be alive. When no provider needs loading, the group is empty and the answer is an
    // empty list without an error.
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
            // Cleared explicitly because a moved-from function may still test as set, which would
            // make the next load look already running. The call itself comes after the lock is
            // released, so a completion may start another load.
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
    findBanks(name, sources,
              [completion = std::move(completion)](OBFoundBanks found,
                                                   const std::optional<fnd::Error>& error) {
                  completion(found.banks(), error);
              });
}

// Answers none before it disturbs anything when a provider of the sources cannot search in place,
// even if the others can, or when no provider matches. A running search then goes on, and the
// caller can turn to findBanks.
std::optional<OBFoundBanks> OBBanksLogic::findBanksInPlace(const std::optional<std::string>& name,
                                                           const std::vector<OBBankSource>& sources) {
    std::vector<ProviderPtr> asked;
    for (const auto& provider : bankProviders_) {
        if (std::find(sources.begin(), sources.end(), provider->providerSourceType()) ==
            sources.end()) {
            continue;
        }
        if (!provider->findsBanksInPlace()) {
            return std::nullopt;
        }
        asked.push_back(provider);
    }
    if (asked.empty()) {
        return std::nullopt;
    }
    searchBanksOperationQueue_->cancelAllOperations();
    {
        std::lock_guard<std::mutex> lock(searchMutex_);
        if (lastSearch_) {
            std::lock_guard<std::mutex> searchLock(lastSearch_->mutex);
            lastSearch_->cancelled = true;
        }
        // This search is not registered as the last one, since it is over before the function
        // returns; a search started meanwhile on another thread does not cancel it.
        lastSearch_ = nullptr;
    }
    // Each provider answers before findBanksWithName returns; an answer that came later would
    // find the search over and be dropped.
    auto search = std::make_shared<Search>();
    const std::string text = name.value_or("");
    for (const auto& provider : asked) {
        // No lock is held around the call, because the provider calls back from inside it and the
        // callback locks the same non-recursive mutex.
        provider->findBanksWithName(text, [search](OBFoundBanks found) {
            std::lock_guard<std::mutex> lock(search->mutex);
            if (!search->cancelled) {
                search->found.append(std::move(found));
            }
        });
    }
    std::lock_guard<std::mutex> lock(search->mutex);
    // Closing the search and moving its banks out happen under one lock, which is held until the
    // returned value is built, so a late answer cannot touch the banks during the move.
    search->cancelled = true;
    return std::move(search->found);
}

void OBBanksLogic::findBanks(const std::optional<std::string>& name,
                             const std::vector<OBBankSource>& sources,
                             FindCompletion completion) {
    searchBanksOperationQueue_->cancelAllOperations();
    auto search = std::make_shared<Search>();
    {
        std::lock_guard<std::mutex> lock(searchMutex_);
        if (lastSearch_) {
            // The order is `searchMutex_` first, then the search's own mutex. The other places
            // take a search's mutex alone, so the two cannot deadlock; keep to this order.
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
    // With no provider for the sources the completion is not called at all, and the previous
    // search has already been silenced by this point.
    if (asked.empty()) {
        return;
    }
    const std::string text = name.value_or("");
    // One operation asks the providers one after another: a keystroke's search is one turn of
    // the queue, and a later search stops it between two providers.
    auto operation = fnd::BlockOperation::make([asked = std::move(asked), text, search] {
        for (const auto& provider : asked) {
            {
                // The lock covers only the look at the flag. Held through the provider's call, it
                // would block the callback below and any newer search trying to cancel this one.
                std::lock_guard<std::mutex> lock(search->mutex);
                if (search->cancelled) {
                    return;
                }
            }
            provider->findBanksWithName(text, [search](OBFoundBanks found) {
                std::lock_guard<std::mutex> lock(search->mutex);
                // Appends even to a cancelled search; that does no harm, as the completion block
                // checks the flag before it reports. Banks added after that block has run reach
                // nobody.
                search->found.append(std::move(found));
            });
        }
    });
    // Runs whether the operation ran or was cancelled: reports unless a later search came.
    operation->setCompletionBlock([search, completion] {
        OBFoundBanks found;
        {
            // The lock ends before the completion is called, since a completion that starts a new
            // search locks this same mutex through `lastSearch_`. If "har" is followed by "harb"
            // before it reports, "har" stops at this check and only "harb" answers.
            std::lock_guard<std::mutex> lock(search->mutex);
            if (search->cancelled) {
                return;
            }
            // Nothing reads the search's banks after this.
            found = std::move(search->found);
        }
        completion(std::move(found), std::nullopt);
    });
    // Added last, when the completion block is in place, because the operation may start and
    // finish at once. The answer comes on the thread that runs the completion block, not on the
    // main queue as in loadBanks.
    searchBanksOperationQueue_->addOperation(operation);
}

}  // namespace orv
