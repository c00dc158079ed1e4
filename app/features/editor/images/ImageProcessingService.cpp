/*
 * Shrinks the pictures of one profile in place: attachments become JPEG files and oversized guide
 * icons become square PNGs. A pass runs on a background queue, one at a time per service, and goes
 * through fixed stages: find the profile, back it up, list both kinds of files, convert the
 * attachments, then the icons. A failure before the conversion ends the pass as Failed, while a
 * failure on one picture skips only that picture. Both conversion stages share one counter, so
 * progress climbs across them, and they report changed files through the logics of the open
 * profile.
 */
#include "app/features/editor/images/ImageProcessingService.h"

#include <algorithm>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/journal/WriteOptions.h"
#include "app/domain/ledger/accounts/OVCustomGuideImageLogic.h"
#include "app/domain/ledger/transactions/OVAttachmentLogic.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/UserAccountStore.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Image.h"

namespace orv {
namespace fs = std::filesystem;

namespace {

constexpr const char* kObjectsData = "ObjectsData";
constexpr const char* kImagesFolder = "images";
constexpr const char* kCustomGuideImages = "CustomGuideImages";
constexpr const char* kJpegExtension = "jpg";
constexpr const char* kPreviewExtension = "ppng";

// The line is a parameter because __LINE__ expands where it is written; used in here it would log
// this helper's line for every caller.
void warn(const char* method, int line, const std::string& text) {
    OVLogServiceFacade::logWarnWithMethodName(method, line, text);
}

// Gives the extension without its dot and in its original case: "a.png" yields "png", "a.JPG"
// yields "JPG", and a name without an extension yields an empty string.
std::string extensionOf(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

// The out flag is read only after fileExists has answered true, so a plain file of that name and a
// missing path both count as no folder.
bool isFolder(const fs::path& path) {
    bool directory = false;
    return fnd::FileManager::defaultManager().fileExists(path, &directory) && directory;
}

bool holdsEntry(const fs::path& path) {
    return fnd::FileManager::defaultManager().fileExists(path);
}

std::optional<std::string> lastProfileKey() {
    auto accounts = AccountDataProvider::sharedProvider();
    auto profile = accounts ? accounts->lastAccount() : nullptr;
    if (!profile) {
        return std::nullopt;
    }
    return profile->primaryKey();
}

// Yields null when no profile is open. The logic belongs to the open profile, whereas the folder
// being walked comes from profileKeySource_, so both have to mean the same profile.
template <typename Logic>
std::shared_ptr<Logic> openLogic() {
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    return provider ? provider->template getLogic<Logic>() : nullptr;
}

// Where a converted picture goes: "<stem>.jpg" when no file holds that name, else
// "<stem>-1.jpg", "<stem>-2.jpg", ... where neither the picture nor its "ppng" exists yet.
fs::path convertedPath(const fs::path& old) {
    // The result stays in the picture's own folder. The plain name is taken even when
    // "<stem>.ppng" exists, since that preview already belongs to the picture being converted.
    const fs::path folder = old.parent_path();
    const std::string stem = old.stem().string();
    fs::path plain = folder / (stem + "." + kJpegExtension);
    if (!holdsEntry(plain)) {
        return plain;
    }
    // A numbered name needs its "ppng" free too, because a renamed picture gets a preview of its
    // own that would overwrite the one found there. With "a.jpg" and "a-1.ppng" present, "a.png"
    // becomes "a-2.jpg".
    for (int n = 1;; ++n) {
        const std::string name = stem + "-" + std::to_string(n);
        fs::path candidate = folder / (name + "." + kJpegExtension);
        if (!holdsEntry(candidate) && !holdsEntry(folder / (name + "." + kPreviewExtension))) {
            return candidate;
        }
    }
}

// The icon filled into a square of `side` points at scale 1, kept in proportion and cut at the
// sides or at the bottom (centred across, aligned to the top).
cg::ImagePtr filledSquare(const cg::Image& image, double side) {
    const double w = image.size().width, h = image.size().height;
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes;
    // the divisions below need both sides positive.
    if (!(w > 0) || !(h > 0)) {
        return nullptr;
    }
    // The drawing must cover the square on both axes. For side 100, a 200 by 400 icon gives 200
    // here and is drawn 100 by 200, losing its lower half; a 400 by 200 icon gives 50, too short,
    // so it is drawn 200 by 100 instead.
    const double heightAtWidth = side * h / w;
    const fnd::Size drawn = heightAtWidth >= side ? fnd::Size{side, heightAtWidth}
                                                  : fnd::Size{side * w / h, side};
    cg::ImageContextScope canvas({side, side}, false, 1);
    if (!canvas) {
        return nullptr;
    }
    // A wide icon starts at a negative x, which centres it: drawn 200 wide into 100, it starts at
    // -50 and loses 50 on each side. A tall one starts at x 0.
    image.drawInRect(fnd::Rect((side - drawn.width) / 2, 0, drawn.width, drawn.height));
    return canvas.image();
}

}  // namespace

// One decoded picture, counted while it lives.
class ImageProcessingService::DecodedPicture {
public:
    DecodedPicture(ImageProcessingService& service, const fs::path& path) : service_(service) {
        // Counted before decoding starts, so the figure covers the time in which the pixels are
        // being produced.
        int now = ++service_.decoded_;
        int seen = service_.maximumDecoded_;
        // Raises the recorded peak without a lock. A failed exchange reloads seen with the current
        // peak, so the loop ends once this count is stored or another thread has stored one at
        // least as high.
        while (now > seen && !service_.maximumDecoded_.compare_exchange_weak(seen, now)) {
        }
        image_ = cg::Image::imageWithContentsOfFile(path);
    }
    ~DecodedPicture() {
        // The pixels are released before the count drops; otherwise the count could read lower
        // than the number of pictures still in memory.
        image_.reset();
        --service_.decoded_;
    }
    // A copy would run the destructor's decrement a second time for a single increment.
    DecodedPicture(const DecodedPicture&) = delete;
    DecodedPicture& operator=(const DecodedPicture&) = delete;
    const cg::ImagePtr& image() const { return image_; }

private:
    ImageProcessingService& service_;
    cg::ImagePtr image_;
};

// The key source and the file writer are held as replaceable callables; these defaults use the
// last account and an atomic write, which keeps a half-written file from taking the place of a
// good one.
ImageProcessingService::ImageProcessingService()
    : profileKeySource_(lastProfileKey),
      fileWriter_([](const fs::path& path, const fnd::Data& data) {
          return fnd::FileManager::defaultManager().writeAtomically(path, data);
      }) {}

std::shared_ptr<ImageProcessingService> ImageProcessingService::shared() {
    // The pointer is allocated and deliberately never freed, so the service outlives static
    // destruction and queued work can still reach it while the process exits.
    static auto* instance = new std::shared_ptr<ImageProcessingService>(make());
    return *instance;
}

// Instances have to be owned by a shared_ptr, since the asynchronous methods call
// shared_from_this.
std::shared_ptr<ImageProcessingService> ImageProcessingService::make() {
    return std::make_shared<ImageProcessingService>();
}

void ImageProcessingService::checkNeedForProcessingWithCompletionHandler(
    std::function<void(bool present)> completion) {
    auto self = shared_from_this();
    // The captured self keeps the service alive through the delay. The flag is set before the
    // completion runs, both on the main queue, and an empty completion is allowed.
    fnd::DispatchQueue::main().asyncAfter(kCheckDelay, [self, completion = std::move(completion)] {
        self->needForProcessing_ = true;
        if (completion) {
            completion(false);
        }
    });
}

bool ImageProcessingService::startImageProcessingWithProgressHandler(
    ProgressHandler progress, CompletionHandler completion) {
    // The exchange tests and claims the flag in one step, so two simultaneous callers cannot both
    // start. The refused caller gets false and neither of its handlers is called.
    if (running_.exchange(true)) {
        return false;
    }
    auto self = shared_from_this();
    fnd::DispatchQueue::global().async(
        [self, progress = std::move(progress), completion = std::move(completion)] {
            const Outcome outcome = self->startImageProcessing(progress);
            // Cleared before the completion runs, so that the completion itself may start another
            // pass. Both handlers are called on the background queue, and interface work in them
            // must move to the main queue.
            self->running_ = false;
            if (completion) {
                completion(outcome);
            }
        });
    return true;
}

fnd::Status ImageProcessingService::write(const fs::path& path, const fnd::Data& data) const {
    return fileWriter_(path, data);
}

ImageProcessingService::Outcome ImageProcessingService::startImageProcessing(
    const ProgressHandler& progress) {
    auto report = [&progress](float value) {
        if (progress) {
            progress(value);
        }
    };
    const std::optional<std::string> profileKey =
        profileKeySource_ ? profileKeySource_() : std::nullopt;
    // An empty key is refused as well as a missing one: the folder name built below would shrink
    // to "." and point at the documents folder itself.
    if (!profileKey || profileKey->empty()) {
        warn("startImageProcessing", __LINE__,
             "ImageProcessingService: failed to get current account");
        report(1.0f);
        return Outcome::Failed;
    }
    // The backup comes before the listing and any write, because the conversion deletes originals.
    // Without a backup service, or when the backup is not written, the pass stops with the
    // pictures untouched.
    auto backups = ProfileDatabaseHooks::current().backups;
    if (!backups || !backups->createBackupSilentMode(*profileKey)) {
        warn("startImageProcessing", __LINE__,
             "ImageProcessingService: failed to create backup with error: " +
                 std::string(backups ? "the backup was not written" : "no backup service"));
        report(1.0f);
        return Outcome::Failed;
    }
    const fs::path profileFolder = BaseProvider::documentsPath() / ("." + *profileKey);

    // Both listings are taken before the first conversion, so an unreadable folder stops the pass
    // early and files created during it are not visited.
    const Listing attachments = getTransactionImages(profileFolder);
    if (attachments.failed) {
        report(1.0f);
        return Outcome::Failed;
    }
    const Listing icons = getCustomGuideImages(profileFolder);
    if (icons.failed) {
        // Nothing was touched; the progress stays where it was.
        return Outcome::Failed;
    }
    const size_t total = attachments.paths.size() + icons.paths.size();
    // The total counts every listed file, including those already converted. A profile holding
    // only "jpg" attachments therefore ends as Processed, and NothingToConvert means that both
    // lists are empty.
    if (total == 0) {
        report(1.0f);
        return Outcome::NothingToConvert;
    }
    size_t counter = 0;
    processTransactionsImages(profileFolder / kObjectsData, attachments.paths, counter, total,
                              progress);
    // Set explicitly because the attachment stage returns without counting when its logic is
    // unavailable. With 3 attachments and 2 icons the counter becomes 3, and the icons report 4/5
    // and 5/5 either way.
    counter = total - icons.paths.size();
    processCustomGuideImages(icons.paths, counter, total, progress);
    return Outcome::Processed;
}

ImageProcessingService::Listing ImageProcessingService::getTransactionImages(
    const fs::path& profileFolder) {
    Listing listing;
    const fs::path objectsData = profileFolder / kObjectsData;
    // A profile without this folder has no attachments, which is an empty listing and not a
    // failure, so the icons are still processed.
    if (!isFolder(objectsData)) {
        warn("getTransactionImages", __LINE__, "ImageProcessingService: no images to compress");
        return listing;
    }
    auto& files = fnd::FileManager::defaultManager();
    auto owners = files.contentsOfDirectory(objectsData);
    if (!owners.ok()) {
        warn("getTransactionImages", __LINE__,
             "ImageProcessingService: failed to get transactions iamges with error: " +
                 owners.error().localizedDescription());
        listing.failed = true;
        return listing;
    }
    for (const std::string& owner : owners.value()) {
        const fs::path images = objectsData / owner / kImagesFolder;
        auto entries = files.contentsOfDirectory(images);
        if (!entries.ok()) {
            warn("getTransactionImages", __LINE__,
                 "ImageProcessingService: failed to get transactions iamges with error: " +
                     entries.error().localizedDescription());
            listing.failed = true;
            return listing;
        }
        for (const std::string& entry : entries.value()) {
            listing.paths.push_back(images / entry);
        }
    }
    return listing;
}

ImageProcessingService::Listing ImageProcessingService::getCustomGuideImages(
    const fs::path& profileFolder) {
    Listing listing;
    const fs::path folder = profileFolder / kCustomGuideImages;
    // As with attachments, a missing folder gives an empty listing and only a folder that cannot
    // be read sets failed.
    if (!isFolder(folder)) {
        warn("getCustomGuideImages", __LINE__,
             "ImageProcessingService: no guide images to compress");
        return listing;
    }
    auto entries = fnd::FileManager::defaultManager().contentsOfDirectory(folder);
    if (!entries.ok()) {
        warn("getCustomGuideImages", __LINE__,
             "ImageProcessingService: failed to get custom guide iamges with error: " +
                 entries.error().localizedDescription());
        listing.failed = true;
        return listing;
    }
    for (const std::string& entry : entries.value()) {
        listing.paths.push_back(folder / entry);
    }
    return listing;
}

void ImageProcessingService::processTransactionsImages(const fs::path& objectsData,
                                                       const std::vector<fs::path>& paths,
                                                       size_t& counter, size_t total,
                                                       const ProgressHandler& progress) {
    auto logic = openLogic<OVAttachmentLogic>();
    if (!logic) {
        warn("processTransactionsImages", __LINE__,
             "ImageProcessingService: failet to get attachment logic");
        return;
    }
    auto& files = fnd::FileManager::defaultManager();
    for (const fs::path& path : paths) {
        ++counter;
        const float value = static_cast<float>(counter) / static_cast<float>(total);
        const std::string extension = extensionOf(path);
        // Files already in the target format and previews are left alone but still move the
        // progress. The comparison is case-sensitive, so "a.JPG" goes through conversion.
        if (extension != kJpegExtension && extension != kPreviewExtension) {
            // The immediately called lambda lets each early return abandon one picture only; the
            // progress report after it still runs.
            [&] {
                std::optional<fnd::Data> jpeg;
                std::optional<fnd::Data> preview;
                const fs::path target = convertedPath(path);
                const bool renamed = target.stem() != path.stem();
                {
                    // This inner scope frees the decoded pixels before any file is written,
                    // leaving only the encoded bytes in memory.
                    DecodedPicture picture(*this, path);
                    if (!picture.image()) {
                        return;  // a PDF or an unreadable file stays as it is
                    }
                    jpeg = picture.image()->jpegData(kJpegQuality);
                    if (renamed) {
                        // The old name's "ppng" belongs to the picture that holds that name.
                        preview = picture.image()->pngData();
                    }
                }
                if (jpeg->empty() || (preview && preview->empty())) {
                    return;
                }
                // The order protects the picture: the new file is written first and the old one is
                // removed last, so a failure in between leaves the original in place.
                if (fnd::Status written = write(target, *jpeg); !written.ok()) {
                    warn("processTransactionsImages", __LINE__,
                         "ImageProcessingService: failed to write new image data: " +
                             written.error().localizedDescription());
                    return;
                }
                if (preview) {
                    const fs::path previewPath =
                        fs::path(target).replace_extension(kPreviewExtension);
                    // A renamed picture is kept only together with its preview. If the preview
                    // cannot be written, the new JPEG is taken away again and the original stays
                    // in use.
                    if (fnd::Status written = write(previewPath, *preview); !written.ok()) {
                        warn("processTransactionsImages", __LINE__,
                             "ImageProcessingService: failed to write new image data: " +
                                 written.error().localizedDescription());
                        (void)files.removeItem(target);
                        return;
                    }
                }
                if (fnd::Status removed = files.removeItem(path); !removed.ok()) {
                    warn("processTransactionsImages", __LINE__,
                         "ImageProcessingService: failed to delete old image file: " +
                             removed.error().localizedDescription());
                    return;
                }
                // The sync channels learn that the old file went and the new one came.
                const std::string oldKey = path.lexically_relative(objectsData).generic_string();
                // Attachment keys are paths relative to the objects folder with forward slashes:
                // "T1/images/a.png" is replaced by "T1/images/a.jpg".
                const std::string newKey =
                    target.lexically_relative(objectsData).generic_string();
                if (auto gone = logic->getObject(oldKey, false)) {
                    (void)logic->deleteObject(gone, WriteOptions{});
                }
                if (auto added = logic->getObject(newKey, false)) {
                    (void)logic->addObject(added, WriteOptions{});
                }
            }();
        }
        if (progress) {
            progress(value);
        }
    }
}

void ImageProcessingService::processCustomGuideImages(const std::vector<fs::path>& paths,
                                                      size_t& counter, size_t total,
                                                      const ProgressHandler& progress) {
    auto logic = openLogic<OVCustomGuideImageLogic>();
    if (!logic) {
        warn("processCustomGuideImages", __LINE__,
             "ImageProcessingService: failet to get custom guide image logic");
        return;
    }
    for (const fs::path& path : paths) {
        ++counter;
        const float value = static_cast<float>(counter) / static_cast<float>(total);
        // Also called in place, so that a return skips one icon and not its progress step.
        [&] {
            std::optional<fnd::Data> png;
            {
                DecodedPicture picture(*this, path);
                if (!picture.image()) {
                    return;
                }
                const fnd::Size size = picture.image()->size();
                // One side over the limit is enough to redraw; an icon exactly kIconSide wide and
                // high keeps its bytes. If the square cannot be drawn, png stays unset and the
                // existing file is saved again as it is.
                if (size.width > kIconSide || size.height > kIconSide) {
                    if (auto square = filledSquare(*picture.image(), kIconSide)) {
                        png = square->pngData();
                    }
                }
            }
            if (png && !png->empty()) {
                // The new image replaces the icon under the same path, so its key does not change.
                // After a failed write the icon is not saved again through the logic.
                if (fnd::Status written = write(path, *png); !written.ok()) {
                    warn("processCustomGuideImages", __LINE__,
                         "ImageProcessingService: failed to write new custom guide image "
                         "data: " +
                             written.error().localizedDescription());
                    return;
                }
            }
            // Saved again through its logic: the icon's file is rewritten and journaled.
            if (auto icon = logic->getObject(path.stem().string(), false)) {
                (void)logic->editObject(icon, WriteOptions{});
            }
        }();
        if (progress) {
            progress(value);
        }
    }
}

}  // namespace orv
