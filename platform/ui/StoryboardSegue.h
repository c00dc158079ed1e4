#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Object.h"

namespace ui {

class ViewController;

// A transition from one controller to another named in a storyboard: the
// source prepares for it (prepareForSegue), then perform() shows the
// destination.
class StoryboardSegue : public Object {
public:
    // How perform() shows the destination.
    enum class Kind { Show, Present, Custom };

    StoryboardSegue(std::string identifier, const std::shared_ptr<ViewController>& source,
                    std::shared_ptr<ViewController> destination, Kind kind = Kind::Show);

    const std::string& identifier() const { return identifier_; }
    std::shared_ptr<ViewController> sourceViewController() const { return source_.lock(); }
    const std::shared_ptr<ViewController>& destinationViewController() const {
        return destination_;
    }
    Kind kind() const { return kind_; }

    // Show: pushed onto the source's navigation controller (presented
    // without one); Present: presented; Custom: nothing (subclasses override).
    virtual void perform();

private:
    std::string identifier_;
    std::weak_ptr<ViewController> source_;
    std::shared_ptr<ViewController> destination_;
    Kind kind_;
};

// The segues by identifier, standing in for those a storyboard declares:
// each is a factory that makes the segue (and its destination) for a source.
// Registered by each library's start-up function.
class Segues {
public:
    using Factory = std::function<std::shared_ptr<StoryboardSegue>(
        const std::shared_ptr<ViewController>& source)>;

    static void add(std::string identifier, Factory factory);
    static void remove(const std::string& identifier);
    static bool contains(const std::string& identifier);
    // A new segue for `source`, or null when none is registered.
    static std::shared_ptr<StoryboardSegue> make(const std::string& identifier,
                                                 const std::shared_ptr<ViewController>& source);
};

}  // namespace ui
