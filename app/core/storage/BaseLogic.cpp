/*
 * Keeps the objects of one class in shared in-memory lists and passes notifications on to
 * registered observers. The first read of the live or the deleted list creates both and runs
 * fillArrayFromDatabase; checkContainsObject sorts added and reloaded objects into the list they
 * belong to. Adding and deleting also go to the provider, which is held weakly and may be gone at
 * any call. perform and litePerform bring a notification to the main thread, where it runs over a
 * snapshot of the observers. listsMutex_ guards the list pointers and the class name, not the
 * contents of the lists.
 */
#include "app/core/storage/BaseLogic.h"

#include <utility>

#include "app/core/foundation/objects/OVPrimaryKeyed.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicObserver.h"
#include "app/core/storage/OVSoftDeletable.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {
namespace {

const OVSoftDeletable* softDeletable(const fnd::ObjectPtr& object) {
    return dynamic_cast<const OVSoftDeletable*>(object.get());
}

// The pointer is borrowed from `target` and good only while that object is held. Null stands for a
// target that is gone, is no LogicObserver or does not answer to `operation`.
LogicObserver* observerImplementing(const fnd::ObjectPtr& target, std::string_view operation) {
    auto* observer = dynamic_cast<LogicObserver*>(target.get());
    return observer && observer->respondsTo(operation) ? observer : nullptr;
}

}  // namespace

BaseLogic::BaseLogic(const std::shared_ptr<BaseProvider>& provider, std::string objectClass)
    : provider_(provider), objectClass_(std::move(objectClass)) {}

BaseLogic::~BaseLogic() {
    BaseLogic::removeAllTarget();
    BaseLogic::clearArrays();
    setProvider({});
}

// MARK: - Observers

void BaseLogic::addTarget(const fnd::ObjectPtr& target, std::function<void()> handler) {
    // Two registrations with a handler are two entries, even for one target; the selector overload
    // below drops repeats of the same target and selector instead. After removeAllTarget the new
    // item is discarded without a word.
    try {
        auto item = std::make_shared<LogicItem>(target, std::nullopt, std::move(handler));
        targetArray_.withLock([&](std::vector<std::shared_ptr<LogicItem>>& items) {
            if (!targetsDropped_) {
                items.push_back(item);
            }
        });
    } catch (...) {
    }
}

void BaseLogic::addTarget(const fnd::ObjectPtr& target, const LogicSelector& selector) {
    if (!target || !selector.isImplementedBy(*target)) {
        return;
    }
    try {
        targetArray_.withLock([&](std::vector<std::shared_ptr<LogicItem>>& items) {
            if (targetsDropped_) {
                return;
            }
            for (const auto& item : items) {
                if (item->target() == target && item->selector() && *item->selector() == selector) {
                    return;
                }
            }
            items.push_back(std::make_shared<LogicItem>(target, selector, nullptr));
        });
    } catch (...) {
    }
}

void BaseLogic::addTargetIfNeed(const fnd::ObjectPtr& /*target*/,
                                const LogicSelector& /*selector*/) {}

void BaseLogic::removeAllTarget() {
    // The entries are swapped out under the lock and told outside it, so clearLogic can call back
    // into this class. An observer with two entries is told twice.
    std::vector<std::shared_ptr<LogicItem>> dropped;
    targetArray_.withLock([&](std::vector<std::shared_ptr<LogicItem>>& items) {
        dropped.swap(items);
        targetsDropped_ = true;
    });
    // Told after the list is closed, so an observer that registers again from clearLogic is
    // ignored like any later registration.
    try {
        for (const auto& item : dropped) {
            if (auto* observer = observerImplementing(item->target(), LogicObserver::kClearLogic)) {
                observer->clearLogic();
            }
        }
    } catch (...) {
    }
}

