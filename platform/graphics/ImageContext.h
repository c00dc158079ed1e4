#pragma once

#include <memory>

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

namespace cg {

// The stack of current drawing contexts, one stack per thread: `begin`
// pushes a new bitmap context, `current` is the top, `image` takes a picture
// of it and `end` pops it. Code that draws "into the current context" (the
// image operations, `Image::drawInRect`) draws into the top.
class ImageContext {
public:
    // Pushes a bitmap of `size` points at `scale` pixels a point (the main
    // screen's scale when 0 or less), clear unless opaque. When no bitmap can
    // be made (an empty or absurd size) an empty entry is pushed, so that
    // `end` still balances and `current` and `image` answer none.
    static void begin(fnd::Size size, bool opaque, double scale);
    // The top of this thread's stack; none when it is empty or the top is
    // an empty entry.
    static std::shared_ptr<Context> current();
    // A picture of the top bitmap context at its scale; none otherwise.
    static std::shared_ptr<Image> image();
    // Pops the top entry; nothing when the stack is empty.
    static void end();
    // Makes an existing context current until the matching `pop`.
    static void push(std::shared_ptr<Context> context);
    static void pop();

    // The main screen's scale, which image contexts begun with scale 0 take.
    // The UI environment sets it; 1 until then.
    static double mainScreenScale();
    static void setMainScreenScale(double scale);
};

// Begins an image context for the scope's lifetime.
class ImageContextScope {
public:
    ImageContextScope(fnd::Size size, bool opaque, double scale);
    ~ImageContextScope();
    ImageContextScope(const ImageContextScope&) = delete;
    ImageContextScope& operator=(const ImageContextScope&) = delete;

    // False when no bitmap could be made.
    explicit operator bool() const { return context_ != nullptr; }
    Context& context() const { return *context_; }
    std::shared_ptr<Image> image() const { return context_ ? context_->makeImage() : nullptr; }

private:
    std::shared_ptr<Context> context_;
};

}  // namespace cg
