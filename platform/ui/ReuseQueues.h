#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Object.h"

namespace ui {

namespace reuse_detail {

// Whether `className` names a registered class that is `base` or one of
// its subclasses.
bool namesClassOf(const std::string& className, std::type_index base);
// A new object of the class registered as `className` (null when none).
std::shared_ptr<fnd::Object> makeObjectNamed(const std::string& className);
// Throws the InternalInconsistencyError of a dequeue that found neither a
// waiting view nor a registration: "<what> with identifier <identifier> -
// must register <needs>".
[[noreturn]] void throwUnregistered(const std::string& what, const std::string& identifier,
                                    const std::string& needs);

}  // namespace reuse_detail

// The reusable views of a table or collection view, by reuse identifier:
// how to make one for each registered identifier (a class, a class by its
// registered name, a layout or any factory), and the views waiting to be
// used again. T answers reuseIdentifier() and prepareForReuse().
template <typename T>
class ReuseQueues {
public:
    using Factory = std::function<std::shared_ptr<T>(const std::string& identifier)>;
    // Gives a view made for an identifier that identifier (views keep it
    // where only the view that lists them may write).
    using Stamp = std::function<void(T& view, const std::string& identifier)>;
    // How dequeueRegistered says what it could not make ("unable to dequeue
    // a cell") and what registration was missing ("a class or a layout for
    // the identifier").
    struct Wording {
        std::string what;
        std::string needs;
    };

    ReuseQueues(Stamp stamp, Wording wording)
        : stamp_(std::move(stamp)), wording_(std::move(wording)) {}

    // Registers how to make views for `identifier` (a null factory forgets
    // the registration); waiting views of the identifier stay.
    void registerFactory(const std::string& identifier, Factory factory) {
        if (factory) {
            factories_[identifier] = std::move(factory);
        } else {
            factories_.erase(identifier);
        }
    }
    // Views of class C, made with ui::create.
    template <typename C>
    void registerClass(const std::string& identifier) {
        registerFactory(identifier, [stamp = stamp_](const std::string& id) {
            std::shared_ptr<T> view = create<C>();
            stamp(*view, id);
            return view;
        });
    }
    // Views of the class registered as `className`; false, registering
    // nothing, when no class of that name makes a T.
    bool registerClassNamed(const std::string& className, const std::string& identifier) {
        if (!reuse_detail::namesClassOf(className, typeid(T))) {
            return false;
        }
        registerFactory(identifier, [className, stamp = stamp_](const std::string& id) {
            auto view = std::dynamic_pointer_cast<T>(reuse_detail::makeObjectNamed(className));
            if (view) {
                stamp(*view, id);
            }
            return view;
        });
        return true;
    }
    // The first top-level T of the layout `layoutName`, made anew each time.
    void registerLayout(const std::string& layoutName, const std::string& identifier) {
        registerFactory(identifier, [layoutName, stamp = stamp_](const std::string& id) {
            auto view = Layouts::firstOfClass<T>(layoutName);
            if (view) {
                stamp(*view, id);
            }
            return view;
        });
    }
    bool isRegistered(const std::string& identifier) const {
        return factories_.count(identifier) != 0;
    }

    // A waiting view (prepared for reuse) or, when none waits, a new one
    // from the registration; null when neither exists.
    std::shared_ptr<T> dequeue(const std::string& identifier) {
        auto& waiting = waiting_[identifier];
        if (!waiting.empty()) {
            auto view = std::move(waiting.back());
            waiting.pop_back();
            view->prepareForReuse();
            return view;
        }
        auto factory = factories_.find(identifier);
        if (factory == factories_.end()) {
            return nullptr;
        }
        return factory->second(identifier);
    }
    // The same, but neither a waiting view nor a made one is an
    // InternalInconsistencyError in the queues' wording.
    std::shared_ptr<T> dequeueRegistered(const std::string& identifier) {
        auto view = dequeue(identifier);
        if (!view) {
            reuse_detail::throwUnregistered(wording_.what, identifier, wording_.needs);
        }
        return view;
    }

    // Keeps `view` for reuse under its identifier (a view without one is
    // dropped).
    void enqueue(std::shared_ptr<T> view) {
        if (!view || view->reuseIdentifier().empty()) {
            return;
        }
        waiting_[view->reuseIdentifier()].push_back(std::move(view));
    }

    size_t waitingCount(const std::string& identifier) const {
        auto found = waiting_.find(identifier);
        return found == waiting_.end() ? 0 : found->second.size();
    }

private:
    Stamp stamp_;
    Wording wording_;
    std::map<std::string, Factory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<T>>> waiting_;
};

}  // namespace ui