void BaseLogic::removeTarget(const fnd::ObjectPtr& target) {
    try {
        targetArray_.withLock([&](std::vector<std::shared_ptr<LogicItem>>& items) {
            std::vector<std::shared_ptr<LogicItem>> kept;
            kept.reserve(items.size());
            for (const auto& item : items) {
                // A null target matches nothing, but entries whose target is gone are cleared in
                // any case: from A, a gone entry and B, removing A leaves B.
                const bool matches = target && item->hasTarget(*target);
                if (!matches && !item->isTargetGone()) {
                    kept.push_back(item);
                }
            }
            items.swap(kept);
        });
    } catch (...) {
    }
}

std::vector<std::shared_ptr<LogicItem>> BaseLogic::targetArray() const {
    return targetArray_.snapshot();
}

void BaseLogic::notify(bool lite) {
    // Only a full notification resets waitPerform_, and it does so before the provider check, so
    // the flag is cleared even when no observer is told.
    if (!lite) {
        waitPerform_.store(false);
    }
    if (!provider()) {
        return;
    }
    try {
        for (const auto& item : targetArray_.snapshot()) {
            if (lite) {
                // Held in a local so that the borrowed observer pointer stays good during the
                // call. Observers without the lite operation get the ordinary perform.
                auto target = item->target();
                if (auto* observer =
                        observerImplementing(target, LogicObserver::kLiteSelectorPerformLogic)) {
                    observer->liteSelectorPerformLogic();
                    continue;
                }
            }
            item->perform();
        }
    } catch (...) {
        // An observer failed: the rest of this notification is skipped.
    }
}

void BaseLogic::performAction() {
    notify(false);
}

void BaseLogic::performLiteAction() {
    notify(true);
}

void BaseLogic::perform() {
    // On the main thread the observers are told before this returns, from another thread only
    // later. Off the main thread an object that no shared_ptr owns tells nobody, as weak_from_this
    // gives nothing.
    if (fnd::isMainThread()) {
        performAction();
        return;
    }
    // The queued work keeps the logic alive until it has run.
    if (auto self = std::static_pointer_cast<BaseLogic>(weak_from_this().lock())) {
        fnd::DispatchQueue::main().async([self] { self->performAction(); });
    }
}

void BaseLogic::litePerform() {
    if (fnd::isMainThread()) {
        performLiteAction();
        return;
    }
    if (auto self = std::static_pointer_cast<BaseLogic>(weak_from_this().lock())) {
        fnd::DispatchQueue::main().async([self] { self->performLiteAction(); });
    }
}

// MARK: - Objects

fnd::ObjectPtr BaseLogic::getObject(const std::string& primaryKey) {
    // The local strong reference keeps the provider alive for the length of the call, here and in
    // the other methods that use it.
    auto provider = this->provider();
    return provider ? provider->getObject(primaryKey, objectClass()) : nullptr;
}

fnd::ObjectPtr BaseLogic::getObjectWithStatement(const StatementPtr& /*statement*/) {
    return nullptr;
}

std::vector<fnd::ObjectPtr> BaseLogic::getArray() {
    return {};
}

// loadedList calls this once both lists exist and without holding listsMutex_, so an
// implementation may hand its objects to checkContainsObject. Doing nothing here leaves the lists
// empty.
void BaseLogic::fillArrayFromDatabase() {}

// On the first arrayObject() both pointers are null: both lists are made and the load runs once.
// arrayDeletedObject() then just finds its list. During the load checkContainsObject comes back
// here and finds its lists too, so no second load starts. When only the mirror exists, the missing
// list is made empty and nothing is loaded.
BaseLogic::ObjectArrayPtr BaseLogic::loadedList(ObjectArrayPtr BaseLogic::*list,
                                                ObjectArrayPtr BaseLogic::*mirror) {
    ObjectArrayPtr result;
    bool load = false;
    {
        std::lock_guard<std::mutex> guard(listsMutex_);
        if (this->*list) {
            return this->*list;
        }
        this->*list = std::make_shared<ObjectArray>();
        result = this->*list;
        load = !(this->*mirror);
        if (load) {
            // Both lists exist before the load, so that every loaded object lands in the one
            // it belongs to, whichever list was read first.
            this->*mirror = std::make_shared<ObjectArray>();
        }
    }
    // Loaded without the pointer lock: the load sorts each object into the lists again.
    if (load) {
        fillArrayFromDatabase();
    }
    return result;
}

