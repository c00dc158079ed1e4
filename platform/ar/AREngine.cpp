#include "platform/ar/AREngine.h"

#include <map>
#include <mutex>

#include "platform/ar/RecordingAREngine.h"

namespace ar {
namespace {

struct LoaderState {
    std::mutex mutex;
    AREngineLoader::Factory factory;
    std::map<std::filesystem::path, std::shared_ptr<FrameworkBundle>> bundles;
};

LoaderState& state() {
    static LoaderState shared;
    return shared;
}

}  // namespace

std::shared_ptr<FrameworkBundle> AREngineLoader::bundleWithPath(const std::filesystem::path& path) {
    auto& loader = state();
    std::lock_guard lock(loader.mutex);
    auto& bundle = loader.bundles[path];
    if (!bundle) {
        // Runs with the mutex held, so a factory must not call the loader itself. A null answer is
        // asked for again next time.
        bundle = loader.factory ? loader.factory(path) : RecordingAREngine::create(path.string());
    }
    return bundle;
}

void AREngineLoader::setFactory(Factory factory) {
    auto& loader = state();
    std::lock_guard lock(loader.mutex);
    loader.factory = std::move(factory);
    loader.bundles.clear();
}

}  // namespace ar
