#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/core/foundation/objects/KeyValueObserver.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/Object.h"

namespace orv {

// Where one piece of remotely loaded data stands: never loaded (0), or a sum of the bits
// kNeedsUpdate, kUpdating, kSuccessfullyUpdated and kUpdateFailed (reachable: 0, 1, 2, 3, 4, 5,
// 8). Every state request goes through a fixed transition table and is then reported, after the
// lock is released and on the requesting thread, to the change block, also when the table left
// the value as it was. The owner's block reads the state again through the three questions,
// since another thread's request may have landed meanwhile.
//
// Archived (keyed coding) as one integer under "dataState"; a decoded object has no change
// block.
class DataStateObject : public fnd::Object, public fnd::KeyValueObservable, public fnd::Coding {
public:
    using DataStateDidChangedBlock = std::function<void(const std::shared_ptr<DataStateObject>&)>;

    static constexpr uint64_t kNeedsUpdate = 1;
    static constexpr uint64_t kUpdating = 2;
    static constexpr uint64_t kSuccessfullyUpdated = 4;
    static constexpr uint64_t kUpdateFailed = 8;
    // How long a failure waits before it is stored, in seconds.
    static constexpr double kUpdateFailedDelay = 5;

    static constexpr const char* kDataStateKey = "dataState";

    // An object in state 0 that reports its changes to `block` (none: to nobody).
    static std::shared_ptr<DataStateObject> initWithDataStateDidChangedBlock(
        DataStateDidChangedBlock block);
    static std::shared_ptr<DataStateObject> init() { return initWithDataStateDidChangedBlock({}); }
    // The plain constructor, for decoding: state 0, no block, no observer.
    DataStateObject() = default;
    DataStateObject(const DataStateObject&) = delete;
    DataStateObject& operator=(const DataStateObject&) = delete;

    // Registers the class for unarchiving. Nothing registers it by itself: whoever reads an
    // archive holding these objects calls it first.
    static const fnd::ClassInfo& registerClassInfo();

    uint64_t dataState() const;
    // Applies the transition table to the requested value, then reports the request.
    void setDataState(uint64_t requested);
    void setNeedsUpdate() { setDataState(kNeedsUpdate); }
    void setUpdating() { setDataState(kUpdating); }
    void setSuccessfullyUpdated() { setDataState(kSuccessfullyUpdated); }
    // Requests kUpdateFailed kUpdateFailedDelay seconds later on the main queue; later requests
    // do not cancel it, and the object lives until then.
    void setUpdateFailed();

    bool isUpdating() const;
    bool needsUpdate() const;
    bool isReady() const;
    // Back to 0 without a report.
    void reset();

    // Calls the change block, if any, with the object (the observer's action).
    void dataStateDidChanged(const KeyValueObserver::Change& change = {});

    const DataStateDidChangedBlock& dataStateDidChangedBlock() const { return block_; }

    // The value the transition table gives for `requested` in state `current`.
    static uint64_t transition(uint64_t current, uint64_t requested);

    void encodeWithCoder(fnd::KeyedArchiver& coder) const override;
    void initWithCoder(fnd::KeyedUnarchiver& coder) override;

    fnd::PropertyValue valueForKeyForObservation(const std::string& key) const override;
    std::string className() const override { return "DataStateObject"; }

private:
    mutable std::recursive_mutex lock_;
    uint64_t dataState_ = 0;
    DataStateDidChangedBlock block_;
    // Declared last, so it is released first and the observation ends before the rest goes.
    std::shared_ptr<KeyValueObserver> dataStateObserver_;
};

}  // namespace orv
