/*
 * Reads a JSON configuration file, checks it, and moves its contents into three places: the
 * authority certificate into the application support folder, the account into the data folder's
 * key-value store, and the remaining texts into the settings. Entries are first collected in
 * memory, so a bad key, value or address ends the work before anything is written. The settings
 * come last because the authority's entry must first be changed to name the copy. Each failure
 * returns at once with a message.
 */
#include "app/shell/app/launch/CloudServicesConfig.h"

#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/core/foundation/prefs/OVUserDefaultsProtocol.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"

namespace orv {

namespace {

// An information-list key: letters, digits and underscores ("CLOUD_SERVICES_URL",
// "ConsentLogBaseURL"), starting with a letter.
bool isSettingKey(const std::string& key) {
    constexpr const char* kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The first character must be a letter, so "1URL" is refused; the character set then refuses
    // "x y" for its space. Keys of more than 64 characters are refused too.
    return !key.empty() && key.size() <= 64 &&
           std::string_view(kLetters).find(key[0]) != std::string_view::npos &&
           key.find_first_not_of(std::string(kLetters) + "0123456789_") == std::string::npos;
}

}  // namespace

std::string CloudServicesConfig::apply(const std::filesystem::path& file,
                                       OVUserDefaultsProtocol& settings) {
    auto& files = fnd::FileManager::defaultManager();
    const auto bytes = files.contentsOfFile(file);
    if (!bytes.ok()) {
        return "cannot read " + file.string();
    }
    const auto json = OVJSONSerialization::JSONObjectWithData(*bytes);
    if (!json.ok() || !json->isDictionary()) {
        return file.string() + " is not a JSON object";
    }
    std::map<std::string, std::string> values;
    std::optional<std::pair<std::string, std::string>> account;
    for (const auto& [key, value] : *json->dictionary()) {
        if (key == kAccountKey) {
            const std::string* identifier = value[kAccountIdentifierKey].string();
            const std::string* token = value[kWebAuthTokenKey].string();
            // Both texts must be present and non-empty; a null pointer here means that the member
            // is absent or is no text.
            if (identifier == nullptr || identifier->empty() || token == nullptr ||
                token->empty()) {
                return file.string() + ": \"" + key + "\" needs \"" + kAccountIdentifierKey +
                       "\" and \"" + kWebAuthTokenKey + "\" texts";
            }
            account.emplace(*identifier, *token);
            // The account stays out of `values`, so its token never reaches the settings.
            continue;
        }
        if (!isSettingKey(key) || !value.isString()) {
            return file.string() + ": \"" + key + "\" is not a setting key with a text";
        }
        values[key] = *value.string();
    }
    if (values.find("CLOUD_SERVICES_URL") == values.end() ||
        values["CLOUD_SERVICES_URL"].rfind("https://", 0) != 0) {
        return file.string() + ": \"CLOUD_SERVICES_URL\" must be an https:// address";
    }
    // An empty path means no authority: nothing is copied and the empty text is stored as it is.
    if (const auto ca = values.find(kCAFileKey); ca != values.end() && !ca->second.empty()) {
        std::filesystem::path source = ca->second;
        if (source.is_relative()) {
            // A relative path counts from the configuration file's folder, not the working
            // directory: "ca.pem" named in /srv/client.json means /srv/ca.pem.
            source = file.parent_path() / source;
        }
        const auto authority = files.contentsOfFile(source);
        const std::string text = authority.ok() ? std::string(reinterpret_cast<const char*>(
                                                                  authority->bytes()),
                                                              authority->length())
                                                : std::string();
        // An unreadable file became an empty text above, so this one test covers both cases, and
        // `*authority` is only used below when the read succeeded.
        if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
            return "the authority file " + source.string() + " is missing or holds no certificate";
        }
        const auto copy = fnd::Sandbox::applicationSupport() / kCAFileName;
        // The error can be ignored: without the folder the write below fails and reports it.
        std::error_code ignored;
        std::filesystem::create_directories(copy.parent_path(), ignored);
        if (!files.writeAtomically(copy, *authority).ok()) {
            return "cannot write " + copy.string();
        }
        ca->second = copy.string();
    }
    // Done before the settings are touched, so a failure here leaves them as they were.
    if (account) {
        const auto stored = fnd::UbiquitousKeyValueStore::setAccountOfDataFolder(
            fnd::Sandbox::root(), account->first, account->second);
        if (!stored.ok()) {
            return "cannot store the iCloud account: " + stored.error().localizedDescription();
        }
    }
    for (const auto& [key, value] : values) {
        settings.setObject(fnd::Value(value), key);
    }
    settings.synchronize();
    // The settings file is written off this thread: the configuration is on the disk before
    // the program goes on, so a start cut short still finds it next time.
    if (auto* shared = dynamic_cast<OVUserDefaults*>(&settings)) {
        if (auto file = std::dynamic_pointer_cast<OVUserDefaultsFile>(shared->storage())) {
            file->waitForPendingWork();
        }
    }
    return {};
}

}  // namespace orv
