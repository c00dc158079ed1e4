/*
 * Keeps the load state of one piece of data as a few bits and tells an owner's block about
 * requests to change it. A request enters through setDataState(), becomes a new value in
 * transition() under the lock, and then travels through key-value observation to
 * dataStateDidChanged(), which calls the block. isUpdating(), needsUpdate() and isReady() read the
 * same bits under the same lock. reset() and decoding write the value directly, bypassing both the
 * table and the report.
 */
#include "app/domain/sync/icloud/DataStateObject.h"

#include <utility>

#include "app/core/foundation/objects/OVDispatch.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace orv {

std::shared_ptr<DataStateObject> DataStateObject::initWithDataStateDidChangedBlock(
    DataStateDidChangedBlock block) {
    auto object = std::make_shared<DataStateObject>();
    // Set before the observer is attached, so no report can arrive while the block is still
    // missing.
    object->block_ = std::move(block);
    object->dataStateObserver_ =
        KeyValueObserver::observeObject(object, kDataStateKey, fnd::kKeyValueObservingOptionNew,
                                        object, &DataStateObject::dataStateDidChanged);
    return object;
}

const fnd::ClassInfo& DataStateObject::registerClassInfo() {
    return fnd::registerClass<DataStateObject, fnd::Object>("DataStateObject");
}

// Matches the request as a whole number, not bit by bit, so a combination such as 3 or 12 falls to
// the default and leaves the state alone.
uint64_t DataStateObject::transition(uint64_t current, uint64_t requested) {
    switch (requested) {
        case kNeedsUpdate:
            if (current & kNeedsUpdate) {
                return current;
            }
            // 2 becomes 3, so the running update stays visible; from 0, 4 or 8 the old bits give
            // way to a plain 1.
            return current == kUpdating ? (kUpdating | kNeedsUpdate) : kNeedsUpdate;
        case kUpdating:
            // A need for an update noted meanwhile is dropped: this update covers it.
            return kUpdating;
        case kSuccessfullyUpdated:
            // An update requested during the work keeps the data stale.
            return (current & kNeedsUpdate) ? (kSuccessfullyUpdated | kNeedsUpdate)
                                            : kSuccessfullyUpdated;
        case kUpdateFailed:
            return kUpdateFailed;
        default:
            return current;
    }
}

uint64_t DataStateObject::dataState() const {
    std::lock_guard lock(lock_);
    return dataState_;
}

void DataStateObject::setDataState(uint64_t requested) {
    uint64_t old = 0;
    uint64_t now = 0;
    {
        // Reading, transition and storing share one lock; otherwise two threads could start from
        // the same old value and one request would be lost.
        std::lock_guard lock(lock_);
        old = dataState_;
        now = transition(old, requested);
        dataState_ = now;
    }
    // Reported outside the lock, also when the value stayed as it was.
    didChangeValueForKey(kDataStateKey, fnd::Value(old), fnd::Value(now));
}

void DataStateObject::setUpdateFailed() {
    auto self = std::static_pointer_cast<DataStateObject>(shared_from_this());
    dispatchAfterOnMainQueue(kUpdateFailedDelay, [self] { self->setDataState(kUpdateFailed); });
}

bool DataStateObject::isUpdating() const {
    // dataState() locks again on this thread, which works because the mutex is recursive.
    std::lock_guard lock(lock_);
    return (dataState() & kUpdating) != 0;
}

bool DataStateObject::needsUpdate() const {
    std::lock_guard lock(lock_);
    const uint64_t state = dataState();
    return state == 0 || (state & kNeedsUpdate) != 0 || (state & kUpdateFailed) != 0;
}

bool DataStateObject::isReady() const {
    std::lock_guard lock(lock_);
    // 5 carries the success bit and still is not ready, because the need noted during the work is
    // set too.
    const uint64_t state = dataState();
    return (state & kNeedsUpdate) == 0 && (state & kSuccessfullyUpdated) != 0;
}

void DataStateObject::reset() {
    std::lock_guard lock(lock_);
    dataState_ = 0;
}

void DataStateObject::dataStateDidChanged(const KeyValueObserver::Change&) {
    if (block_) {
        block_(std::static_pointer_cast<DataStateObject>(shared_from_this()));
    }
}

void DataStateObject::encodeWithCoder(fnd::KeyedArchiver& coder) const {
    coder.encodeInteger(static_cast<int64_t>(dataState()), kDataStateKey);
}

void DataStateObject::initWithCoder(fnd::KeyedUnarchiver& coder) {
    std::lock_guard lock(lock_);
    dataState_ = static_cast<uint64_t>(coder.decodeInteger(kDataStateKey));
}

fnd::PropertyValue DataStateObject::valueForKeyForObservation(const std::string& key) const {
    if (key == kDataStateKey) {
        return fnd::Value(dataState());
    }
    return fnd::KeyValueObservable::valueForKeyForObservation(key);
}

}  // namespace orv
