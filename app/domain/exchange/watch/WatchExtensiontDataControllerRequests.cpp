// The watch's requests: the table of request kinds, the category list, the pages of an
// account's transactions, the automatic registration and the clearing of the watch directory.

#include <filesystem>

#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/exchange/watch/WatchExtensiontDataController.h"
#include "app/domain/exchange/watch/WatchOpenProfile.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace watch_requests_detail {

// The pointer leads into the caller's dictionary, so it is good only while that dictionary lives
// and keeps the entry. Null means the key is missing, which lets callers tell that from a value of
// the wrong kind.
const fnd::Value* valueAt(const fnd::Value::Dictionary& dictionary, const std::string& key) {
    const auto found = dictionary.find(key);
    return found != dictionary.end() ? &found->second : nullptr;
}

// A string under `key`, none when missing or of another kind.
const std::string* stringValueAt(const fnd::Value::Dictionary& dictionary, const std::string& key) {
    const auto* value = valueAt(dictionary, key);
    return value ? value->string() : nullptr;
}

// Null covers both a missing key and a value that is not a dictionary, so callers need a single
// test.
const fnd::Value::Dictionary* dictionaryValueAt(const fnd::Value::Dictionary& dictionary,
                                                const std::string& key) {
    const auto* value = valueAt(dictionary, key);
    return value ? value->dictionary() : nullptr;
}

// A chunk is what one ledger query serves and holds three pages. The paging below divides by a
// literal 3, so these two sizes and that divisor must change together.
constexpr size_t kChunkRows = 30;
constexpr size_t kPageRows = 10;
// The bound also keeps the row offset small: page 1000000 falls in chunk 333333, which starts at
// row 9999990.
constexpr uint64_t kLastPageIndex = 1000000;

}  // namespace watch_requests_detail

namespace wrd = watch_requests_detail;

