/*
 * Turns icon entries into pictures and keeps the results in a map that is touched on the loader's
 * serial queue. A request looks in the map there, renders on a miss and posts the answer to the
 * main queue. The memory warning and the cached count go through the same queue, so the map needs
 * no lock. Destruction waits for that queue, because its blocks use the loader through a plain
 * pointer.
 */
#include "app/features/lists/guides/IconManagerLoader.h"

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"

namespace orv {

std::string iconNameOfEntry(const IconEntry& entry) {
    if (const auto* number = std::get_if<int64_t>(&entry)) {
        return std::to_string(*number);
    }
    return std::get<std::string>(entry);
}

const std::shared_ptr<IconManagerLoader>& IconManagerLoader::sharedInstance() {
    // Lives for the process: never torn down while a late request may still reach it.
    static const auto* loader =
        new std::shared_ptr<IconManagerLoader>(std::make_shared<IconManagerLoader>());
    return *loader;
}

IconManagerLoader::IconManagerLoader() {
    memoryWarning_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kApplicationDidReceiveMemoryWarningNotification,
        [this](const fnd::Notification&) { receiveMemoryWarning(); });
}

IconManagerLoader::~IconManagerLoader() {
    // Goes first, so that no warning can queue new work behind the wait below.
    fnd::NotificationCenter::defaultCenter().removeObserver(memoryWarning_);
    // Requests still queued hold no reference to the loader's cache once it is gone.
    q_loadData()->sync([] {});
}

void IconManagerLoader::loadImageFrom(const IconEntry& entry, Completion completion) {
    // The entry is copied, since the caller's reference may be gone when the block runs.
    q_loadData()->async([this, entry, completion = std::move(completion)] {
        cg::ImagePtr image;
        if (auto found = iconDictionary_.find(entry); found != iconDictionary_.end()) {
            image = found->second;
        } else {
            image = makeImageFromItem(entry);
            // A failed rendering is not kept, so the next request for that entry tries again.
            if (image) {
                iconDictionary_[entry] = image;
            }
        }
        if (!completion) {
            return;
        }
        // This block holds no pointer to the loader and may run after it is gone.
        dispatchAsyncOnMainQueue([completion, image, entry] { completion(image, entry); });
    });
}

cg::ImagePtr IconManagerLoader::makeImageFromItem(const IconEntry& entry) {
    if (const auto* number = std::get_if<int64_t>(&entry)) {
        auto picture = cg::Image::imageNamed(std::to_string(*number));
        // As a template the picture takes the tint of the view that shows it.
        return picture ? picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                       : nullptr;
    }
    auto provider = std::dynamic_pointer_cast<DatabaseProvider>(
        ModelEnvironment::shared()->openProfileProvider());
    if (!provider) {
        return nullptr;
    }
    const auto data = provider->getImageByName(std::get<std::string>(entry));
    auto picture = data ? cg::Image::imageWithData(*data) : nullptr;
    if (!picture) {
        return nullptr;
    }
    return UIImageExtensions::circularImageWithRect(picture, {0, 0, kImageSize, kImageSize},
                                                    true);
}

void IconManagerLoader::receiveMemoryWarning() {
    q_loadData()->async([this] { iconDictionary_.clear(); });
}

void IconManagerLoader::waitUntilIdle() {
    q_loadData()->sync([] {});
}

size_t IconManagerLoader::cachedCount() {
    size_t count = 0;
    // Waits for the block, so the captured local is still alive; a call from the loader's own
    // queue would wait for itself.
    q_loadData()->sync([this, &count] { count = iconDictionary_.size(); });
    return count;
}

}  // namespace orv
