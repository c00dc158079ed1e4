#include "app/domain/sync/icloud/CloudKitSyncManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Base64.h"

namespace orv {
namespace local_profiles_test {

namespace fs = std::filesystem;

std::string encodedPath(const std::string& text) {
    return fnd::base64EncodedString(fnd::Data::fromString(text));
}

// MARK: Record paths

TEST(LocalProfilesRecordPath, PlacesOnlyFilesStrictlyInsideTheProfileFolder) {
    const fs::path folder = "/docs/.p1";
    struct Case {
        std::string recordPath;
        std::optional<fs::path> destination;
    };
    const Case cases[] = {
        {"database.sql", folder / "database.sql"},
        {"ObjectsData/img 1.jpg", folder / "ObjectsData/img 1.jpg"},
        {"CustomGuideImages/a/b/c.png", folder / "CustomGuideImages/a/b/c.png"},
        {"./SettingsData.plist", folder / "SettingsData.plist"},
        {"ObjectsData//x..y.jpg", folder / "ObjectsData/x..y.jpg"},
        {"ObjectsData/./été.jpg", folder / "ObjectsData/été.jpg"},
        {".hidden", folder / ".hidden"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"ObjectsData/", std::nullopt},
        {"ObjectsData/.", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"//docs/.p1/database.sql", std::nullopt},
        {"..", std::nullopt},
        {"../.p2/database.sql", std::nullopt},
        {"ObjectsData/../../.p2/database.sql", std::nullopt},
        {"ObjectsData/../database.sql", std::nullopt},
        {"ObjectsData/..", std::nullopt},
        {"ObjectsData\\..\\..\\x", std::nullopt},
        {"ObjectsData\\x.jpg", std::nullopt},
        {std::string("database.sql\0.jpg", 17), std::nullopt},
        {"bad\xC3(.jpg", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recordPath);
        EXPECT_EQ(CloudKitSyncManager::destinationForRecordPath(folder, encodedPath(c.recordPath)),
                  c.destination);
    }
}

TEST(LocalProfilesRecordPath, RefusesWhatIsNotBase64) {
    for (const std::string text : {"ZGF0YWJhc2Uuc3Fs!", "database.sql", "@@"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CloudKitSyncManager::destinationForRecordPath("/docs/.p1", text), std::nullopt);
    }
}

}  // namespace local_profiles_test
}  // namespace orv
