// Draws the Today extension's bundle pictures into a folder (extensions/today/resources/Assets):
//   orvane-today-asset-drawer <folder>

#include <cstdio>
#include <filesystem>

#include "extensions/today/views/TodayArtwork.h"
#include "platform/foundation/FileManager.h"

// Exits with 2 for a wrong argument count, 1 if at least one picture failed and 0 otherwise. A
// failure is counted and reported without stopping the loop, so the remaining pictures are still
// written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    int failures = 0;
    for (const auto& picture : orv::today::TodayArtwork::pictures()) {
        for (int scale : picture.scales) {
            const auto path = folder / orv::today::TodayArtwork::fileName(picture.name, scale);
            auto image = orv::today::TodayArtwork::draw(picture.name, scale);
            // The null test has to come first, since the second operand reads the image's PNG
            // data.
            if (!image ||
                !fnd::FileManager::defaultManager().writeAtomically(path, image->pngData()).ok()) {
                std::fprintf(stderr, "could not write %s\n", path.c_str());
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
