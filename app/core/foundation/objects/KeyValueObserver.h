#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace orv {

// A key-value observation that lasts as long as its token: the token registers itself with the
// observed object when it is made and unregisters when it is destroyed, so its owner decides how
// long the observation lasts. The observed object and the target are held weakly; when the
// object goes first, destroying the token has nothing left to do.
//
// Each change is delivered, on the thread that made it, to the change block when the token has
// one, otherwise to the target's member function (a token given both calls only the block).
class KeyValueObserver : public fnd::Object {
public:
    // The change as the observed object announced it (old and new values as property values).
    using Change = fnd::KeyValueChange;
    using ChangeBlock = std::function<void(const Change& change)>;

    ~KeyValueObserver() override;
    KeyValueObserver(const KeyValueObserver&) = delete;
    KeyValueObserver& operator=(const KeyValueObserver&) = delete;

    // The forms without options observe with none (no old or new values, no initial call).
    // Each answers null, registering nothing, for a null object.
    template <typename O, typename T>
    static std::shared_ptr<KeyValueObserver> observeObject(const std::shared_ptr<O>& object,
                                                           const std::string& keyPath,
                                                           const std::shared_ptr<T>& target,
                                                           void (T::*selector)(const Change&)) {
        return observeObject(object, keyPath, 0u, target, selector);
    }
    template <typename O, typename T>
    static std::shared_ptr<KeyValueObserver> observeObject(const std::shared_ptr<O>& object,
                                                           const std::string& keyPath,
                                                           unsigned options,
                                                           const std::shared_ptr<T>& target,
                                                           void (T::*selector)(const Change&)) {
        auto token = make(object, keyPath, options);
        if (token) {
            token->setTarget(target, selector);
            token->start();
        }
        return token;
    }
    template <typename O>
    static std::shared_ptr<KeyValueObserver> observeObject(const std::shared_ptr<O>& object,
                                                           const std::string& keyPath,
                                                           ChangeBlock changeBlock) {
        return observeObject(object, keyPath, 0u, std::move(changeBlock));
    }
    template <typename O>
    static std::shared_ptr<KeyValueObserver> observeObject(const std::shared_ptr<O>& object,
                                                           const std::string& keyPath,
                                                           unsigned options,
                                                           ChangeBlock changeBlock) {
        auto token = make(object, keyPath, options);
        if (token) {
            token->setChangeBlock(std::move(changeBlock));
            token->start();
        }
        return token;
    }

    // Delivers one change: to the change block, or else to the target when it is still there.
    void didChange(const Change& change);

    std::shared_ptr<fnd::KeyValueObservable> observedObject() const { return object_.lock(); }
    const std::string& keyPath() const { return keyPath_; }
    unsigned options() const { return options_; }
    std::shared_ptr<fnd::Object> target() const;
    ChangeBlock changeBlock() const;
    void setChangeBlock(ChangeBlock changeBlock);
    template <typename T>
    void setTarget(const std::shared_ptr<T>& target, void (T::*selector)(const Change&)) {
        static_assert(std::is_base_of_v<fnd::Object, T>, "a target is an fnd::Object");
        Selector call;
        if (target && selector) {
            call = [selector](fnd::Object& object, const Change& change) {
                (static_cast<T&>(object).*selector)(change);
            };
        }
        setTargetCall(target, std::move(call));
    }

    std::string className() const override { return "KeyValueObserver"; }

private:
    using Selector = std::function<void(fnd::Object& target, const Change& change)>;

    KeyValueObserver(std::weak_ptr<fnd::KeyValueObservable> object, std::string keyPath,
                     unsigned options);

    template <typename O>
    static std::shared_ptr<KeyValueObserver> make(const std::shared_ptr<O>& object,
                                                  const std::string& keyPath, unsigned options) {
        static_assert(std::is_base_of_v<fnd::KeyValueObservable, O>,
                      "the observed object must be fnd::KeyValueObservable");
        if (!object) {
            return nullptr;
        }
        std::shared_ptr<fnd::KeyValueObservable> observable = object;
        return std::shared_ptr<KeyValueObserver>(
            new KeyValueObserver(observable, keyPath, options));
    }

    // Registers with the observed object; needs the token's own shared_ptr.
    void start();
    void setTargetCall(const std::shared_ptr<fnd::Object>& target, Selector selector);

    const std::weak_ptr<fnd::KeyValueObservable> object_;
    const std::string keyPath_;
    const unsigned options_;
    uint64_t registration_ = 0;

    // Guards the receivers, which may be set on one thread while another delivers a change.
    mutable std::mutex mutex_;
    ChangeBlock changeBlock_;
    std::weak_ptr<fnd::Object> target_;
    Selector selector_;
};

}  // namespace orv
