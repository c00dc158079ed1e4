/*
 * Keeps a window size in a small text file between runs and passes size changes on to the
 * application's environment. Reading and writing share one clamping rule, so a size below the
 * minimum is raised whichever way it travels. Applying a size is separate: it touches no file and
 * does not clamp.
 */
#include "platform/ui/host/gtk/WindowState.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/Environment.h"

namespace ui::gtk {
namespace {

// Sizes beyond any screen are not sizes someone kept.
constexpr double kLargestSide = 100000;

}  // namespace

std::optional<fnd::Size> WindowState::readSize(const std::filesystem::path& folder) {
    auto contents = fnd::FileManager::defaultManager().contentsOfFile(folder / kSizeFileName);
    if (!contents.ok()) {
        return std::nullopt;
    }
    const fnd::Data& data = contents.value();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data.bytes()), data.length()));
    double width = 0;
    double height = 0;
    std::string rest;
    // The extra read must fail: "900 700 5" is refused because something follows the height, while
    // a final newline is skipped as white space. The limits then refuse values that parse but make
    // no sense, such as 1e9.
    if (!(in >> width >> height) || (in >> rest) || !std::isfinite(width) ||
        !std::isfinite(height) || width <= 0 || height <= 0 || width > kLargestSide ||
        height > kLargestSide) {
        return std::nullopt;
    }
    return clamped({width, height});
}

bool WindowState::writeSize(const std::filesystem::path& folder, fnd::Size size) {
    auto& files = fnd::FileManager::defaultManager();
    if (!files.fileExists(folder) && !files.createDirectory(folder, true).ok()) {
        return false;
    }
    const fnd::Size kept = clamped(size);
    std::ostringstream out;
    out << kept.width << ' ' << kept.height << '\n';
    const std::string text = out.str();
    return files.writeAtomically(folder / kSizeFileName, fnd::Data(text.data(), text.size())).ok();
}

fnd::Size WindowState::clamped(fnd::Size size) {
    // {900.4, 500} becomes {900, 600}. A NaN side also yields the minimum, because std::max keeps
    // its first argument when the comparison is false.
    return {std::max(kMinimumSize.width, std::round(size.width)),
            std::max(kMinimumSize.height, std::round(size.height))};
}

bool WindowState::applySize(Application& application, fnd::Size size) {
    const Environment& current = Environment::current();
    // An equal size stops here, so repeated reports of one size do not change the environment
    // again.
    if (size.width <= 0 || size.height <= 0 || current.screenSize == size) {
        return false;
    }
    application.changeEnvironment(current.resized(size));
    return true;
}

}  // namespace ui::gtk
