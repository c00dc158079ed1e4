#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "app/core/foundation/objects/OVLoadQueues.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"

namespace orv {

// One entry of the icon grid: a built-in icon by its number, or a custom image by its key.
using IconEntry = std::variant<int64_t, std::string>;

// The icon name an item stores for an entry: a number as its decimal text, a key as it is.
std::string iconNameOfEntry(const IconEntry& entry);

// Renders the icons of the grid off the main thread and keeps them. Every request and every
// cache access runs on the loader's own serial queue, in the order made; the answer comes back
// on the main queue. A memory warning empties the cache (on the same queue).
class IconManagerLoader : public OVLoadQueues {
public:
    using Completion = std::function<void(cg::ImagePtr image, const IconEntry& entry)>;

    // The side of a rendered custom image, in points.
    static constexpr double kImageSize = 30;

    static const std::shared_ptr<IconManagerLoader>& sharedInstance();

    IconManagerLoader();
    ~IconManagerLoader() override;
    IconManagerLoader(const IconManagerLoader&) = delete;
    IconManagerLoader& operator=(const IconManagerLoader&) = delete;

    double imageSize() const { return kImageSize; }

    // Looks the entry up, renders it on a miss (keeping what rendering gave), then calls
    // `completion` on the main queue with the image, none when there is none.
    void loadImageFrom(const IconEntry& entry, Completion completion);
    // A built-in icon: its picture resource, as a template; a custom key: the open profile's
    // picture drawn as a circle over the placeholder colour. None when nothing is found.
    static cg::ImagePtr makeImageFromItem(const IconEntry& entry);

    // Empties the cache (on the loader's queue).
    void receiveMemoryWarning();
    // Waits until the requests made so far have been rendered (tests).
    void waitUntilIdle();
    // Entries cached now (tests).
    size_t cachedCount();

private:
    std::map<IconEntry, cg::ImagePtr> iconDictionary_;
    fnd::NotificationObserverToken memoryWarning_;
};

}  // namespace orv
