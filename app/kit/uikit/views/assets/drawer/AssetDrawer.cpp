// Draws the application's asset pictures into a folder (resources/Assets):
//   orvane-asset-drawer <folder>

#include <cstdio>
#include <filesystem>

#include "app/kit/uikit/views/assets/AssetArtwork.h"
#include "platform/foundation/FileManager.h"

// Goes on past a picture that fails, so one run names every file it could not make. The exit code
// is 0 when all were written, 1 when at least one failed and 2 for a wrong number of arguments.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    int failures = 0;
    for (const auto& picture : orv::AssetArtwork::pictures()) {
        for (int scale : orv::AssetArtwork::scales()) {
            const auto path = folder / orv::AssetArtwork::fileName(picture.name, scale);
            auto image = orv::AssetArtwork::draw(picture.name, scale);
            // A null image counts as a failure too, and is tested first because the write reads
            // through it.
            if (!image ||
                !fnd::FileManager::defaultManager().createFile(path, image->pngData()).ok()) {
                std::fprintf(stderr, "could not write %s\n", path.c_str());
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
