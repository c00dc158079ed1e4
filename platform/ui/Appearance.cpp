/*
 * Keeps one table of appearance values for the whole process and hands them to views. An entry is
 * named by its class, container and key together; store and find work on that triple. applyOnce
 * picks the entries that fit a view and runs their setters. Setters report to noteExplicitValue,
 * which keeps the keys a view set itself so that applyOnce can skip them, and the applying flag
 * keeps the proxies' own calls out of that record.
 */
#include "platform/ui/Appearance.h"

#include <set>
#include <vector>

#include "platform/ui/View.h"

namespace ui {
namespace {

struct AppearanceTable {
    std::vector<Appearance::Entry> entries;
    // True while proxies apply values, so the setters they call do not
    // count as the view's own.
    bool applying = false;
};

AppearanceTable& appearanceTable() {
    // Never freed, so a view torn down while the process exits still finds the table.
    static AppearanceTable* table = new AppearanceTable;
    return *table;
}

// What the appearance registry keeps on each view.
struct AppearanceRecord {
    bool applied = false;
    std::set<std::string> explicitKeys;
};

bool insideContainer(const View& view, const Appearance::Matcher& isContainer) {
    // The search starts at the next responder, so a view never counts as its own container.
    for (auto responder = view.nextResponder(); responder; responder = responder->nextResponder()) {
        if (isContainer(*responder)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void Appearance::store(Entry entry) {
    assertMainThread();
    auto& entries = appearanceTable().entries;
    // A later value for the same proxy and key replaces the earlier one.
    std::erase_if(entries, [&](const Entry& e) {
        return e.cls == entry.cls && e.container == entry.container && e.key == entry.key;
    });
    entries.push_back(std::move(entry));
}

const Appearance::Entry* Appearance::find(std::type_index cls, std::type_index container,
                                          const std::string& key) {
    for (const auto& entry : appearanceTable().entries) {
        if (entry.cls == cls && entry.container == container && entry.key == key) {
            return &entry;
        }
    }
    return nullptr;
}

void Appearance::applyOnce(View& view) {
    auto& state = view.attached<AppearanceRecord>();
    if (state.applied) {
        return;
    }
    // Marked even when the table is empty: values stored later do not reach this view. A setter
    // that leads back here returns at once.
    state.applied = true;
    auto& table = appearanceTable();
    if (table.entries.empty()) {
        return;
    }
    // Class-wide values first, then those for containers.
    std::vector<const Entry*> matching;
    for (bool withContainer : {false, true}) {
        for (const auto& entry : table.entries) {
            if (static_cast<bool>(entry.isContainer) != withContainer || !entry.isInstance(view) ||
                state.explicitKeys.count(entry.key) != 0) {
                continue;
            }
            if (withContainer && !insideContainer(view, entry.isContainer)) {
                continue;
            }
            matching.push_back(&entry);
        }
    }
    table.applying = true;
    // The destructor clears the flag even when a setter throws; left on, it would stop explicit
    // values from being recorded.
    struct Done {
        ~Done() { appearanceTable().applying = false; }
    } done;
    // Copies: a setter might set another proxy value.
    std::vector<std::function<void(Object&)>> steps;
    // The matching pointers lead into the table's vector, which store may shrink or reallocate, so
    // they are not used once the setters start.
    for (const Entry* entry : matching) {
        steps.push_back(entry->apply);
    }
    for (const auto& step : steps) {
        step(view);
    }
}

void Appearance::noteExplicitValue(Object& view, const char* key) {
    if (appearanceTable().applying) {
        return;
    }
    view.attached<AppearanceRecord>().explicitKeys.insert(key);
}

bool Appearance::isExplicitValue(const Object& view, const std::string& key) {
    const auto* record = view.attachedIfPresent<AppearanceRecord>();
    return record != nullptr && record->explicitKeys.count(key) != 0;
}

void Appearance::reset() {
    assertMainThread();
    // Only the table is emptied. Views keep their applied mark and explicit keys.
    appearanceTable().entries.clear();
}

}  // namespace ui
