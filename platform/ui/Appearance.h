#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>

#include "platform/ui/Object.h"

namespace ui {

class View;

// Class-wide defaults for views, standing in for the platform's appearance
// proxies. A value set on the proxy of a class (optionally only for views
// inside a container of another class, found along the responder chain)
// applies to every view of that class or a subclass once, when the view
// first joins a window, except where the view already set that value itself.
// Values for views inside a container apply after the class-wide ones.
class Appearance {
public:
    template <typename T>
    class Proxy;

    // The proxy for every T.
    template <typename T>
    static Proxy<T> forClass() {
        return Proxy<T>(nullptr, typeid(void));
    }
    // The proxy for T inside a Container (a view or another responder).
    template <typename T, typename Container>
    static Proxy<T> whenContainedInInstancesOfClass() {
        return Proxy<T>(
            [](const Object& candidate) {
                return dynamic_cast<const Container*>(&candidate) != nullptr;
            },
            typeid(Container));
    }

    // Applies the matching values to `view` unless done before (the window
    // calls this as the view joins it).
    static void applyOnce(View& view);
    // Records that `view` set `key` itself, so that no proxy overrides it.
    // Setters of values that proxies set call this.
    static void noteExplicitValue(Object& view, const char* key);
    // Whether `view` set `key` itself.
    static bool isExplicitValue(const Object& view, const std::string& key);
    // Forgets every value set on any proxy.
    static void reset();

    using Matcher = std::function<bool(const Object&)>;
    struct Entry {
        std::type_index cls = typeid(void);
        std::type_index container = typeid(void);
        Matcher isInstance;
        Matcher isContainer;  // null: no container condition
        std::string key;
        std::any value;
        std::function<void(Object&)> apply;
    };

private:
    static void store(Entry entry);
    static const Entry* find(std::type_index cls, std::type_index container,
                             const std::string& key);
};

template <typename T>
class Appearance::Proxy {
public:
    Proxy(Matcher isContainer, std::type_index container)
        : isContainer_(std::move(isContainer)), container_(container) {}

    // Sets `key` to `value`, applied to a view by calling `setter(view, value)`
    // (a member function of T or any callable).
    template <typename V, typename Setter>
    void set(const std::string& key, V value, Setter setter) {
        Entry entry;
        entry.cls = typeid(T);
        entry.container = container_;
        entry.isInstance = [](const Object& o) { return dynamic_cast<const T*>(&o) != nullptr; };
        entry.isContainer = isContainer_;
        entry.key = key;
        entry.value = value;
        entry.apply = [value, setter](Object& o) {
            std::invoke(setter, static_cast<T&>(o), value);
        };
        Appearance::store(std::move(entry));
    }

    // The value set under `key` on this proxy, when one of type V was set.
    template <typename V>
    std::optional<V> get(const std::string& key) const {
        const Entry* entry = Appearance::find(typeid(T), container_, key);
        if (entry == nullptr) {
            return std::nullopt;
        }
        if (const V* value = std::any_cast<V>(&entry->value)) {
            return *value;
        }
        return std::nullopt;
    }

private:
    Matcher isContainer_;
    std::type_index container_;
};

}  // namespace ui
