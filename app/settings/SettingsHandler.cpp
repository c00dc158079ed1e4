#include "app/settings/SettingsHandler.h"

namespace orv {

std::shared_ptr<SettingsHandler> SettingsHandler::initWithSettingsFilePath(
    std::filesystem::path path) {
    std::shared_ptr<SettingsHandler> handler(new SettingsHandler());
    handler->load(std::move(path));
    return handler;
}

void SettingsHandler::saveDataQuiet() {
    writeFile();
}

}  // namespace orv
