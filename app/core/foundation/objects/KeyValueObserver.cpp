/*
 * Ties a registration with the observed object to the life of the token and passes each change on
 * to its receiver. A change reaches the registered callback, which takes a strong hold of the
 * token and calls didChange(); that picks the receiver under the lock and calls it after letting
 * go. The factories in the header set the receiver before start(), since with the initial option
 * the first change arrives while registration is still under way.
 */
#include "app/core/foundation/objects/KeyValueObserver.h"

#include <utility>

namespace orv {

KeyValueObserver::KeyValueObserver(std::weak_ptr<fnd::KeyValueObservable> object,
                                   std::string keyPath, unsigned options)
    : object_(std::move(object)), keyPath_(std::move(keyPath)), options_(options) {}

KeyValueObserver::~KeyValueObserver() {
    // Zero means start() never registered, either because it was not called or because the object
    // had already gone.
    if (registration_ == 0) {
        return;
    }
    if (auto object = object_.lock()) {
        object->removeObserver(registration_);
    }
}

void KeyValueObserver::start() {
    auto object = object_.lock();
    if (!object) {
        return;
    }
    // The callback holds the token weakly: a change delivered on another thread while the token
    // is being destroyed finds nothing to call.
    std::weak_ptr<KeyValueObserver> weak =
        std::static_pointer_cast<KeyValueObserver>(shared_from_this());
    // The token's own address marks its registration; a change carrying another context is
    // ignored.
    void* context = this;
    registration_ = object->addObserver(
        keyPath_, options_, context,
        [weak, context](const std::string&, const Change& change, void* changeContext) {
            if (changeContext != context) {
                return;
            }
            // The strong hold keeps the token alive until didChange() returns, even if its owner
            // lets go meanwhile.
            if (auto token = weak.lock()) {
                token->didChange(change);
            }
        });
}

void KeyValueObserver::didChange(const Change& change) {
    ChangeBlock block;
    std::shared_ptr<fnd::Object> target;
    Selector selector;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        block = changeBlock_;
        if (!block) {
            // Locking the target here keeps it alive through the call below; a target already gone
            // gives null, and the change is dropped.
            target = target_.lock();
            selector = selector_;
        }
    }
    // Receivers are called without the lock, so that they may change this token.
    if (block) {
        block(change);
    } else if (target && selector) {
        selector(*target, change);
    }
}

std::shared_ptr<fnd::Object> KeyValueObserver::target() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return target_.lock();
}

KeyValueObserver::ChangeBlock KeyValueObserver::changeBlock() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return changeBlock_;
}

void KeyValueObserver::setChangeBlock(ChangeBlock changeBlock) {
    std::lock_guard<std::mutex> guard(mutex_);
    // An empty block hands delivery back to the target, if one is set.
    changeBlock_ = std::move(changeBlock);
}

void KeyValueObserver::setTargetCall(const std::shared_ptr<fnd::Object>& target,
                                     Selector selector) {
    // Target and selector change under one lock, because the selector casts to the target's type:
    // a delivery must not pair a new target with the old selector.
    std::lock_guard<std::mutex> guard(mutex_);
    target_ = target;
    selector_ = std::move(selector);
}

}  // namespace orv
