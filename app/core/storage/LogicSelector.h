#pragma once

#include <memory>
#include <type_traits>

#include "platform/foundation/Object.h"

namespace orv {

// An operation without arguments that a logic observer registered to be called with: a member
// function of the target's class, such as &AccountsScreen::reloadData. Two selectors are equal
// when they name the same member function of the same class. A target "implements" the
// selector when it is an instance of that class (or a subclass).
class LogicSelector {
public:
    template <typename T>
    LogicSelector(void (T::*method)())  // NOLINT: converting on purpose, like a selector literal
        : holder_(std::make_shared<Typed<T>>(method)) {
        static_assert(std::is_base_of_v<fnd::Object, T>, "a logic observer is an fnd::Object");
    }

    bool isImplementedBy(const fnd::Object& target) const {
        return holder_->isImplementedBy(target);
    }
    // Calls the operation; the target must implement it.
    void invoke(fnd::Object& target) const { holder_->invoke(target); }

    friend bool operator==(const LogicSelector& first, const LogicSelector& second) {
        return first.holder_->equals(*second.holder_);
    }

private:
    struct Holder {
        virtual ~Holder() = default;
        virtual bool isImplementedBy(const fnd::Object& target) const = 0;
        virtual void invoke(fnd::Object& target) const = 0;
        virtual bool equals(const Holder& other) const = 0;
    };

    template <typename T>
    struct Typed final : Holder {
        explicit Typed(void (T::*m)()) : method(m) {}
        bool isImplementedBy(const fnd::Object& target) const override {
            return method && dynamic_cast<const T*>(&target) != nullptr;
        }
        void invoke(fnd::Object& target) const override {
            if (auto* typed = dynamic_cast<T*>(&target); typed && method) {
                (typed->*method)();
            }
        }
        bool equals(const Holder& other) const override {
            const auto* typed = dynamic_cast<const Typed<T>*>(&other);
            return typed && typed->method == method;
        }
        void (T::*method)();
    };

    std::shared_ptr<const Holder> holder_;
};

}  // namespace orv
