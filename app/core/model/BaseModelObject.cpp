/*
 * Converts a record's sum through its currency's rate and manages the pictures attached to the
 * record, both in archives and as files in the record's folder. The picture list starts as none
 * and is filled by loading the folder, by decoding or by adding a picture. A picture and its
 * thumbnail lie side by side under one file stem, and loading parses that stem back into the
 * attachment's date. Adding and receiving a picture therefore first settle on a free name, which
 * may shift the date, and then write the files.
 */
#include "app/core/model/BaseModelObject.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/core/model/archive/AnyCoder.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/model/CurrencyInfo.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/ImageAttachment.h"
#include "app/core/model/OVAttachment.h"
#include "app/core/model/RecordKeys.h"
#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/ImageContext.h"

namespace orv {

namespace {

// Encoding and decoding share this key; if they differed, pictures sent to a nearby device would
// not be found there.
constexpr std::string_view kImageArrayKey = "imageArray";
constexpr std::string_view kZeroRateMessage = "BaseModelLogic: Currency has zero rate %@";

}  // namespace

// Replaces the contents of the list object and not the object itself, so a screen that holds the
// list sees the new pictures. Setting none makes the next imageAttachments() read the folder
// again.
void BaseModelObject::setImageArray(std::optional<std::vector<fnd::ObjectPtr>> images) {
    imageList_->items() = std::move(images);
}

double BaseModelObject::defaultCurrencySum() const {
    return amountInDefaultCurrency(sum_, currency_.get(), kZeroRateMessage);
}

// A currency that is not a CurrencyInfo gives the empty text too, since the cast then yields null.
std::string BaseModelObject::currencySymbol() const {
    const auto* info = dynamic_cast<const CurrencyInfo*>(currency_.get());
    return info != nullptr ? info->symbol() : std::string();
}

double BaseModelObject::amountInDefaultCurrency(double amount, const BaseObject* currency,
                                                std::string_view message) {
    const auto* info = dynamic_cast<const CurrencyInfo*>(currency);
    // A missing currency, or one that is not a CurrencyInfo, gets rate 0 and so ends in the guard
    // below.
    double rate = info != nullptr ? info->rate() : 0;
    // Taking the absolute value lets negative rates through: 10 at rate -4 gives -2.5, while 10 at
    // rate 1e-17 stays 10. NaN needs its own test because it compares false with the bound.
    if (std::fabs(rate) < kZeroRateBound || std::isnan(rate)) {
        if (!message.empty()) {
            OV_LOG_ERROR(OVStringFormat::stringWithFormat(
                message, {info != nullptr ? info->key() : std::string("(null)")}));
        }
        return amount;
    }
    return amount / rate;
}

void BaseModelObject::encodeImageArray(AnyCoder& coder) const {
    // Pictures travel only to nearby devices, and only once loaded.
    if (ModelEnvironment::shared()->archiveForBluetoothSync() && imageList_->items()) {
        coder.encodeArray(fnd::ArchiveValue(*imageList_->items()), kImageArrayKey);
    }
}

// Leaves a list that is present even when the archive had no pictures, so imageAttachments() does
// not turn to the folder for a decoded record. imageArrayDecoded_ is what tells an archive with
// pictures from one without.
void BaseModelObject::decodeImageArray(AnyCoder& coder) {
    fnd::ArchiveValue images = coder.decodeArrayForKey(kImageArrayKey);
    std::vector<fnd::ObjectPtr> decoded;
    for (const fnd::ArchiveValue& element : images.elements()) {
        // Elements that are not objects are dropped, so an array of nothing else counts as
        // carrying no pictures.
        if (element.isObject()) {
            decoded.push_back(element.object());
        }
    }
    // Must be read before the move on the next line empties the vector.
    imageArrayDecoded_ = !decoded.empty();
    imageList_->items() = std::move(decoded);
}

}  // namespace orv

// MARK: - Pictures