BaseLogic::ObjectArrayPtr BaseLogic::existingList(ObjectArrayPtr BaseLogic::*list) const {
    std::lock_guard<std::mutex> guard(listsMutex_);
    return this->*list;
}

BaseLogic::ObjectArrayPtr BaseLogic::arrayObject() {
    return loadedList(&BaseLogic::arrayObject_, &BaseLogic::arrayDeletedObject_);
}

BaseLogic::ObjectArrayPtr BaseLogic::arrayDeletedObject() {
    return loadedList(&BaseLogic::arrayDeletedObject_, &BaseLogic::arrayObject_);
}

// Not part of the pair above: reading it loads nothing, so it holds what checkContainsObject has
// put in, unless a setter replaced it.
BaseLogic::ObjectArrayPtr BaseLogic::arrayAllObject() {
    std::lock_guard<std::mutex> guard(listsMutex_);
    if (!arrayAllObject_) {
        arrayAllObject_ = std::make_shared<ObjectArray>();
    }
    return arrayAllObject_;
}

void BaseLogic::clearArrays() {
    // Declared before the guard and so destroyed after it: the mutex is free again when the last
    // reference to a list, and with it the objects, may go. Callers that hold an old list keep it.
    ObjectArrayPtr live;
    ObjectArrayPtr deleted;
    ObjectArrayPtr all;
    std::lock_guard<std::mutex> guard(listsMutex_);
    live.swap(arrayObject_);
    deleted.swap(arrayDeletedObject_);
    all.swap(arrayAllObject_);
}

void BaseLogic::reloadArray() {
    BaseLogic::clearArrays();
}

void BaseLogic::checkContainsObject(const fnd::ObjectPtr& object) {
    if (!object) {
        return;
    }
    try {
        arrayAllObject()->addObjectIfNeed(object);
        const OVSoftDeletable* record = softDeletable(object);
        if (!record) {
            arrayObject()->addObjectIfNeed(object);
            arrayDeletedObject()->removeObjectIfNeed(object);
        } else if (record->isDeleted()) {
            arrayObject()->removeObjectIfNeed(object);
            arrayDeletedObject()->addObjectIfNeed(object);
        } else {
            checkContainsIsDeletedObject(object);
        }
    } catch (...) {
    }
}

void BaseLogic::checkRemoveObject(const fnd::ObjectPtr& object) {
    for (auto list :
         {&BaseLogic::arrayObject_, &BaseLogic::arrayDeletedObject_, &BaseLogic::arrayAllObject_}) {
        if (auto existing = existingList(list)) {
            existing->removeObjectIfNeed(object);
        }
    }
}

// Despite the name, this gets objects that are not deleted. It touches only lists already made;
// one not read yet gets its objects from the load at its first read.
void BaseLogic::checkContainsIsDeletedObject(const fnd::ObjectPtr& object) {
    if (auto live = existingList(&BaseLogic::arrayObject_)) {
        live->addObjectIfNeed(object);
    }
    if (auto deleted = existingList(&BaseLogic::arrayDeletedObject_)) {
        deleted->removeObjectIfNeed(object);
    }
}

// A record without a primary key goes into the lists alone; null does nothing.
void BaseLogic::addObject(const fnd::ObjectPtr& object) {
    if (const auto* record = dynamic_cast<const OVPrimaryKeyed*>(object.get())) {
        if (auto provider = this->provider()) {
            provider->setObject(object, record->primaryKey());
        }
    }
    checkContainsObject(object);
}

void BaseLogic::editObject(const fnd::ObjectPtr& /*object*/) {}

