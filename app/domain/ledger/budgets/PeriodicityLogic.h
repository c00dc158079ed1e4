#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/core/storage/BaseLogic.h"
#include "platform/foundation/Result.h"

namespace orv {

class Periodicity;

// The rows of `periodicity`: the repeat rules of plan items and planned transactions, one row
// per rule, owned by the record that refers to it. Rules have no journal entries of their own
// (they travel inside their owner's entry) and no lists. The conversions between repeat types,
// units and titles are Periodicity's own.
//
// Writes answer whether they succeeded. Only a write that succeeded changes the object cache
// and tells the observers. End dates are whole seconds since 1970 (64-bit, rounded down; 0 is
// no end).
class PeriodicityLogic : public BaseLogic {
public:
    // The model class this logic serves (BaseProvider::getLogic<PeriodicityLogic>()).
    static constexpr const char* kModelClass = "Periodicity";
    static constexpr const char* kErrorDomain = "PeriodicityLogic";
    // The profile is closed.
    static constexpr int64_t kErrorClosed = -1;

    PeriodicityLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);

    static void registerLogic();

    // The cached rule, else the stored one (then cached); none without a row.
    fnd::ObjectPtr getObject(const std::string& primaryKey) override;
    std::shared_ptr<Periodicity> getPeriodicity(const std::string& primaryKey);
    // The rules of many keys, each as getPeriodicity answers it (the cached rule, else the
    // stored one, then cached), the stored ones read by one statement instead of one each; a
    // key without a row has no entry.
    std::unordered_map<std::string, std::shared_ptr<Periodicity>> periodicitiesWithKeys(
        const std::vector<std::string>& primaryKeys);
    // There is no list of rules.
    std::vector<fnd::ObjectPtr> getArray() override { return {}; }

    fnd::Status insertPeriodicity(const std::shared_ptr<Periodicity>& periodicity);
    fnd::Status updatePeriodicity(const std::shared_ptr<Periodicity>& periodicity);
    fnd::Status deletePeriodicity(const std::shared_ptr<Periodicity>& periodicity);
    // Updates the stored row of the rule's key, or inserts one.
    fnd::Status savePeriodicity(const std::shared_ptr<Periodicity>& periodicity);
    void addObject(const fnd::ObjectPtr& object) override;
    void editObject(const fnd::ObjectPtr& object) override;
    void deleteObject(const fnd::ObjectPtr& object) override;
    void saveObject(const fnd::ObjectPtr& object);
    // Reads the rule's row again into the rule; nothing without a row.
    void reloadObject(const fnd::ObjectPtr& object) override;
    // A rule never keeps its owner from being deleted.
    bool checkForUse(const fnd::ObjectPtr& /*object*/) override { return false; }

    std::string className() const override { return "PeriodicityLogic"; }

    // Off the main thread, one notice at most waits on the main queue: the writes made before
    // it runs share it (every transaction saved writes its rule, so a merge of thousands would
    // otherwise queue, and wake the main thread for, one each). It still runs after every
    // write that did not queue its own.
    void perform() override;

private:
    std::atomic<bool> performQueued_{false};
    // Runs a write of the rule's row.
    fnd::Status write(const std::string& sql, const std::vector<fnd::Value>& values);
    // Reads the row of the key into the rule; false without a row.
    bool refill(Periodicity& periodicity, const std::string& primaryKey);
};

}  // namespace orv
