/*
 * Keeps each placed widget as a JSON file named after its instance id. Saving validates the id and
 * the content before it touches the disk, then replaces the file in one step. Reading goes the
 * other way: a listing takes the ids from the file names and loads each through the single lookup,
 * so both apply the same checks. The store holds nothing but its folder path, and each call works
 * on the files as they are at that moment.
 */
#include "platform/widgetkit/WidgetConfigurationStore.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"

namespace wk {

namespace configuration_store_detail {

constexpr const char* kConfigurationExtension = ".json";
constexpr size_t kMaxIdentifierLength = 128;

struct FamilyName {
    WidgetFamily family;
    const char* name;
};
// Used in both directions, by familyNamed when reading and nameOfFamily when writing. A family
// added to the enum needs a row here, or it would be saved under the fallback name.
constexpr FamilyName kFamilyNames[] = {{WidgetFamily::systemSmall, "systemSmall"},
                                       {WidgetFamily::systemMedium, "systemMedium"},
                                       {WidgetFamily::systemLarge, "systemLarge"}};

fnd::Error storeError(int64_t code, const std::string& description) {
    return fnd::Error(WidgetConfigurationStore::kErrorDomain, code,
                      {{"NSLocalizedDescription", fnd::Value(description)}});
}

std::optional<WidgetConfiguration> parseConfiguration(const std::string& text) {
    // With exceptions off, broken JSON gives a discarded value, which is not an object and so
    // fails the next check.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    auto identifier = json.find("identifier");
    auto kind = json.find("kind");
    auto family = json.find("family");
    auto intent = json.find("intent");
    if (identifier == json.end() || !identifier->is_string() || kind == json.end() ||
        !kind->is_string() || family == json.end() || !family->is_string() ||
        intent == json.end() || !intent->is_object()) {
        return std::nullopt;
    }
    auto familyValue = WidgetConfigurationStore::familyNamed(family->get<std::string>());
    if (!familyValue) {
        return std::nullopt;
    }
    // The intent is written out afresh, with keys sorted and spacing dropped, so its text may
    // differ from what was saved: {"b":1, "a":2} comes back as {"a":2,"b":1}.
    return WidgetConfiguration{identifier->get<std::string>(), kind->get<std::string>(),
                               *familyValue, intent->dump()};
}

}  // namespace configuration_store_detail

using namespace configuration_store_detail;

// The folder is settled here: a store made before the data folder changes goes on using the old
// one.
WidgetConfigurationStore::WidgetConfigurationStore()
    : WidgetConfigurationStore(fnd::Sandbox::library() / "WidgetKit" / "Configurations") {}

WidgetConfigurationStore::WidgetConfigurationStore(std::filesystem::path folder)
    : folder_(std::move(folder)) {}

bool WidgetConfigurationStore::isPlainIdentifier(const std::string& identifier) {
    // Refusing a leading dot rules out "." and ".." as well as hidden names. The character check
    // below leaves out the slash, so an accepted id cannot lead out of the folder.
    if (identifier.empty() || identifier.size() > kMaxIdentifierLength || identifier[0] == '.') {
        return false;
    }
    // Spelled out as ASCII ranges, so the result does not depend on the locale as std::isalnum
    // would.
    return std::all_of(identifier.begin(), identifier.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

std::optional<WidgetFamily> WidgetConfigurationStore::familyNamed(const std::string& name) {
    for (const FamilyName& entry : kFamilyNames) {
        if (name == entry.name) {
            return entry.family;
        }
    }
    return std::nullopt;
}

const char* WidgetConfigurationStore::nameOfFamily(WidgetFamily family) {
    for (const FamilyName& entry : kFamilyNames) {
        if (entry.family == family) {
            return entry.name;
        }
    }
    // A value outside the table gets this name too, so callers never receive a null pointer.
    return "systemSmall";
}

fnd::Status WidgetConfigurationStore::save(const WidgetConfiguration& configuration) const {
    if (!isPlainIdentifier(configuration.identifier)) {
        return storeError(kErrorBadIdentifier,
                          "A widget's instance id is a plain name: " + configuration.identifier);
    }
    const nlohmann::json intent = nlohmann::json::parse(configuration.intentParameters, nullptr,
                                                        false);
    // A missing value, a list or broken JSON all fail the object test, so parseConfiguration will
    // not later reject the file over its intent.
    if (configuration.kind.empty() || !intent.is_object()) {
        return storeError(kErrorBadConfiguration,
                          "A widget needs a kind and its intent's parameters as a JSON object");
    }
    const nlohmann::json file = {{"identifier", configuration.identifier},
                                 {"kind", configuration.kind},
                                 {"family", nameOfFamily(configuration.family)},
                                 {"intent", intent}};
    auto& files = fnd::FileManager::defaultManager();
    // Creates the missing parent folders too; a failure is handed on as it came, before anything
    // is written.
    if (auto made = files.createDirectory(folder_, true); !made) {
        return made;
    }
    return files.writeAtomically(folder_ / (configuration.identifier + kConfigurationExtension),
                                 fnd::Data::fromString(file.dump()));
}

fnd::Status WidgetConfigurationStore::remove(const std::string& identifier) const {
    if (!isPlainIdentifier(identifier)) {
        return storeError(kErrorBadIdentifier, "A widget's instance id is a plain name: " +
                                                   identifier);
    }
    std::error_code ec;
    // A missing file is no error for this overload: it returns false and leaves ec clear, so
    // removing twice succeeds.
    std::filesystem::remove(folder_ / (identifier + kConfigurationExtension), ec);
    if (ec) {
        return storeError(kErrorBadIdentifier, "The widget could not be removed: " + ec.message());
    }
    return {};
}

std::optional<WidgetConfiguration> WidgetConfigurationStore::configuration(
    const std::string& identifier) const {
    if (!isPlainIdentifier(identifier)) {
        return std::nullopt;
    }
    auto contents = fnd::FileManager::defaultManager().contentsOfFile(
        folder_ / (identifier + kConfigurationExtension));
    if (!contents) {
        return std::nullopt;
    }
    auto parsed = parseConfiguration(contents->toString());
    // A file renamed by hand names another instance than it holds: not a placement.
    if (!parsed || parsed->identifier != identifier) {
        return std::nullopt;
    }
    return parsed;
}

std::vector<WidgetConfiguration> WidgetConfigurationStore::configurations() const {
    std::vector<WidgetConfiguration> placed;
    auto names = fnd::FileManager::defaultManager().contentsOfDirectory(folder_);
    // A folder that was never made reads as no placements, the normal state before the first save.
    if (!names) {
        return placed;
    }
    const std::string extension = kConfigurationExtension;
    for (const std::string& name : *names) {
        // The length test comes first, so the subtraction cannot wrap around for short names. It
        // also skips a file called just ".json", which would leave an empty id.
        if (name.size() <= extension.size() ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
            continue;
        }
        // "w1.json" is looked up as "w1". A file removed since the listing gives nothing here and
        // is skipped.
        if (auto found = configuration(name.substr(0, name.size() - extension.size()))) {
            placed.push_back(std::move(*found));
        }
    }
    return placed;
}

}  // namespace wk
