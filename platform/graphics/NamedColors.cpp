#include "platform/graphics/NamedColors.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

namespace cg {
namespace {

constexpr const char* kCatalogueName = "NamedColors";
constexpr const char* kCatalogueFolder = "Assets";

// Parsed catalogues by file path; a file that cannot be read is kept as an
// empty catalogue, so it is not read again.
std::shared_ptr<const fnd::Value> catalogueAt(const std::filesystem::path& path) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<const fnd::Value>> catalogues;
    std::lock_guard lock(mutex);
    auto& entry = catalogues[path];
    if (!entry) {
        auto read = fnd::PropertyList::readFile(path);
        entry = std::make_shared<const fnd::Value>(read ? std::move(*read) : fnd::Value());
    }
    return entry;
}

// The catalogue's file in a bundle. A found file is remembered by the bundle's folder, as its
// parsed catalogue is remembered by its path: colours are asked for on every cell and theme
// change, and the look-up would otherwise test the disk each time. A bundle without one is
// looked at again on the next call.
std::optional<std::filesystem::path> cataloguePathOf(const fnd::Bundle& bundle) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::filesystem::path> found;
    {
        std::lock_guard lock(mutex);
        if (auto known = found.find(bundle.bundlePath()); known != found.end()) {
            return known->second;
        }
    }
    auto path = bundle.pathForResource(kCatalogueName, "plist", kCatalogueFolder);
    if (path) {
        std::lock_guard lock(mutex);
        found.emplace(bundle.bundlePath(), *path);
    }
    return path;
}

// A plain number: property lists keep true and false apart from numbers.
bool isComponent(const fnd::Value* value) {
    return value != nullptr && value->isNumber() && !value->isBool();
}

}  // namespace

std::optional<Color> NamedColors::colorNamed(std::string_view name) {
    return colorNamed(name, fnd::Bundle::mainBundle());
}

std::optional<Color> NamedColors::colorNamed(std::string_view name, const fnd::Bundle& bundle) {
    const auto path = cataloguePathOf(bundle);
    if (!path) {
        return std::nullopt;
    }
    return colorNamed(name, *path);
}

std::optional<Color> NamedColors::colorNamed(std::string_view name,
                                             const std::filesystem::path& catalogue) {
    const auto colors = catalogueAt(catalogue);
    const fnd::Value* entry = colors->find(name);
    if (entry == nullptr || !entry->isDictionary()) {
        return std::nullopt;
    }
    double components[3];
    const char* keys[3] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i) {
        const fnd::Value* component = entry->find(keys[i]);
        if (!isComponent(component)) {
            return std::nullopt;
        }
        components[i] = component->doubleValue() / 255.0;
    }
    const fnd::Value* alpha = entry->find("alpha");
    return Color(components[0], components[1], components[2],
                 isComponent(alpha) ? alpha->doubleValue() : 1.0);
}

}  // namespace cg
