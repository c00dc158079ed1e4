// The recompression job (ImageProcessingService::startImageProcessing) on a profile folder of
// N PNG attachments of 3 megapixels (2048 × 1536) in N / 10 records, with N / 5 icons of
// 480 × 320, as ratios measured in the same run:
// - "ratio": the job over a plain loop with the same image library over the same files: each
//   picture decoded, encoded as JPEG at 0.3, written beside it with std::ofstream and the PNG
//   removed; each icon decoded, drawn into a 160 × 160 square and written back as PNG (the goal
//   is 1.25 or less);
// - "ratio_durable": the job over the same loop writing through FileManager::writeAtomically
//   (a temporary file synced and renamed into place, the folder synced), as the job writes.
// The job's backup is a stand-in that succeeds at once: the files are measured, not the
// archive. The folders are written again from the same PNG bytes before every pass, untimed.
// After each run of the job every picture must have become a JPEG, every icon 160 × 160, and
// no more than one picture may have been decoded at a time ("decoded_at_once").

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/features/editor/images/ImageProcessingService.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"

namespace {

namespace fs = std::filesystem;
using orv::bench::BenchClock;
using orv::bench::secondsFrom;

constexpr int kPictureWidth = 2048;
constexpr int kPictureHeight = 1536;
constexpr int kPicturesPerRecord = 10;
constexpr int kVariants = 4;
constexpr double kIconSide = orv::ImageProcessingService::kIconSide;

// A backup that succeeds without writing anything.
class NoBackups final : public orv::ProfileBackupServices {
public:
    bool createBackupSilentMode(const std::string& /*accountPrimaryKey*/) override { return true; }
};

// A photograph-like picture: smooth colour gradients with a fine texture, different per variant.
fnd::Data pictureBytes(int w, int h, int variant) {
    std::vector<cg::Pixel> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int texture = ((x * 7 + y * 13 + variant * 31) ^ (x * y >> 6)) & 15;
            pixels[static_cast<size_t>(y) * w + x] =
                cg::Pixel{static_cast<uint8_t>((x * 255 / w + texture) & 255),
                          static_cast<uint8_t>((y * 255 / h + variant * 40) & 255),
                          static_cast<uint8_t>(((x + y) * 255 / (w + h) + texture * 2) & 255), 255};
        }
    }
    return cg::Image::imageWithPixels(w, h, pixels)->pngData();
}

bool writePlain(const fs::path& path, const fnd::Data& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.bytes()),
              static_cast<std::streamsize>(data.length()));
    return static_cast<bool>(out);
}

// The icon filled into the square at scale 1, centred across and aligned to the top.
cg::ImagePtr square(const cg::Image& image) {
    const double w = image.size().width, h = image.size().height;
    const double heightAtWidth = kIconSide * h / w;
    const fnd::Size drawn = heightAtWidth >= kIconSide ? fnd::Size{kIconSide, heightAtWidth}
                                                       : fnd::Size{kIconSide * w / h, kIconSide};
    cg::ImageContextScope canvas({kIconSide, kIconSide}, false, 1);
    image.drawInRect(fnd::Rect((kIconSide - drawn.width) / 2, 0, drawn.width, drawn.height));
    return canvas.image();
}

// The profile folder's pictures and icons, written again from the same bytes before each pass.
class PictureFolder {
public:
    PictureFolder(const fs::path& profileFolder, int pictures)
        : objectsData_(profileFolder / "ObjectsData"), icons_(profileFolder / "CustomGuideImages") {
        for (int v = 0; v < kVariants; ++v) {
            pictureBytes_.push_back(pictureBytes(kPictureWidth, kPictureHeight, v));
        }
        iconBytes_ = pictureBytes(480, 320, 0);
        for (int i = 0; i < pictures; ++i) {
            if (i % kPicturesPerRecord == 0) {
                owner_ = fnd::makeUUIDString();
            }
            pictures_.push_back(objectsData_ / owner_ / "images" /
                                ("photo-" + std::to_string(i) + ".png"));
        }
        for (int i = 0; i < pictures / 5; ++i) {
            iconPaths_.push_back(icons_ / (fnd::makeUUIDString() + ".png"));
        }
    }

    bool restore() {
        std::error_code error;
        fs::remove_all(objectsData_, error);
        fs::remove_all(icons_, error);
        bool ok = true;
        for (size_t i = 0; i < pictures_.size(); ++i) {
            fs::create_directories(pictures_[i].parent_path(), error);
            ok = writePlain(pictures_[i], pictureBytes_[i % pictureBytes_.size()]) && ok;
        }
        fs::create_directories(icons_, error);
        for (const auto& icon : iconPaths_) {
            ok = writePlain(icon, iconBytes_) && ok;
        }
        return ok;
    }

