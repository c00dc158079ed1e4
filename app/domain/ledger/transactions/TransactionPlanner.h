#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "app/domain/ledger/transactions/TransactionCollaborator.h"
#include "app/core/storage/BaseLogic.h"
#include "platform/foundation/Date.h"

namespace orv {

class Categories;
class PlannerListIndex;

// The planner period lists of the transaction logic (TransactionPlanner.cpp).
//
// For the planner's bills period and its left-panel period the logic keeps lists of
// registered, planned and overdue transactions, each loaded on its first read and then kept
// in step with every transaction read, saved or deleted (filed once the change is stored).
// Readers get copies. No statement runs while getTransactionLock or a list's lock is held.
class TransactionPlanner : public TransactionCollaborator {
public:
    using ObjectArrayPtr = BaseLogic::ObjectArrayPtr;

    // False when both dates are the current ones; else stores them and drops all six lists.
    bool setBillsPeriod(std::optional<fnd::Date> begin, std::optional<fnd::Date> end);
    std::optional<fnd::Date> beginBillsDate() const;
    std::optional<fnd::Date> endBillsDate() const;
    // Stores the left-panel period and drops its three lists; sets the bills period too while
    // none is set.
    void setLeftPanelPeriod(std::optional<fnd::Date> begin, std::optional<fnd::Date> end);
    std::optional<fnd::Date> beginLeftPanelDate() const;
    std::optional<fnd::Date> endLeftPanelDate() const;
    // Registered transactions with a first account, from <= date <= to + 1 day, by date.
    TransactionList arrayRegisteredTransaction(fnd::Date from, fnd::Date to,
                                               bool withSystemTransactions = true);
    // Copies of the bills period's lists, oldest first; empty without a period.
    TransactionList arrayRegisteredTransactionOfPeriod();
    TransactionList arrayPlannedTransactionOfPeriod();
    // Copies of the left-panel lists, cut from the period lists: registered newest first,
    // overdue and planned oldest first.
    TransactionList arrayRegisteredTransactionOfLeftPanelPeriod();
    TransactionList arrayOverdueTransactionOfLeftPanelPeriod();
    TransactionList arrayPlannedTransactionOfLeftPanelPeriod();
    // The items dated from the earlier date to the end of the later date's day, in order.
    static TransactionList arrayFromArray(const TransactionList& array, fnd::Date first,
                                          fnd::Date second);
    // Same date (whole seconds) and the same key, or one's plan key the other's key with the
    // same class.
    static bool onePlan(const Transaction& item, const Transaction& other);
    // Whether the list holds the transaction's plan, or the registered list its payment.
    bool isPlannedTransactionExists(const Transaction& transaction, const ObjectArrayPtr& list);

    // Upkeep: files a read, saved or edited transaction into the lists, once its change is
    // stored (a rolled-back change is never filed).
    void checkContainsObject(const fnd::ObjectPtr& object);
    // The same for a run of records read together: the lists are indexed once for the run.
    void checkContainsObjects(const TransactionList& transactions);
    // Takes a removed transaction, its twins by key and, for a plan, its occurrences out.
    void checkRemoveObject(const fnd::ObjectPtr& object);
    void checkRemoveObjectLite(const TransactionPtr& transaction);
    void removeOtherObjectWithEqualPrimaryKey(const TransactionPtr& transaction);
    // Removes the transaction and every item with its key from the list.
    void removeEqualObject(const TransactionPtr& transaction, const ObjectArrayPtr& list);
    // Takes out of the list, in one step, the transaction, the registered items and the
    // planned item it pays; the array form does so in the overdue and the planned list.
    void removeRegisteredObjectFromPlan(const TransactionPtr& transaction,
                                        const ObjectArrayPtr& list);
    void removeRegisteredObjectFromPlanArray(const TransactionPtr& transaction);
    // Takes the transaction and every item of the same plan out of the list (of the overdue
    // and the planned list in the array form).
    void removeChildPlanObjectFromPlan(const TransactionPtr& transaction,
                                       const ObjectArrayPtr& list);
    void removeChildPlanObjectFromPlanArray(const TransactionPtr& transaction);
    // The steps around a changed plan: take the plan and its occurrences out of the cached
    // lists; file it with its occurrences of the bills period and its overdue ones.
    void checkRemoveChildTransaction(const TransactionPtr& master);
    void checkAddChildTransaction(const TransactionPtr& master);

    // The cached overdue and planned lists that exist: the overdue list and the bills
    // period's planned list, then the left panel's overdue and planned lists.
    std::vector<ObjectArrayPtr> plannedAndOverdueLists() const;
    std::vector<ObjectArrayPtr> planLists() const;
    // Reloads the category, and the category objects of the cached lists' split lines in its
    // family.
    void reloadCategory(const std::shared_ptr<Categories>& category);

protected:
    explicit TransactionPlanner(TransactionLogic& logic) : TransactionCollaborator(logic) {}

    // The planner lists (TransactionPlanner.cpp). The periods and the list pointers are guarded
    // by plannerListsMutex_, a leaf lock; the items of a list by the list's own lock.
    ObjectArrayPtr plannerList(ObjectArrayPtr TransactionPlanner::*field) const;
    static TransactionList transactionsOfList(const ObjectArrayPtr& list);
    // The list of the field, loaded with `load` (no lock held) when there is none yet.
    ObjectArrayPtr loadedPlannerList(ObjectArrayPtr TransactionPlanner::*field,
                                     const std::function<TransactionList()>& load);
    TransactionList leftPanelList(ObjectArrayPtr TransactionPlanner::*field,
                                  const std::function<TransactionList()>& source, bool ascending);
    bool isInBillsPeriod(const Transaction& transaction) const;
    void fileIntoPlannerLists(const TransactionPtr& transaction);
    void fileIntoPlannerLists(const TransactionList& transactions);
    // One record's filing into the registered, overdue and planned lists of the bills period.
    void fileInto(const TransactionPtr& transaction, PlannerListIndex& registered,
                  PlannerListIndex& overdue, PlannerListIndex& planned);
    // Drops the six lists; the caller holds plannerListsMutex_.
    void dropPlannerLists();

    mutable std::mutex plannerListsMutex_;
    std::optional<fnd::Date> beginBillsDate_, endBillsDate_;
    std::optional<fnd::Date> beginLeftPanelDate_, endLeftPanelDate_;
    // None until loaded; dropped by clearArrays and by a new period.
    ObjectArrayPtr arrayAllOverdue_, arrayPlannedOfPeriod_, arrayRegisteredOfPeriod_;
    ObjectArrayPtr arrayOverdueOfLeftPanelPeriod_, arrayPlannedOfLeftPanelPeriod_,
        arrayRegisteredOfLeftPanelPeriod_;
};

}  // namespace orv
