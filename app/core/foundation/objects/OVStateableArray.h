#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/objects/OVStateableData.h"
#include "platform/foundation/Object.h"

namespace fnd {
class DispatchQueue;
}

namespace orv {

// A list with a load state. The transitions set data, error and state together on a serial
// queue, and data() / loadError() read there too, so a reader never sees the data of one load
// with the error of another. The state alone is read without the queue.
//
// | state | data         | error                  |
// | 0 1 3 | empty        | none                   |
// | 2     | empty        | the failure            |
// | 4     | partial data | the failure of the rest|
// | 5     | the data     | none                   |
class OVStateableArray : public fnd::Object, public OVStateableData {
public:
    OVStateableArray();
    ~OVStateableArray() override;

    std::vector<fnd::ObjectPtr> data() const;
    std::optional<fnd::Error> loadError() const override;

    void setLoading();
    void setLoadError(const fnd::Error& error);
    void setNoData();
    void setPartialData(std::vector<fnd::ObjectPtr> data, const fnd::Error& error);
    void setFullData(std::vector<fnd::ObjectPtr> data);

    // Single-field accessors. They keep the fields safe to share, but only the transitions keep
    // data, error and state consistent with each other.
    uint64_t state() const override { return state_.load(); }
    void setState(uint64_t state) { state_.store(state); }
    std::optional<fnd::Error> error() const { return loadError(); }
    void setError(std::optional<fnd::Error> error);
    void setData(std::vector<fnd::ObjectPtr> data);
    std::shared_ptr<OVStateableDataDelegate> delegate() const override;
    void setDelegate(const std::shared_ptr<OVStateableDataDelegate>& delegate) override;

    // Labelled "<class name>.isolationQueue.<address>".
    const std::shared_ptr<fnd::DispatchQueue>& isolationQueue() const { return isolationQueue_; }

    std::string className() const override { return "OVStateableArray"; }

private:
    void transition(std::vector<fnd::ObjectPtr> data, std::optional<fnd::Error> error,
                    uint64_t state);

    std::shared_ptr<fnd::DispatchQueue> isolationQueue_;
    // Guarded by isolationQueue_.
    std::vector<fnd::ObjectPtr> data_;
    std::optional<fnd::Error> error_;
    // Atomic because state() is read without the queue.
    std::atomic<uint64_t> state_{OVStateableDataStateNotLoaded};
    std::weak_ptr<OVStateableDataDelegate> delegate_;
};

}  // namespace orv
