#pragma once

#include <filesystem>
#include <memory>

#include "app/settings/BaseSettingsHandler.h"

namespace orv {

// The profile's settings object. Loading a profile's file:
// - a missing file gives empty settings and writes nothing;
// - a file that is not a dictionary property list is moved aside (kept as
//   "SettingsData.plist.unreadable-<seconds>", and logged) and replaced by
//   one holding only "ShowCategoryListHint" = 0;
// - then the budget periods mirrored by other devices are adopted, without
//   notice.
class SettingsHandler : public BaseSettingsHandler {
public:
    static std::shared_ptr<SettingsHandler> initWithSettingsFilePath(std::filesystem::path path);

    // Writes the file and does nothing else.
    void saveDataQuiet();

    std::string className() const override { return "SettingsHandler"; }

protected:
    SettingsHandler() = default;
};

}  // namespace orv