void BaseLogic::deleteObject(const fnd::ObjectPtr& object) {
    if (!object) {
        return;
    }
    try {
        if (const auto* record = dynamic_cast<const OVPrimaryKeyed*>(object.get())) {
            if (auto provider = this->provider()) {
                provider->removeObjectForKey(record->primaryKey());
            }
        }
        if (auto all = existingList(&BaseLogic::arrayAllObject_)) {
            all->removeObjectIfNeed(object);
        }
        checkRemoveObject(object);
    } catch (...) {
    }
}

// Sorting again is what moves an object between the live and the deleted list once its isDeleted
// answer has changed.
void BaseLogic::reloadObject(const fnd::ObjectPtr& object) {
    checkContainsObject(object);
}

bool BaseLogic::checkForUse(const fnd::ObjectPtr& /*object*/) {
    return false;
}

int64_t BaseLogic::reportsCount() {
    return 0;
}

// False can also mean that the provider is gone, here and in the two calls below.
bool BaseLogic::beginTransaction() {
    auto provider = this->provider();
    return provider && provider->beginTransaction();
}

bool BaseLogic::commitTransaction() {
    auto provider = this->provider();
    return provider && provider->commitTransaction();
}

bool BaseLogic::rollbackTransaction() {
    auto provider = this->provider();
    return provider && provider->rollbackTransaction();
}

std::vector<fnd::ObjectPtr> BaseLogic::removeDublicateObjectFromArray(
    const std::vector<fnd::ObjectPtr>& array) {
    std::vector<fnd::ObjectPtr> result;
    try {
        result.reserve(array.size());
        for (const fnd::ObjectPtr& object : array) {
            bool seen = false;
            // Keeps the first of equal objects, in order: A, B and a copy of A give A, B. Of
            // several nulls one remains. Each object is compared with those kept so far, so 1000
            // different ones take 499,500 comparisons.
            for (const fnd::ObjectPtr& kept : result) {
                if (kept == object || (kept && object && kept->isEqual(*object))) {
                    seen = true;
                    break;
                }
            }
            if (!seen) {
                result.push_back(object);
            }
        }
    } catch (...) {
    }
    return result;
}

void BaseLogic::stopAllOperations() {}

void BaseLogic::resumeOperations() {}

void BaseLogic::depersonalizeData() {}

fnd::Status BaseLogic::depersonalizeDataChecked() {
    depersonalizeData();
    return {};
}

// MARK: - Accessors

std::shared_ptr<BaseProvider> BaseLogic::provider() const {
    std::lock_guard<std::mutex> guard(providerMutex_);
    return provider_.lock();
}

void BaseLogic::setProvider(const std::weak_ptr<BaseProvider>& provider) {
    std::lock_guard<std::mutex> guard(providerMutex_);
    provider_ = provider;
}

void BaseLogic::setArrayObject(ObjectArrayPtr array) {
    // Setting null here does not by itself bring a reload: while the deleted list exists,
    // loadedList answers the next read with a new empty list. clearArrays drops both, and then the
    // next read loads.
    std::lock_guard<std::mutex> guard(listsMutex_);
    arrayObject_ = std::move(array);
}

void BaseLogic::setArrayDeletedObject(ObjectArrayPtr array) {
    std::lock_guard<std::mutex> guard(listsMutex_);
    arrayDeletedObject_ = std::move(array);
}

void BaseLogic::setArrayAllObject(ObjectArrayPtr array) {
    std::lock_guard<std::mutex> guard(listsMutex_);
    arrayAllObject_ = std::move(array);
}

std::string BaseLogic::objectClass() const {
    // Takes listsMutex_, which is not recursive, so code that holds that mutex must not call this.
    std::lock_guard<std::mutex> guard(listsMutex_);
    return objectClass_;
}

void BaseLogic::setObjectClass(const std::string& objectClass) {
    std::lock_guard<std::mutex> guard(listsMutex_);
    objectClass_ = objectClass;
}

}  // namespace orv
