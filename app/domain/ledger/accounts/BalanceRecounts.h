#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/BalanceSums.h"
#include "platform/foundation/Result.h"

namespace orv {

class Balance;
class BalanceLogic;
class BaseProvider;

// The recounts of the accounts' figures on "BalanceSumQueue" and the changes of figures and
// rows that hold them back (BalanceRecounts.cpp). Part of BalanceLogic, whose sums it stores.
class BalanceRecounts {
public:
    using AccountList = std::vector<std::shared_ptr<Balance>>;
    using AccountFigures = BalanceSums::AccountFigures;

    // Queues one recount of the accounts not computed yet or marked for a recount (one pass
    // over the rows), then tells the delegate and the light observers on the main thread.
    void calcSumIfNeed(const AccountList& accounts);
    // The same for every open account of the four kinds and every hidden one: the profile's
    // figures counted once when it opens, in one pass over the rows.
    void calcAllSumsIfNeed();
    // Queues one recount of every loaded account whose figures are computed: amounts in another
    // currency count by the current rates (amountInAccountCurrency), so a change of rates moves
    // what a recount gives. The currency logic calls it once changed rates are stored.
    void recountAfterRatesChanged();
    // Queues a recount of the account, repeated until one ends with nobody having changed its
    // figures meanwhile; once the queue has drained the light observers hear of it when any
    // balance moved.
    void calcSum(const std::shared_ptr<Balance>& account);
    // Recounts the account on this thread and stores its figures under its lock; answers
    // whether someone changed them meanwhile. A failed count keeps the figures and marks the
    // account for a recount. Called inside a savepoint it waits for the outermost commit
    // (answering false). While a change of figures and rows is open (FiguresChange) the count
    // is not stored: the account is marked and counted again once the last change closes.
    bool calcSumOnQueue(const std::shared_ptr<Balance>& account);

    // Writes the account's balance, counted from its rows, into its row's `sum`: the count and
    // the write share one savepoint, so no other writer comes between them. The shared
    // record's figures are left to the registrations that keep them. For writers that store
    // many rows at once (the statement imports), whose rows the stored figure must follow.
    fnd::Status storeCountedSum(const std::shared_ptr<Balance>& account);

    // Opens a change of figures and rows: from before the first figure it moves, or row it
    // writes, to after the last (a commit and the registration that follows it, a figure taken
    // off and the write that follows it, the figures put back after a rollback). While any is
    // open a recount reads rows and figures that may disagree, so it stores nothing; recounts
    // held back run once the last change closes. Changes nest and may run on several threads.
    class FiguresChange {
    public:
        FiguresChange() = default;
        explicit FiguresChange(std::shared_ptr<BalanceLogic> logic);
        ~FiguresChange();
        FiguresChange(FiguresChange&& other) noexcept = default;
        FiguresChange& operator=(FiguresChange&& other) noexcept;
        FiguresChange(const FiguresChange&) = delete;
        FiguresChange& operator=(const FiguresChange&) = delete;

    private:
        std::shared_ptr<BalanceLogic> logic_;
    };
    FiguresChange beginFiguresChange();
    // The same on the account logic of the provider's profile (none without one).
    static FiguresChange beginFiguresChange(const std::shared_ptr<BaseProvider>& provider);

protected:
    BalanceRecounts() = default;
    ~BalanceRecounts() = default;

    // Tells the delegate; with `drained` the light observers too, when the last queued recount
    // has ended and some balance moved.
    void sumsCounted(bool drained);

private:
    BalanceLogic& logic();
    // The stored figures of a recount whose rows were read from `generation` on (see
    // recountMayStart); true when someone changed them meanwhile. Nothing is stored, and the
    // account waits for the open changes to close, when a change opened or closed since.
    enum class Stored { kStored, kChangedMeanwhile, kHeldBack };
    Stored storeFigures(const std::shared_ptr<Balance>& account, const AccountFigures& figures,
                        uint64_t generation);
    // The generation a recount of the accounts reads from, or none (the accounts held back)
    // while a change of figures and rows is open.
    std::optional<uint64_t> recountMayStart(const AccountList& accounts);
    // Marks the account for a recount once the open changes close (changesMutex_ held).
    void holdBack(const std::shared_ptr<Balance>& account);
    void openFiguresChange();
    void closeFiguresChange();

    // Open changes of figures and rows, their generation (moved at every opening and closing)
    // and the accounts whose recounts wait for them.
    std::mutex changesMutex_;
    int64_t openChanges_ = 0;
    uint64_t changesGeneration_ = 0;
    std::map<std::string, std::shared_ptr<Balance>> heldBack_;
    std::atomic<int> pendingRecounts_{0};
};

}  // namespace orv
