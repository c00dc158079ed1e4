/*
 * Keeps a list, its load error and a state number, and replaces all three in one block on a serial
 * queue. The named setters each pick a combination and hand it to transition(), while the getters
 * for list, error and delegate copy their field out on the same queue. Those calls wait for their
 * block, so they must not be made from a block already running on the isolation queue.
 */
#include "app/core/foundation/objects/OVStateableArray.h"

#include <cstdio>
#include <utility>

#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace {

std::string isolationQueueLabel(const std::string& className, const void* object) {
    char address[32];
    std::snprintf(address, sizeof address, "%p", object);
    return className + ".isolationQueue." + address;
}

}  // namespace

// The class name is a literal here because a virtual className() call in a constructor would not
// reach a subclass's override.
OVStateableArray::OVStateableArray()
    : isolationQueue_(fnd::DispatchQueue::makeSerial(
          isolationQueueLabel("OVStateableArray", static_cast<const void*>(this)))) {}

OVStateableArray::~OVStateableArray() = default;

std::vector<fnd::ObjectPtr> OVStateableArray::data() const {
    std::vector<fnd::ObjectPtr> result;
    isolationQueue_->sync([&] { result = data_; });
    return result;
}

std::optional<fnd::Error> OVStateableArray::loadError() const {
    std::optional<fnd::Error> result;
    isolationQueue_->sync([&] { result = error_; });
    return result;
}

void OVStateableArray::setLoading() {
    transition({}, std::nullopt, OVStateableDataStateLoading);
}

void OVStateableArray::setLoadError(const fnd::Error& error) {
    transition({}, error, OVStateableDataStateFailed);
}

void OVStateableArray::setNoData() {
    transition({}, std::nullopt, OVStateableDataStateNoData);
}

void OVStateableArray::setPartialData(std::vector<fnd::ObjectPtr> data, const fnd::Error& error) {
    transition(std::move(data), error, OVStateableDataStatePartial);
}

void OVStateableArray::setFullData(std::vector<fnd::ObjectPtr> data) {
    transition(std::move(data), std::nullopt, OVStateableDataStateFull);
}

void OVStateableArray::transition(std::vector<fnd::ObjectPtr> data, std::optional<fnd::Error> error,
                                  uint64_t state) {
    // Capturing the parameters by reference works because sync returns only after the block has
    // run.
    isolationQueue_->sync([&] {
        data_ = std::move(data);
        error_ = std::move(error);
        // Stored last, so a thread that sees the new state and then calls data() gets this
        // transition's list or a later one.
        state_.store(state);
    });
}

void OVStateableArray::setError(std::optional<fnd::Error> error) {
    isolationQueue_->sync([&] { error_ = std::move(error); });
}

void OVStateableArray::setData(std::vector<fnd::ObjectPtr> data) {
    isolationQueue_->sync([&] { data_ = std::move(data); });
}

std::shared_ptr<OVStateableDataDelegate> OVStateableArray::delegate() const {
    std::shared_ptr<OVStateableDataDelegate> result;
    // The delegate is held weakly: lock() yields null once it is gone, otherwise a strong
    // reference that keeps it alive for the caller.
    isolationQueue_->sync([&] { result = delegate_.lock(); });
    return result;
}

void OVStateableArray::setDelegate(const std::shared_ptr<OVStateableDataDelegate>& delegate) {
    isolationQueue_->sync([&] { delegate_ = delegate; });
}

}  // namespace orv