// Picks the branch by the request's name and returns what the watch gets as its answer. An unknown
// or missing name, and the kinds that only trigger work, give an empty reply. Most work runs on
// the caller's thread; transactions go through the serial queue and the automatic registration
// through the main queue.
fnd::Value::Dictionary WatchExtensiontDataController::handleWatchKitExtensionRequest(
    const fnd::Value::Dictionary& request) {
    const std::string* kind = wrd::stringValueAt(request, "request");
    const std::string requestIdentifier = kind ? *kind : std::string();
    OV_LOG_DEBUG("requestIdentifier: " + requestIdentifier);
    fnd::Value::Dictionary reply;
    const auto& hooks = WatchControllerHooks::shared();
    const auto actionIdentifier = [&request] {
        const std::string* identifier = wrd::stringValueAt(request, "actionIdentifier");
        return identifier ? *identifier : std::string();
    };
    if (requestIdentifier == "transaction") {
        std::optional<std::string> rejected;
        // The caller waits for the queue, so the reply tells the real outcome, and a single
        // request never runs between two of a batch, which uses the same queue. The rejected key
        // is not used here because the reply already carries the error.
        transactionProcessQueue_->sync([&] { reply = handleTransactionRequest(request, &rejected); });
    } else if (requestIdentifier == "localNotification") {
        // Here the hook is called only when the notification's dictionary is present; the two
        // branches below call it regardless and pass none instead.
        if (const auto* info = wrd::dictionaryValueAt(request, "localNotification");
            info && hooks.handleLocalNotificationAction) {
            hooks.handleLocalNotificationAction(actionIdentifier(), fnd::Value(*info));
        }
    } else if (requestIdentifier == "remoteNotification") {
        if (hooks.handleRemoteNotificationAction) {
            const auto* notification = wrd::dictionaryValueAt(request, "remoteNotification");
            hooks.handleRemoteNotificationAction(
                actionIdentifier(), notification ? std::optional<fnd::Value>(fnd::Value(*notification)) : std::nullopt);
        }
    } else if (requestIdentifier == "notificationUserInfo") {
        // This shares the hook of localNotification and differs in the key read and in passing a
        // missing dictionary on as none.
        if (hooks.handleLocalNotificationAction) {
            const auto* info = wrd::dictionaryValueAt(request, "notificationUserInfo");
            hooks.handleLocalNotificationAction(
                actionIdentifier(), info ? std::optional<fnd::Value>(fnd::Value(*info)) : std::nullopt);
        }
    } else if (requestIdentifier == "transactionList") {
        auto provider = watchOpenProfile();
        // The category is tried first, so it wins when a request names a balance too. With
        // neither, the reply stays empty and has no transactions entry.
        if (const std::string* categoryKey = wrd::stringValueAt(request, "category")) {
            auto transactions = provider ? provider->getLogic<TransactionLogic>() : nullptr;
            auto categories = provider ? provider->getLogic<CategoryLogic>() : nullptr;
            auto category = categories ? std::dynamic_pointer_cast<Categories>(categories->getObject(*categoryKey)) : nullptr;
            // An unknown key still needs a category to filter by, so a temporary one with an empty
            // key is made. It takes the flow type from the request, or 0 when that is missing or
            // not a number.
            if (!category) {
                category = Categories::create();
                category->setPrimaryKey("");
                const auto* flow = wrd::valueAt(request, "flowType");
                category->setFlowType(flow && flow->isNumber() ? flow->integerValue() : 0);
            }
            std::vector<std::shared_ptr<Transaction>> list;
            if (transactions) {
                list = transactions->fetchAllFromDate(OVDatePeriods::defaultMonthBeginDate(),
                                                      OVDatePeriods::defaultMonthEndDate(), 3, category);
            }
            reply["transactions"] = transactionsDataWithArray(list, category);
        } else if (wrd::stringValueAt(request, "balance")) {
            reply = handleBalanceTransactionListRequestWithUserInfo(request);
        }
    } else if (requestIdentifier == "todayList") {
        auto provider = watchOpenProfile();
        auto transactions = provider ? provider->getLogic<TransactionLogic>() : nullptr;
        // Without an open profile the watch still gets the transactions entry, as an empty array.
        reply["transactions"] = transactions ? transactionsDataWithArray(transactions->arrayOfTodayBills(), nullptr)
                                             : fnd::Value(fnd::Value::Array{});
    } else if (requestIdentifier == "registerAutomaticTransactions") {
        // The reply goes out empty without waiting for the registration. The block holds the
        // controller weakly, so one released in the meantime is not kept alive and the block does
        // nothing. Taking the weak pointer needs a controller owned by a shared pointer.
        fnd::DispatchQueue::main().async([weakSelf = std::weak_ptr<WatchExtensiontDataController>(
                                              std::static_pointer_cast<WatchExtensiontDataController>(shared_from_this()))] {
            auto self = weakSelf.lock();
            if (!self) return;
            const auto& registerHooks = WatchControllerHooks::shared();
            // A hook that is not set counts as permission; only a hook that answers false stops
            // the registration.
            if (registerHooks.isApplicationActiveOrInBackground && !registerHooks.isApplicationActiveOrInBackground()) return;
            // One registration at a time.
            if (self->registeringAutomaticTransactions_.exchange(true)) return;
            auto provider = watchOpenProfile();
            if (auto transactions = provider ? provider->getLogic<TransactionLogic>() : nullptr) {
                transactions->registerAutomaticTransactions();
            }
            // The flag is released on the path without an open profile too, so a request that
            // found nothing to do does not block the next one.
            self->registeringAutomaticTransactions_ = false;
        });
    } else if (requestIdentifier == "complicationInfo") {
        // The list travels as a complication transfer through the session, not in the reply, which
        // stays empty.
        if (session_) {
            session_->transferCurrentComplicationUserInfo(
                {{"messageIdentifier", "complicationInfo"}, {"transactions", generateComplicationInfo()}});
        }
    } else if (requestIdentifier == "generateData") {
        // Clearing has to come first: it cancels queued operations and outstanding transfers, so
        // after the other two calls it would throw away what they had just started.
        clearExtensionDataDirectory();
        updateApplicationContextIfNeeded();
        generateDataForWatch();
        // This only confirms that a run was requested; the pages themselves arrive later as
        // transfers.
        reply = {{"response", "generateData"}};
    }
    OV_LOG_DEBUG("<-- " + requestIdentifier);
    return reply;
}

