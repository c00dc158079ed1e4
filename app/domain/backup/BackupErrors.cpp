/*
 * Builds the errors the backups report, each from a domain, a code and a dictionary with a
 * readable text. Errors of failed system calls are translated into the file domain and carry the
 * original errno in a second error beneath.
 */
#include "app/domain/backup/BackupErrors.h"

#include <cerrno>
#include <cstring>

#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/FileManager.h"

namespace orv {

// The text is a fixed constant and does not follow the interface language, unlike that of
// profileBackuperError.
fnd::Error backupInvalidFileFormatError() {
    fnd::Value::Dictionary userInfo;
    userInfo[fnd::kLocalizedDescriptionKey] = fnd::Value(kInvalidFileFormatDescription);
    return fnd::Error(kBackupFileErrorDomain, kBackupFileErrorInvalidFileFormat,
                      std::move(userInfo));
}

fnd::Error profileBackuperError(int64_t code, const std::string& localizedKey) {
    fnd::Value::Dictionary userInfo;
    userInfo[fnd::kLocalizedDescriptionKey] =
        fnd::Value(InterfaceLanguage::localizedBundle().localizedString(localizedKey));
    return fnd::Error(kProfileBackuperErrorDomain, code, std::move(userInfo));
}

fnd::Error backupSystemError(int code, const std::filesystem::path& path) {
    // Stays in force for an errno without a case below, such as EIO.
    int64_t fileCode = fnd::kFileWriteUnknownError;
    switch (code) {
        case ENOENT:
            fileCode = fnd::kFileReadNoSuchFileError;
            break;
        case EACCES:
        case EPERM:
            fileCode = fnd::kFileWriteNoPermissionError;
            break;
        case EEXIST:
            fileCode = fnd::kFileWriteFileExistsError;
            break;
        case ENOSPC:
            fileCode = fnd::kFileWriteOutOfSpaceError;
            break;
        case EROFS:
            fileCode = fnd::kFileWriteVolumeReadOnlyError;
            break;
        default:
            break;
    }
    fnd::Value::Dictionary userInfo;
    userInfo["NSFilePath"] = fnd::Value(path.string());
    // Only the file name goes into the text, the full path being kept under NSFilePath. ENOSPC on
    // /data/a.back gives "a.back" in quotes, a colon and the system's message for that code.
    userInfo[fnd::kLocalizedDescriptionKey] =
        fnd::Value("\"" + path.filename().string() + "\": " + std::strerror(code));
    fnd::Value::Dictionary posixInfo;
    posixInfo[fnd::kLocalizedDescriptionKey] = fnd::Value(std::string(std::strerror(code)));
    // The inner error keeps `code` unchanged, so EACCES and EPERM can still be told apart after
    // sharing one file code.
    return fnd::Error(fnd::kFileErrorDomain, fileCode, std::move(userInfo),
                      fnd::Error("NSPOSIXErrorDomain", code, std::move(posixInfo)));
}

}  // namespace orv
