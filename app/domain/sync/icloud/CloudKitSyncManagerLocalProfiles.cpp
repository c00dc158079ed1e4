#include "app/domain/sync/icloud/CloudKitSyncManager.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

void CloudKitSyncManager::addLocalProfile(const ProfileRecord&, const CompletionOperation&,
                                          const OperationContext&) {}

void CloudKitSyncManager::editLocalProfile(const std::shared_ptr<UserAccount>&,
                                           const ProfileRecord&, const CompletionOperation&,
                                           const OperationContext&) {}

void CloudKitSyncManager::replaceLocalProfile(const std::shared_ptr<UserAccount>&,
                                              const ProfileRecord&, const CompletionOperation&,
                                              const OperationContext&) {}

void CloudKitSyncManager::deleteLocalProfile(const std::shared_ptr<UserAccount>&,
                                             const ProfileRecord&, const CompletionOperation&,
                                             const OperationContext&) {}

void CloudKitSyncManager::copyPropertiesFromAccount(const UserAccount&, UserAccount&) {}

std::optional<std::filesystem::path> CloudKitSyncManager::destinationForRecordPath(
    const std::filesystem::path& profileFolder, const std::string& base64Path) {
    auto decoded = fnd::dataWithBase64EncodedString(base64Path);
    if (!decoded) {
        return std::nullopt;
    }
    const std::string text = decoded->toString();
    if (text.empty() || !fnd::UnicodeString::isValidUtf8(text) ||
        text.find('\0') != std::string::npos || text.find('\\') != std::string::npos) {
        return std::nullopt;
    }
    const std::filesystem::path relative(text);
    if (relative.is_absolute() || relative.has_root_path()) {
        return std::nullopt;
    }
    for (const auto& component : relative) {
        if (component == "..") {
            return std::nullopt;
        }
    }
    // After dropping "." and doubled separators the path must still name a file strictly
    // inside the folder: not the folder itself ("." or "a/.") nor a folder ("a/").
    const std::filesystem::path normal = relative.lexically_normal();
    if (normal.empty() || normal == "." || !normal.has_filename()) {
        return std::nullopt;
    }
    const std::filesystem::path destination = (profileFolder / normal).lexically_normal();
    const std::filesystem::path back = destination.lexically_relative(profileFolder.lexically_normal());
    if (back.empty() || back.begin()->string() == "..") {
        return std::nullopt;
    }
    return destination;
}

}  // namespace orv
