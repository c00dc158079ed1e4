#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/foundation/objects/OVMutableArray.h"
#include "app/core/storage/LogicItem.h"
#include "app/core/storage/LogicSelector.h"
#include "app/core/storage/Statement.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"

namespace orv {

class BaseProvider;

// The base of every table's logic object. A logic belongs to one provider (held weakly) and one
// model class (its registered class name); the provider makes it on first request
// (BaseProvider::getLogicForType) and keeps it for its own life.
//
// The base keeps three cached lists of the class's objects (live, softly deleted, all), the
// observers that want to hear of changes, and the bookkeeping of the lists and the provider's
// object cache when objects are added, changed or deleted. Subclasses override the operations
// marked virtual with the table's SQL.
//
// Observers are held weakly and always notified on the main thread (perform, litePerform).
// Registering and removing may happen on any thread, also during a notification: notifications
// walk a snapshot.
class BaseLogic : public fnd::Object {
public:
    using ObjectArray = OVMutableArray<fnd::Object>;
    using ObjectArrayPtr = std::shared_ptr<ObjectArray>;

    BaseLogic(const std::shared_ptr<BaseProvider>& provider, std::string objectClass);
    ~BaseLogic() override;
    BaseLogic(const BaseLogic&) = delete;
    BaseLogic& operator=(const BaseLogic&) = delete;

    // MARK: Observers

    // Appends an observer called with `handler`; no duplicate test. A null target makes an
    // observer that lives until removeAllTarget.
    void addTarget(const fnd::ObjectPtr& target, std::function<void()> handler);
    // Appends an observer called with `selector`, unless the same target is already registered
    // with the same selector or the target does not implement it.
    void addTarget(const fnd::ObjectPtr& target, const LogicSelector& selector);
    // Registration goes through addTarget; this form registers nothing.
    void addTargetIfNeed(const fnd::ObjectPtr& target, const LogicSelector& selector);
    // Calls clearLogic on the observers that implement it and drops them all; later
    // registrations are ignored.
    virtual void removeAllTarget();
    // Removes every observer whose target is equal to `target`.
    void removeTarget(const fnd::ObjectPtr& target);
    // The registered observers, in registration order.
    std::vector<std::shared_ptr<LogicItem>> targetArray() const;

    // Notifies every observer on the calling thread; stops quietly when an observer throws or
    // the provider has gone.
    void performAction();
    // The same, but observers implementing liteSelectorPerformLogic are called with it instead.
    void performLiteAction();
    // performAction on the main thread: at once when called there, else queued in call order.
    virtual void perform();
    void litePerform();

    // MARK: Objects

    // The provider's cached object for the key, when it is of this logic's class.
    virtual fnd::ObjectPtr getObject(const std::string& primaryKey);
    // The model object of the statement's current row; none in the base.
    virtual fnd::ObjectPtr getObjectWithStatement(const StatementPtr& statement);
    virtual std::vector<fnd::ObjectPtr> getArray();
    // Reads the table and passes every object through checkContainsObject; nothing in the base.
    virtual void fillArrayFromDatabase();

    // The live objects; the first read of this or the deleted list loads the table once.
    virtual ObjectArrayPtr arrayObject();
    ObjectArrayPtr arrayDeletedObject();
    // Every object seen, live or deleted; created empty, never loaded.
    virtual ObjectArrayPtr arrayAllObject();
    // Drops the three lists: the next read loads again.
    virtual void clearArrays();
    void reloadArray();

    // Sorts the object into the lists by its soft-deletion mark (OVSoftDeletable).
    virtual void checkContainsObject(const fnd::ObjectPtr& object);
    // Removes the object from the lists that exist.
    virtual void checkRemoveObject(const fnd::ObjectPtr& object);
    // Moves the object to the live list, acting only on lists that exist.
    void checkContainsIsDeletedObject(const fnd::ObjectPtr& object);

    // A record (OVPrimaryKeyed) goes into the provider's object cache; then checkContainsObject.
    virtual void addObject(const fnd::ObjectPtr& object);
    virtual void editObject(const fnd::ObjectPtr& object);
    // Leaves the provider's object cache and every list.
    virtual void deleteObject(const fnd::ObjectPtr& object);
    virtual void reloadObject(const fnd::ObjectPtr& object);
    // Whether other tables still refer to the object; false in the base.
    virtual bool checkForUse(const fnd::ObjectPtr& object);
    // The table's row count for the report filters; 0 in the base.
    virtual int64_t reportsCount();

    // A transaction of the provider's database (nesting as savepoints), so that several rows
    // change together or not at all. See BaseProvider for the rules.
    bool beginTransaction();
    bool commitTransaction();
    bool rollbackTransaction();

    // The list without repeated objects (the objects' own equality), first occurrences kept.
    static std::vector<fnd::ObjectPtr> removeDublicateObjectFromArray(
        const std::vector<fnd::ObjectPtr>& array);

    // Cancels the logic's own queued work when the database closes; nothing in the base.
    virtual void stopAllOperations();
    // Lets the logic queue work again once its database has opened anew after
    // stopAllOperations (a restored or repaired file); nothing in the base.
    virtual void resumeOperations();
    // Replaces personal data for an anonymised copy of the profile; nothing in the base.
    virtual void depersonalizeData();
    // The same, answering a failure when a step failed, so that a copy that may still hold
    // personal data is not used; the base runs depersonalizeData and answers success.
    virtual fnd::Status depersonalizeDataChecked();

    // MARK: Accessors

    std::shared_ptr<BaseProvider> provider() const;
    void setProvider(const std::weak_ptr<BaseProvider>& provider);
    void setArrayObject(ObjectArrayPtr array);
    void setArrayDeletedObject(ObjectArrayPtr array);
    void setArrayAllObject(ObjectArrayPtr array);
    // Set while received sync records are applied; cleared by every full notification.
    bool waitPerform() const { return waitPerform_.load(); }
    void setWaitPerform(bool wait) { waitPerform_.store(wait); }
    std::string objectClass() const;
    void setObjectClass(const std::string& objectClass);

    std::string className() const override { return "BaseLogic"; }

private:
    void notify(bool lite);
    ObjectArrayPtr loadedList(ObjectArrayPtr BaseLogic::*list, ObjectArrayPtr BaseLogic::*mirror);
    ObjectArrayPtr existingList(ObjectArrayPtr BaseLogic::*list) const;

    mutable std::mutex providerMutex_;
    std::weak_ptr<BaseProvider> provider_;

    // Observers; dropped (and closed to new ones) by removeAllTarget.
    OVMutableArray<LogicItem> targetArray_;
    bool targetsDropped_ = false;  // guarded by targetArray_'s lock

    std::atomic<bool> waitPerform_{false};

    // Guards the three list pointers only; the lists have locks of their own.
    mutable std::mutex listsMutex_;
    ObjectArrayPtr arrayObject_;
    ObjectArrayPtr arrayDeletedObject_;
    ObjectArrayPtr arrayAllObject_;

    std::string objectClass_;
};

}  // namespace orv