    // Every picture a JPEG under its own name and every icon 160 × 160.
    bool converted() const {
        for (const auto& picture : pictures_) {
            if (fs::exists(picture) || !fs::exists(fs::path(picture).replace_extension("jpg"))) {
                return false;
            }
        }
        for (const auto& icon : iconPaths_) {
            auto image = cg::Image::imageWithContentsOfFile(icon);
            if (!image || image->size() != fnd::Size{kIconSide, kIconSide}) {
                return false;
            }
        }
        return true;
    }

    template <typename Write>
    void plainLoop(const Write& write) const {
        for (const auto& picture : pictures_) {
            auto image = cg::Image::imageWithContentsOfFile(picture);
            const fnd::Data jpeg = image->jpegData(orv::ImageProcessingService::kJpegQuality);
            image.reset();
            write(fs::path(picture).replace_extension("jpg"), jpeg);
            fs::remove(picture);
        }
        for (const auto& icon : iconPaths_) {
            auto image = cg::Image::imageWithContentsOfFile(icon);
            const fnd::Data png = square(*image)->pngData();
            image.reset();
            write(icon, png);
        }
    }

    size_t bytes() const {
        size_t total = 0;
        for (size_t i = 0; i < pictures_.size(); ++i) {
            total += pictureBytes_[i % pictureBytes_.size()].length();
        }
        return total + iconPaths_.size() * iconBytes_.length();
    }
    size_t icons() const { return iconPaths_.size(); }

private:
    fs::path objectsData_;
    fs::path icons_;
    std::string owner_;
    std::vector<fnd::Data> pictureBytes_;
    fnd::Data iconBytes_;
    std::vector<fs::path> pictures_;
    std::vector<fs::path> iconPaths_;
};

void BM_ImageRecompression(benchmark::State& state) {
    orv::bench::LedgerBenchProfile profile{orv::bench::LedgerBenchProfile::ReferenceListsOnly{}};
    if (!profile.provider()) {
        state.SkipWithError("no profile");
        return;
    }
    const fs::path profileFolder = profile.databasePath().parent_path();
    const std::string key = profileFolder.filename().string().substr(1);
    const orv::ProfileDatabaseHooks saved = orv::ProfileDatabaseHooks::current();
    orv::ProfileDatabaseHooks hooks = saved;
    hooks.backups = std::make_shared<NoBackups>();
    orv::ProfileDatabaseHooks::setCurrent(hooks);

    auto service = orv::ImageProcessingService::make();
    service->setProfileKeySource([key] { return std::optional<std::string>(key); });
    PictureFolder folder(profileFolder, static_cast<int>(state.range(0)));

    double jobSeconds = 0;
    double plainSeconds = 0;
    double durableSeconds = 0;
    for (auto _ : state) {
        if (!folder.restore()) {
            state.SkipWithError("the pictures could not be written");
            break;
        }
        BenchClock::time_point start = BenchClock::now();
        const auto outcome = service->startImageProcessing({});
        const double job = secondsFrom(start);
        jobSeconds += job;
        if (outcome != orv::ImageProcessingService::Outcome::Processed || !folder.converted()) {
            state.SkipWithError("the job left pictures or icons unconverted");
            break;
        }

        folder.restore();
        start = BenchClock::now();
        folder.plainLoop(writePlain);
        plainSeconds += secondsFrom(start);

        folder.restore();
        start = BenchClock::now();
        folder.plainLoop([](const fs::path& path, const fnd::Data& data) {
            return fnd::FileManager::defaultManager().writeAtomically(path, data).ok();
        });
        durableSeconds += secondsFrom(start);
        state.SetIterationTime(job);
    }
    std::error_code error;
    fs::remove_all(profileFolder / "ObjectsData", error);
    fs::remove_all(profileFolder / "CustomGuideImages", error);
    orv::ProfileDatabaseHooks::setCurrent(saved);

    state.counters["pictures"] = static_cast<double>(state.range(0));
    state.counters["icons"] = static_cast<double>(folder.icons());
    state.counters["png_megabytes"] = static_cast<double>(folder.bytes()) / 1e6;
    state.counters["decoded_at_once"] = service->maximumDecodedPictures();
    state.counters["ratio"] = plainSeconds > 0 ? jobSeconds / plainSeconds : 0;
    state.counters["ratio_durable"] = durableSeconds > 0 ? jobSeconds / durableSeconds : 0;
}
// 500 pictures is the figure; 50 is there for a quick look.
BENCHMARK(BM_ImageRecompression)
    ->Arg(50)
    ->Arg(500)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(image_recompression_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