namespace orv {

namespace record_pictures {

constexpr std::string_view kImagesFolder = "images";
constexpr std::string_view kThumbnailExtension = ".ppng";
// Upright by default; scale() turns it to 480 by 360 for a landscape picture.
constexpr fnd::Size kPictureBox{360, 480};
// Square and used with cropping, so it is not turned.
constexpr fnd::Size kThumbnailBox{65, 65};
constexpr double kJPEGQuality = 0.3;

// The allowed list holds extensions without their dot, so the dot is required and then cut off:
// ".jpg" is looked up as "jpg". Letter case is left as given.
bool isAcceptedExtension(const std::string& extension) {
    if (extension.empty() || extension.front() != '.') {
        return false;
    }
    const std::vector<std::string>& accepted = Attachment::allowedType();
    return std::find(accepted.begin(), accepted.end(), extension.substr(1)) != accepted.end();
}

// A null entry, an object that is not an Attachment and an attachment without a date all count as
// -1e300, so they sort ahead of dated pictures.
bool earlierDate(const fnd::ObjectPtr& a, const fnd::ObjectPtr& b) {
    auto left = std::dynamic_pointer_cast<Attachment>(a);
    auto right = std::dynamic_pointer_cast<Attachment>(b);
    const double l = left && left->date() ? left->date()->timeIntervalSince1970() : -1e300;
    const double r = right && right->date() ? right->date()->timeIntervalSince1970() : -1e300;
    return l < r;
}

void sortByDate(std::vector<fnd::ObjectPtr>& list) {
    // Stable, so pictures of equal date keep their listed order.
    std::stable_sort(list.begin(), list.end(), earlierDate);
}

// Only two outcomes are possible: "scan.PDF" gives ".pdf", while "a.png", a path without extension
// and no path at all give ".jpg".
std::string pictureExtension(const std::optional<std::string>& path) {
    if (!path) {
        return ".jpg";
    }
    std::string extension = std::filesystem::path(*path).extension().string();
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".pdf" ? ".pdf" : ".jpg";
}

// Moves the attachment's date on a second at a time until its file name is free in `folder`
// and among the listed pictures, then points its path there.
void placeUnderFreeName(ImageAttachment& attachment, const std::filesystem::path& folder,
                        const std::string& extension, const std::vector<fnd::ObjectPtr>& listed) {
    // The list is checked as well as the disk, because a listed picture whose file could not be
    // written still owns its name. The attachment's own entry in the list does not block it, but
    // an existing file does.
    auto taken = [&](const std::filesystem::path& path) {
        if (fnd::FileManager::defaultManager().fileExists(path)) {
            return true;
        }
        return std::any_of(listed.begin(), listed.end(), [&](const fnd::ObjectPtr& other) {
            auto picture = std::dynamic_pointer_cast<Attachment>(other);
            return picture && picture.get() != &attachment && picture->path() &&
                   std::filesystem::path(*picture->path()) == path;
        });
    };
    std::filesystem::path path = folder / (attachment.name() + extension);
    // With the names for 12:00:00 and 12:00:01 taken, the picture ends up dated 12:00:02. The date
    // is dereferenced here, so callers must make sure it is set.
    while (taken(path)) {
        attachment.setDate(attachment.date()->addingTimeInterval(1));
        path = folder / (attachment.name() + extension);
    }
    attachment.setPath(path.string());
}

}  // namespace record_pictures

// Failed file writes, moves and removals leave a listed picture reading as none; they are
// not reported (void casts below).
namespace rp = record_pictures;

// The key is tested before it becomes part of a path. The path is merely put together here; the
// folder may not exist yet, which is why both writing methods create it first.
std::optional<std::filesystem::path> BaseModelObject::imagesFolder() const {
    auto provider = std::dynamic_pointer_cast<DatabaseProvider>(
        ModelEnvironment::shared()->openProfileProvider());
    if (!provider || !RecordKeys::isRecordKey(primaryKey())) {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> objectsData = provider->getObjectsDataPath();
    if (!objectsData) {
        return std::nullopt;
    }
    return *objectsData / primaryKey() / rp::kImagesFolder;
}

std::filesystem::path BaseModelObject::thumbnailPath(const std::filesystem::path& picturePath) {
    std::filesystem::path thumbnail = picturePath;
    thumbnail.replace_extension(rp::kThumbnailExtension);
    return thumbnail;
}

// Hands out a copy, so changing the result leaves the record's list alone. An empty list counts as
// loaded; only none causes a read.
std::vector<fnd::ObjectPtr> BaseModelObject::imageAttachments() {
    if (!imageList_->items()) {
        loadImageArray();
    }
    return imageList_->items().value_or(std::vector<fnd::ObjectPtr>());
}

void BaseModelObject::loadImageArray() {
    std::vector<fnd::ObjectPtr> list;
    std::optional<std::filesystem::path> folder = imagesFolder();
    auto& files = fnd::FileManager::defaultManager();
    // Without a folder an empty result stands in, so that case runs through the same code and ends
    // in an empty list.
    auto entries = folder ? files.contentsOfDirectory(*folder)
                          : fnd::Result<std::vector<std::string>>(std::vector<std::string>());
    // A failed read also leaves an empty list and not none, so later calls do not try the folder
    // again.
    if (entries.ok()) {
        for (const std::string& entry : entries.value()) {
            const std::filesystem::path name(entry);
            if (!rp::isAcceptedExtension(name.extension().string())) {
                continue;
            }
            auto attachment = ImageAttachment::create();
            const std::filesystem::path path = *folder / name;
            attachment->setPath(path.string());
            attachment->setDate(OVDateTexts::dateWithString(name.stem().string()));
            cg::ImagePtr thumbnail = cg::Image::imageWithContentsOfFile(thumbnailPath(path));
            if (!thumbnail) {
                // Rebuilt in memory only; the folder is not written while listing.
                thumbnail = scaleAndCrop(attachment->image(), rp::kThumbnailBox);
                // The full picture was needed just for the thumbnail; letting go of it keeps a
                // long listing from holding full-size pictures.
                attachment->setImage(nullptr);
            }
            // May be null when the picture could not be read; the entry is listed all the same.
            attachment->setPicture(thumbnail);
            list.push_back(attachment);
        }
    }
    rp::sortByDate(list);
    imageList_->items() = std::move(list);
}

// Returns false before touching any file when the attachment or the folder is missing. Past that
// point it returns true, even if a move or write fails.
bool BaseModelObject::addAttachmentImage(const std::shared_ptr<ImageAttachment>& attachment) {
    std::optional<std::filesystem::path> folder = imagesFolder();
    if (!attachment || !folder) {
        return false;
    }
    auto& files = fnd::FileManager::defaultManager();
    (void)files.createDirectory(*folder, true);
    // The file name depends on the date and placeUnderFreeName dereferences it, so a missing date
    // is filled in first.
    if (!attachment->date()) {
        attachment->setDate(fnd::Date::now());
    }
    // Kept because placeUnderFreeName overwrites the attachment's path, while the moves below
    // still need the old one.
    const std::optional<std::string> oldPath = attachment->path();
    const std::string extension = rp::pictureExtension(oldPath);
    // Taken before the new file reaches the folder: a first load after that would already list the
    // picture, and the push_back below would list it twice.
    std::vector<fnd::ObjectPtr> listed = imageAttachments();
    rp::placeUnderFreeName(*attachment, *folder, extension, listed);
    const std::filesystem::path newPath = *attachment->path();

    // The picture is read from the old file (when there is one) before that file moves.
    attachment->setImage(scale(attachment->image(), rp::kPictureBox));
    if (!attachment->picture()) {
        attachment->setPicture(scaleAndCrop(attachment->image(), rp::kThumbnailBox));
    }
    // An existing file is moved as it is; the scaled picture is written as JPEG only when there is
    // no file to move.
    if (oldPath && files.fileExists(*oldPath)) {
        if (!files.moveItem(*oldPath, newPath).ok()) {
            OV_LOG_DEBUG("BaseModelObject: picture not moved");
        }
    } else if (attachment->image()) {
        (void)files.writeAtomically(newPath, attachment->image()->jpegData(rp::kJPEGQuality));
    }
    const std::filesystem::path thumbnail = thumbnailPath(newPath);
    if (oldPath && files.fileExists(thumbnailPath(*oldPath))) {
        (void)files.moveItem(thumbnailPath(*oldPath), thumbnail);
    } else if (attachment->picture()) {
        (void)files.writeAtomically(thumbnail, attachment->picture()->pngData());
    }
    listed.push_back(attachment);
    rp::sortByDate(listed);
    imageList_->items() = std::move(listed);
    // Told last, once the file steps are done and the final name is known.
    if (auto provider = std::dynamic_pointer_cast<DatabaseProvider>(
            ModelEnvironment::shared()->openProfileProvider())) {
        provider->addedAttachmentImage(fnd::Data::fromString(newPath.filename().string()),
                                       primaryKey());
    }
    return true;
}

// Unlike addAttachmentImage, this refuses an attachment without a date, leaves the picture's size
// alone and does not list the picture in the record. It returns true even if writing fails.
bool BaseModelObject::writeImageAttachmentData(const std::shared_ptr<ImageAttachment>& attachment) {
    std::optional<std::filesystem::path> folder = imagesFolder();
    if (!attachment || !folder || !attachment->date()) {
        return false;
    }
    auto& files = fnd::FileManager::defaultManager();
    const std::string extension = rp::pictureExtension(attachment->path());
    fnd::Status made = files.createDirectory(*folder, true);
    OV_LOG_DEBUG(folder->string() + " " + (made.ok() ? "" : made.error().localizedDescription()));
    // The list is taken as it stands, without loading the folder; files already there are still
    // noticed by the check on disk.
    rp::placeUnderFreeName(*attachment, *folder, extension,
                           imageList_->items().value_or(std::vector<fnd::ObjectPtr>()));
    const std::filesystem::path path = *attachment->path();
    // Bytes that are already present are written unchanged; encoding is needed only for a picture
    // that has none.
    if (!attachment->imageData() && attachment->image()) {
        attachment->setImageData(attachment->image()->jpegData(rp::kJPEGQuality));
    }
    if (attachment->imageData()) {
        if (fnd::Status written = files.writeAtomically(path, *attachment->imageData());
            !written.ok()) {
            OV_LOG_DEBUG(path.string() + " " + written.error().localizedDescription());
        }
    }
    // Relative to the objects data folder, for example "KEY/images/NAME.jpg". It uses the final
    // file name, so it must be built after the free name is chosen.
    const std::string key =
        primaryKey() + "/" + std::string(rp::kImagesFolder) + "/" + path.filename().string();
    if (auto provider = ModelEnvironment::shared()->openProfileProvider()) {
        if (auto logic = provider->getLogicForType("OVAttachment")) {
            auto record = OVAttachment::attachmentWithPrimaryKey(key, key);
            if (logic->getObject(key)) {
                logic->editObject(record);
            } else {
                logic->addObject(record);
            }
        }
    }
    if (attachment->picture()) {
        (void)files.writeAtomically(thumbnailPath(path), attachment->picture()->pngData());
    }
    return true;
}

void BaseModelObject::removeImage(const std::shared_ptr<ImageAttachment>& attachment,
                                  bool removeFromArray) {
    if (!attachment) {
        return;
    }
    auto& files = fnd::FileManager::defaultManager();
    if (attachment->path()) {
        (void)files.removeItem(*attachment->path());
        (void)files.removeItem(thumbnailPath(*attachment->path()));
    }
    if (removeFromArray && imageList_->items()) {
        // Compares pointers, so another attachment object with the same path stays listed.
        std::erase(*imageList_->items(), fnd::ObjectPtr(attachment));
        rp::sortByDate(*imageList_->items());
    }
}

void BaseModelObject::clearImageArray() {
    // Walks over a copy and leaves unlisting to the assignment below. A list that was never loaded
    // counts as empty here, so files in its folder stay.
    for (const fnd::ObjectPtr& element :
         imageList_->items().value_or(std::vector<fnd::ObjectPtr>())) {
        removeImage(std::dynamic_pointer_cast<ImageAttachment>(element), false);
    }
    imageList_->items() = std::vector<fnd::ObjectPtr>();
}

cg::ImagePtr BaseModelObject::scale(const cg::ImagePtr& image, fnd::Size size, bool crop) {
    if (!image) {
        return nullptr;
    }
    const fnd::Size own = image->size();
    fnd::Size box = size;
    // An 800 by 600 picture turns the 360 by 480 box into 480 by 360, so less of it is cut away.
    if (size.width < size.height && own.width > own.height && !crop) {
        box = {size.height, size.width};
    }
    cg::ImageContextScope scope(box, false, 1);
    if (!scope) {
        return nullptr;
    }
    if (own == box) {
        image->drawInRect(fnd::Rect(0, 0, box.width, box.height));
    } else {
        // The larger factor fills the box in both directions. A 1000 by 500 picture in a 480 by
        // 360 box has factors 0.48 and 0.72; with 0.72 it is drawn 720 by 360 at x = -120, losing
        // 120 on either side.
        const double factor = std::max(box.width / own.width, box.height / own.height);
        const fnd::Size drawn{own.width * factor, own.height * factor};
        image->drawInRect(fnd::Rect((box.width - drawn.width) / 2, (box.height - drawn.height) / 2,
                                    drawn.width, drawn.height));
    }
    return scope.image();
}

}  // namespace orv
