#pragma once

#include <algorithm>
#include <concepts>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/core/foundation/objects/OVDelegateProtocol.h"
#include "app/core/foundation/objects/OVProtocolDescription.h"
#include "platform/foundation/Object.h"

namespace orv {

template <typename P>
concept OVMulticastProtocol = std::is_base_of_v<OVDelegateProtocol, P> && requires {
    { P::protocolDescription() } -> std::same_as<const OVProtocolDescription&>;
};

// Fans the calls of one delegate interface out to several delegates. A call names its operation
// twice, by selector text (for the respondsTo() question) and by member pointer (for the call
// itself):
//     proxy.invoke("didLoad", &Delegate::didLoad, items);
// The call reaches every current delegate that responds, in the order they were added, and gives
// the result of the last one reached (a value-initialised result when none was).
//
// Delegates are held weakly; one that goes away drops out by itself. Adding, removing, answering
// and forwarding serialise on one recursive lock, held while delegates are called, so a delegate
// may add or remove delegates from within a call.
template <OVMulticastProtocol Protocol>
class OVMulticastDelegateProxy {
public:
    using DelegatePtr = std::shared_ptr<Protocol>;

    OVMulticastDelegateProxy() = default;
    explicit OVMulticastDelegateProxy(const std::vector<DelegatePtr>& delegates) {
        addDelegates(delegates);
    }
    OVMulticastDelegateProxy(const OVMulticastDelegateProxy&) = delete;
    OVMulticastDelegateProxy& operator=(const OVMulticastDelegateProxy&) = delete;

    static const std::string& protocolName() { return Protocol::protocolDescription().name(); }

    // Adds a delegate (once; a null one is ignored). A delegate of the interface type is checked
    // by the compiler; any other object is checked at run time and, when it does not implement
    // the interface, rejected with std::invalid_argument.
    template <typename T>
    void addDelegate(const std::shared_ptr<T>& delegate) {
        if (!delegate) {
            return;
        }
        if constexpr (std::is_convertible_v<T*, Protocol*>) {
            addConforming(DelegatePtr(delegate));
        } else {
            static_assert(std::is_polymorphic_v<T>, "a delegate must be a polymorphic object");
            DelegatePtr conforming = std::dynamic_pointer_cast<Protocol>(delegate);
            if (!conforming) {
                throw std::invalid_argument("Delegate " + describe(delegate.get()) +
                                            " doesn't conform to protocol '" + protocolName() +
                                            "'");
            }
            addConforming(conforming);
        }
    }

    // Adds each in turn; a non-conforming one stops the loop with its error.
    template <typename T>
    void addDelegates(const std::vector<std::shared_ptr<T>>& delegates) {
        for (const auto& delegate : delegates) {
            addDelegate(delegate);
        }
    }

    template <typename T>
    void removeDelegate(const std::shared_ptr<T>& delegate) {
        const Protocol* target = asProtocol(delegate);
        if (!target) {
            return;
        }
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        std::erase_if(delegates_, [&](const std::weak_ptr<Protocol>& entry) {
            auto live = entry.lock();
            return !live || live.get() == target;
        });
    }

    // The live delegates, in the order added.
    std::vector<DelegatePtr> delegates() const {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        return liveDelegates();
    }

    // Whether the interface declares the operation (an instance operation of its description).
    static bool declaresSelector(std::string_view selector) {
        return Protocol::protocolDescription().declaresInstanceMethod(selector);
    }

    // No for an operation the interface does not declare, even if a delegate has it; otherwise
    // yes when at least one current delegate implements it.
    bool respondsToSelector(std::string_view selector) const {
        if (!declaresSelector(selector)) {
            return false;
        }
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        for (const auto& delegate : liveDelegates()) {
            if (delegate->respondsTo(selector)) {
                return true;
            }
        }
        return false;
    }

    // The one delegate that implements the operation, which may then be called directly; null
    // when none does, when several do (the call must then go through invoke() to reach each),
    // and for an operation the interface does not declare.
    DelegatePtr forwardingTargetForSelector(std::string_view selector) const {
        if (!declaresSelector(selector)) {
            return nullptr;
        }
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        DelegatePtr target;
        for (const auto& delegate : liveDelegates()) {
            if (!delegate->respondsTo(selector)) {
                continue;
            }
            if (target) {
                return nullptr;
            }
            target = delegate;
        }
        return target;
    }

    // Calls `method` with `args` on every current delegate that implements `selector`.
    template <typename Method, typename... Args>
    auto invoke(std::string_view selector, Method method, const Args&... args) {
        using R = std::invoke_result_t<Method, Protocol&, const Args&...>;
        if constexpr (std::is_void_v<R>) {
            forEachResponder(selector,
                             [&](Protocol& delegate) { std::invoke(method, delegate, args...); });
        } else {
            R result{};
            forEachResponder(selector, [&](Protocol& delegate) {
                result = std::invoke(method, delegate, args...);
            });
            return result;
        }
    }

private:
    template <typename T>
    static const Protocol* asProtocol(const std::shared_ptr<T>& object) {
        if (!object) {
            return nullptr;
        }
        if constexpr (std::is_convertible_v<T*, Protocol*>) {
            return object.get();
        } else {
            return dynamic_cast<const Protocol*>(object.get());
        }
    }

    template <typename T>
    static std::string describe(const T* object) {
        if (const auto* described = dynamic_cast<const fnd::Object*>(object)) {
            return described->description();
        }
        return "<object>";
    }

    void addConforming(const DelegatePtr& delegate) {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        std::erase_if(delegates_, [](const auto& entry) { return entry.expired(); });
        for (const auto& entry : delegates_) {
            if (entry.lock().get() == delegate.get()) {
                return;
            }
        }
        delegates_.push_back(delegate);
    }

    std::vector<DelegatePtr> liveDelegates() const {
        std::vector<DelegatePtr> live;
        live.reserve(delegates_.size());
        for (const auto& entry : delegates_) {
            if (auto delegate = entry.lock()) {
                live.push_back(std::move(delegate));
            }
        }
        return live;
    }

    template <typename F>
    void forEachResponder(std::string_view selector, F&& call) {
        if (!declaresSelector(selector)) {
            return;
        }
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        // A snapshot, so that delegates added or removed during the calls do not disturb them.
        for (const auto& delegate : liveDelegates()) {
            if (delegate->respondsTo(selector)) {
                call(*delegate);
            }
        }
    }

    mutable std::recursive_mutex mutex_;
    std::vector<std::weak_ptr<Protocol>> delegates_;
};

}  // namespace orv
