#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/domain/ledger/transactions/TransactionCollaborator.h"

namespace orv {

class Balance;

// Two tools a developer starts by hand (TransactionDeveloperTools.cpp): a timer that keeps
// adding small random incomes to the open profile, and the replay of the profile's history that
// measures how well each weighting of the account guess would have done.
class TransactionDeveloperTools : public TransactionCollaborator {
public:
    // The random numbers of the generator: a uniform 32-bit source; a seeded engine of the
    // process when none is set.
    using RandomSource = std::function<uint32_t()>;
    static void setRandomSource(RandomSource source);
    // Schedules the process's one repeating generator timer on the main run loop, unless one
    // runs; each tick adds a random transaction to this logic's profile.
    void startGenerateRandomTransactions(double interval);
    static void stopGenerateRandomTransactions();
    static bool isGeneratingRandomTransactions();
    // Adds one registered income of 0.00 to 9.99 on a random cash-flow or credit-card account
    // with a random income category (a random subcategory of it when it has some), through the
    // full add path. Without such an account or category it logs and adds nothing; answers
    // whether one was added.
    bool randomTransactionTick();

    // One weighting of the account guess: seven weights per list and the last account's.
    struct AccountGuessWeights {
        std::array<int32_t, 7> category{};
        std::array<int32_t, 7> timeShort{};
        std::array<int32_t, 7> timeLong{};
        int32_t lastAccount = 0;
    };
    // The twelve weightings evaluated, in order.
    static const std::vector<AccountGuessWeights>& accountGuessWeightings();
    // Reports the percentage done, whether it finished and, at the end, the 24 ratios.
    using AccountGuessStatus =
        std::function<void(double percent, bool finished, const std::vector<float>& ratios)>;
    // On the background queue: replays the registered incomes and expenses and measures, for
    // each weighting without and with `useLastAccountAlways`, how often the guessed account
    // was the transaction's own; reports on the main queue.
    void calculateAutoInsertAccountChanceWithStatus(AccountGuessStatus status);
    // The work of it on the calling thread, `report` called there.
    void calculateAutoInsertAccountChance(const AccountGuessStatus& report);
    // Whether the weighting guesses the account of transactions[itemIndex] from the lists
    // (accounts most recent first; a list longer than seven counts its first seven).
    static bool checkTransactionAccountGoal(const TransactionList& transactions, size_t itemIndex,
                                            const AccountGuessWeights& weights,
                                            const std::vector<std::shared_ptr<Balance>>& byCategory,
                                            const std::vector<std::shared_ptr<Balance>>& timeShort,
                                            const std::vector<std::shared_ptr<Balance>>& timeLong,
                                            const std::shared_ptr<Balance>& lastAccount,
                                            bool useLastAccountAlways);

protected:
    explicit TransactionDeveloperTools(TransactionLogic& logic) : TransactionCollaborator(logic) {}
};

}  // namespace orv
