/*
 * Keeps one process-wide map from layout names to builders, guarded by a mutex, and makes layouts
 * from it. Building looks up the name under the lock, then runs the builder and wakes its objects
 * without it.
 */
#include "platform/ui/Layouts.h"

#include <map>
#include <mutex>

namespace ui {
namespace {

struct LayoutTable {
    std::mutex mutex;
    std::map<std::string, Layouts::Builder, std::less<>> builders;
};

// Made on first use and never deleted, so the table stays usable while other static objects are
// destroyed at exit.
LayoutTable& layoutTable() {
    static LayoutTable* table = new LayoutTable;
    return *table;
}

}  // namespace

void Layouts::add(std::string name, Builder builder) {
    auto& table = layoutTable();
    std::lock_guard lock(table.mutex);
    table.builders[std::move(name)] = std::move(builder);
}

void Layouts::remove(const std::string& name) {
    auto& table = layoutTable();
    std::lock_guard lock(table.mutex);
    table.builders.erase(name);
}

bool Layouts::contains(const std::string& name) {
    auto& table = layoutTable();
    std::lock_guard lock(table.mutex);
    return table.builders.count(name) != 0;
}

std::optional<Layouts::TopLevelObjects> Layouts::instantiate(const std::string& name,
                                                             std::shared_ptr<fnd::Object> owner) {
    Builder builder;
    {
        // std::mutex is not recursive, so the lock must end with this block, before the builder
        // runs.
        auto& table = layoutTable();
        std::lock_guard lock(table.mutex);
        auto found = table.builders.find(name);
        if (found == table.builders.end()) {
            return std::nullopt;
        }
        // A copy, so that a builder may itself instantiate other layouts.
        builder = found->second;
    }
    LayoutContext context(std::move(owner));
    TopLevelObjects topLevel = builder(context);
    // Waking waits for the builder to return, so awakeFromNib finds outlets and subviews already
    // connected.
    for (const auto& object : context.made()) {
        object->awakeFromNib();
    }
    return topLevel;
}

}  // namespace ui
