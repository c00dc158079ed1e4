/*
 * Keeps a stack of drawing contexts for each thread and one main-screen scale for the whole
 * process. Begun image contexts and pushed existing contexts share the stack, so every begin or
 * push needs its own end or pop, in reverse order and on the same thread.
 */
#include "platform/graphics/ImageContext.h"

#include <atomic>
#include <vector>

namespace cg {

namespace {

struct StackEntry {
    std::shared_ptr<Context> context;  // none for a begin that made no bitmap
    bool isImageContext = false;
};

std::vector<StackEntry>& threadStack() {
    thread_local std::vector<StackEntry> stack;
    return stack;
}

std::atomic<double>& mainScale() {
    static std::atomic<double> scale{1.0};
    return scale;
}

}  // namespace

void ImageContext::begin(fnd::Size size, bool opaque, double scale) {
    // Written as a negated test so that a NaN scale also falls back to the main screen's.
    if (!(scale > 0)) {
        scale = mainScreenScale();
    }
    threadStack().push_back({Context::createBitmap(size, scale, opaque), true});
}

std::shared_ptr<Context> ImageContext::current() {
    auto& stack = threadStack();
    return stack.empty() ? nullptr : stack.back().context;
}

std::shared_ptr<Image> ImageContext::image() {
    auto& stack = threadStack();
    // A pushed context can be current and drawn into, yet gives no picture here.
    if (stack.empty() || !stack.back().isImageContext || !stack.back().context) {
        return nullptr;
    }
    return stack.back().context->makeImage();
}

void ImageContext::end() {
    auto& stack = threadStack();
    if (!stack.empty()) {
        stack.pop_back();
    }
}

void ImageContext::push(std::shared_ptr<Context> context) {
    threadStack().push_back({std::move(context), false});
}

void ImageContext::pop() {
    end();
}

double ImageContext::mainScreenScale() {
    return mainScale().load();
}

void ImageContext::setMainScreenScale(double scale) {
    // Zero, negative and NaN scales are ignored, so the fallback used by begin stays positive.
    if (scale > 0) {
        mainScale().store(scale);
    }
}

ImageContextScope::ImageContextScope(fnd::Size size, bool opaque, double scale) {
    ImageContext::begin(size, opaque, scale);
    context_ = ImageContext::current();
}

ImageContextScope::~ImageContextScope() {
    ImageContext::end();
}

}  // namespace cg
