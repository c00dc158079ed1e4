/*
 * Performs segues and keeps the process-wide table of factories that make them. A factory is
 * registered under an identifier, make() runs it to get a segue for a source, and perform() shows
 * the destination as the kind says. One mutex guards each access to the table.
 */
#include "platform/ui/StoryboardSegue.h"

#include <map>
#include <mutex>

#include "platform/ui/ViewController.h"

namespace ui {
namespace {

struct SegueTable {
    std::mutex mutex;
    std::map<std::string, Segues::Factory, std::less<>> factories;
};

// Allocated once and never deleted, so the table can still be used while other static objects are
// destroyed at exit.
SegueTable& segueTable() {
    static auto* table = new SegueTable;
    return *table;
}

}  // namespace

StoryboardSegue::StoryboardSegue(std::string identifier,
                                 const std::shared_ptr<ViewController>& source,
                                 std::shared_ptr<ViewController> destination, Kind kind)
    : identifier_(std::move(identifier)),
      source_(source),
      destination_(std::move(destination)),
      kind_(kind) {}

void StoryboardSegue::perform() {
    // The segue holds its source weakly, so the source may be gone by now; then nothing is shown.
    auto source = sourceViewController();
    if (!source || !destination_) {
        return;
    }
    switch (kind_) {
        case Kind::Show:
            source->showViewController(destination_, source);
            break;
        case Kind::Present:
            source->presentViewController(destination_, true, nullptr);
            break;
        case Kind::Custom:
            break;
    }
}

void Segues::add(std::string identifier, Factory factory) {
    auto& table = segueTable();
    std::lock_guard lock(table.mutex);
    // Adding an identifier again replaces its factory.
    table.factories[std::move(identifier)] = std::move(factory);
}

void Segues::remove(const std::string& identifier) {
    auto& table = segueTable();
    std::lock_guard lock(table.mutex);
    table.factories.erase(identifier);
}

bool Segues::contains(const std::string& identifier) {
    auto& table = segueTable();
    std::lock_guard lock(table.mutex);
    return table.factories.count(identifier) != 0;
}

std::shared_ptr<StoryboardSegue> Segues::make(const std::string& identifier,
                                              const std::shared_ptr<ViewController>& source) {
    Factory factory;
    {
        auto& table = segueTable();
        std::lock_guard lock(table.mutex);
        auto found = table.factories.find(identifier);
        if (found == table.factories.end()) {
            return nullptr;
        }
        // Copied so that the factory runs after the lock is released; a factory that itself calls
        // Segues would otherwise lock the same mutex twice.
        factory = found->second;
    }
    return factory ? factory(source) : nullptr;
}

}  // namespace ui
