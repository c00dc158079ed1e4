// Builds one theme package from its readable sources:
//
//   orvane-theme-packager <theme folder> <named colours> <package.zip>
//
// The theme folder (named after the theme's identifier) holds "Colors.plist"
// and "Settings.plist", which are packed as they are, and "Artwork.plist",
// which says how to draw the pictures: "backgroundTop", "backgroundBottom"
// and "motifColor" (colours as in "Colors.plist") and "motif" (a name). The
// active tab-bar icons take the theme's tint from the named colours
// ("tintColor_<identifier>"), the inactive ones the theme's "barShadowColor".
// Every picture is drawn for each screen scale the devices have, 1, 2 and 3
// ("<key>.png", "<key>@2x.png", "<key>@3x.png"), so that no screen shows a
// picture enlarged from fewer pixels.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "app/kit/themes/ThemeManager.h"
#include "app/kit/themes/ThemePackageWriter.h"
#include "app/kit/themes/packager/ThemeArtwork.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/NamedColors.h"

namespace {

namespace fs = std::filesystem;

int fail(const std::string& message) {
    std::fprintf(stderr, "orvane-theme-packager: %s\n", message.c_str());
    return 1;
}

std::optional<cg::Color> colorEntry(const fnd::Value& dictionary, const char* key) {
    const fnd::Value* value = dictionary.find(key);
    return value ? orv::ThemeManager::colorWithArray(*value) : std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return fail("usage: orvane-theme-packager <theme folder> <named colours> <package.zip>");
    }
    const fs::path source = argv[1];
    const fs::path namedColors = argv[2];
    const fs::path package = argv[3];
    const std::string identifier = source.filename().string();

    auto& files = fnd::FileManager::defaultManager();
    auto colorsData = files.contentsOfFile(source / "Colors.plist");
    auto settingsData = files.contentsOfFile(source / "Settings.plist");
    if (!colorsData || !settingsData) {
        return fail(identifier + ": Colors.plist and Settings.plist must be readable");
    }
    auto colors = fnd::PropertyList::read(*colorsData);
    auto settings = fnd::PropertyList::read(*settingsData);
    auto artwork = fnd::PropertyList::readFile(source / "Artwork.plist");
    if (!colors || !colors->isDictionary() || !settings || !settings->isDictionary() || !artwork ||
        !artwork->isDictionary()) {
        return fail(identifier +
                    ": Colors, Settings and Artwork must be property-list dictionaries");
    }

    orv::ThemeArtwork::Style style;
    const auto top = colorEntry(*artwork, "backgroundTop");
    const auto bottom = colorEntry(*artwork, "backgroundBottom");
    const auto motifColor = colorEntry(*artwork, "motifColor");
    const auto inactive = colorEntry(*colors, "barShadowColor");
    const auto tint = cg::NamedColors::colorNamed("tintColor_" + identifier, namedColors);
    const fnd::Value* motif = artwork->find("motif");
    style.motif = motif ? motif->stringOr("none") : "none";
    if (!top || !bottom || !motifColor || !inactive || !tint ||
        !orv::ThemeArtwork::isKnownMotif(style.motif)) {
        return fail(identifier +
                    ": needs backgroundTop, backgroundBottom, motifColor and a known motif in "
                    "Artwork.plist, barShadowColor in Colors.plist and its named tint colour");
    }
    style.backgroundTop = *top;
    style.backgroundBottom = *bottom;
    style.motifColor = *motifColor;
    style.activeIcon = *tint;
    style.inactiveIcon = *inactive;

    fs::create_directories(package.parent_path());
    orv::ThemePackageWriter writer(package);
    auto status = writer.addFolder(identifier);
    if (status) {
        status = writer.addFile(identifier + "/Colors.plist", *colorsData);
    }
    if (status) {
        status = writer.addFile(identifier + "/Settings.plist", *settingsData);
    }
    if (status) {
        status = writer.addFolder(identifier + "/Images");
    }
    for (const auto& picture : orv::ThemeArtwork::pictures()) {
        for (const int scale : {1, 2, 3}) {
            if (!status) {
                break;
            }
            auto image = orv::ThemeArtwork::draw(picture, style, scale);
            if (!image) {
                return fail(identifier + ": can't draw " + picture.key);
            }
            const std::string suffix = scale == 1 ? "" : "@" + std::to_string(scale) + "x";
            const std::string name = identifier + "/Images/" + picture.key + suffix + ".png";
            status = writer.addFile(name, image->pngData());
        }
    }
    if (status) {
        status = writer.close();
    }
    if (!status) {
        return fail(status.error().localizedDescription());
    }
    return 0;
}