// Serves one page of ten from a cached chunk of thirty. Page 7 of an account belongs to chunk 2,
// read from row 60, and starts at offset 10 inside it, so it shows rows 70 to 79 counted from
// zero.
fnd::Value::Dictionary WatchExtensiontDataController::handleBalanceTransactionListRequestWithUserInfo(
    const fnd::Value::Dictionary& request) {
    const std::string* balance = wrd::stringValueAt(request, "balance");
    const std::string accountKey = balance ? *balance : std::string();
    // A page index that is missing, not a number or negative is read as the first page.
    const auto* pageValue = wrd::valueAt(request, "pageIndex");
    const uint64_t page = pageValue && pageValue->isNumber() && pageValue->doubleValue() >= 0
                              ? pageValue->unsignedValue()
                              : 0;
    // Far past any account's end: an empty last page, without asking the ledger for it.
    if (page > wrd::kLastPageIndex) {
        return {{"transactions", fnd::Value(fnd::Value::Array{})}, {"isEndOfList", true}};
    }
    const uint64_t chunkIndex = page / 3;
    const std::string cacheKey = accountKey + "_" + std::to_string(chunkIndex);
    std::vector<std::shared_ptr<Transaction>> chunk;
    bool cached = false;
    {
        // The lock covers only the lookup and the copy, not the ledger query below. Two requests
        // may therefore miss together and both fetch the chunk; the later one simply replaces the
        // entry.
        std::lock_guard lock(cacheMutex_);
        if (auto found = requestCache_.find(cacheKey); found != requestCache_.end()) {
            chunk = found->second;
            cached = true;
        }
    }
    if (!cached) {
        auto provider = watchOpenProfile();
        auto accounts = provider ? provider->getLogic<BalanceLogic>() : nullptr;
        auto transactions = provider ? provider->getLogic<TransactionLogic>() : nullptr;
        auto account = accounts ? std::dynamic_pointer_cast<Balance>(accounts->getObject(accountKey)) : nullptr;
        if (account && transactions) {
            // One row beyond the chunk is asked for, to show whether anything follows. It is not
            // displayed from this chunk, being the first row of the next one.
            chunk = transactions->getLastTransactionArrayByBalance(account, wrd::kChunkRows + 1,
                                                                   chunkIndex * wrd::kChunkRows);
        }
        std::lock_guard lock(cacheMutex_);
        requestCache_[cacheKey] = chunk;
    }
    const size_t offset = (page % 3) * wrd::kPageRows;
    std::vector<std::shared_ptr<Transaction>> rows;
    // A page that starts past the end of the chunk keeps its rows empty and is reported as the end
    // of the list.
    if (offset < chunk.size()) {
        const size_t length = std::min(wrd::kPageRows, chunk.size() - offset);
        rows.assign(chunk.begin() + static_cast<std::ptrdiff_t>(offset),
                    chunk.begin() + static_cast<std::ptrdiff_t>(offset + length));
    }
    // On a chunk's third page the offset is 20. With 31 rows fetched, 20 + 10 is less than 31, so
    // the list goes on; with exactly 30 it ends here, and the watch need not ask for an empty
    // page.
    return {{"transactions", transactionsDataWithArray(rows, nullptr)},
            {"isEndOfList", offset + rows.size() >= chunk.size()}};
}

void WatchExtensiontDataController::clearExtensionDataDirectory() {
    auto queue = generateDataOperationQueue();
    queue->cancelAllOperations();
    // Operations added from here on wait until the directory has been emptied, so their new files
    // are not removed with the old ones.
    queue->setSuspended(true);
    if (session_) {
        // Files and user info not yet delivered are dropped as well, so data from before the
        // clearing does not follow it to the watch.
        for (const auto& transfer : session_->outstandingFileTransfers()) transfer->cancel();
        for (const auto& transfer : session_->outstandingUserInfoTransfers()) transfer->cancel();
    }
    if (const auto directory = watchDirectoryURL()) {
        std::error_code error;
        std::vector<std::filesystem::path> items;
        // Paths are collected before anything is removed, because deleting entries during the walk
        // leaves it open what the iterator shows next. A failed step ends the loop with the error
        // set, and then nothing is removed.
        for (std::filesystem::directory_iterator it(*directory, error), end; !error && it != end; it.increment(error)) {
            items.push_back(it->path());
        }
        if (error) {
            OV_LOG_ERROR(error.message());
        } else {
            for (const auto& item : items) {
                // Each item has its own error code, so one that cannot be removed is logged and
                // the rest still go.
                std::error_code removeError;
                std::filesystem::remove_all(item, removeError);
                if (removeError) OV_LOG_ERROR(removeError.message());
            }
        }
    }
    // Every path above must reach this line; an early return would leave the queue suspended and
    // later runs waiting.
    queue->setSuspended(false);
}

}  // namespace orv
