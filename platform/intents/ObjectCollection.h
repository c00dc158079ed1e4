#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace in {

// One group of the options the system lists for a parameter.
template <class T>
struct ObjectSection {
    std::optional<std::string> title;
    std::vector<std::shared_ptr<T>> items;
};

// The options offered for a parameter, in sections (each with an optional title).
template <class T>
class ObjectCollection {
public:
    explicit ObjectCollection(std::vector<ObjectSection<T>> sections)
        : sections_(std::move(sections)) {}
    // One section without a title.
    explicit ObjectCollection(std::vector<std::shared_ptr<T>> items)
        : sections_{ObjectSection<T>{std::nullopt, std::move(items)}} {}

    const std::vector<ObjectSection<T>>& sections() const { return sections_; }
    // The items of every section, in order.
    std::vector<std::shared_ptr<T>> allItems() const {
        std::vector<std::shared_ptr<T>> items;
        for (const auto& section : sections_) {
            items.insert(items.end(), section.items.begin(), section.items.end());
        }
        return items;
    }

private:
    std::vector<ObjectSection<T>> sections_;
};

}  // namespace in
