/*
 * Lets the shell import an opened backup: the URL becomes a path, Backuper imports it, and the
 * resulting path comes back as text, or nothing when the URL does not parse or the import yields
 * none.
 */
#include "app/shell/program/BackupShellHooks.h"

#include <memory>
#include <optional>
#include <string>

#include "app/domain/backup/Backuper.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "platform/foundation/URLComponents.h"

namespace orv {
namespace {

class BackupStoreImport : public BackupImportHook {
public:
    std::optional<std::string> importBackupFromURL(const std::string& url) override {
        std::string path = url;
        // A plain path skips the parsing, so "/tmp/a%20b" goes on with its percent sign as it
        // stands.
        if (url.rfind("file:", 0) == 0) {
            const auto components = fnd::URLComponents::componentsWithString(url);
            if (!components) {
                return std::nullopt;
            }
            path = components->path();
        }
        const auto imported = Backuper::importBackupFromURL(path);
        return imported ? std::optional<std::string>(imported->string()) : std::nullopt;
    }
};

}  // namespace

void registerBackupShellHooks() {
    ShellHooks::shared().backupImport = std::make_shared<BackupStoreImport>();
}

}  // namespace orv
