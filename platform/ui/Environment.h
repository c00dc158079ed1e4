#pragma once

#include <cstdint>

#include "platform/foundation/Device.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/EdgeInsets.h"

namespace ui {

// The device family the interface is laid out for: the foundation's device idiom.
using UserInterfaceIdiom = fnd::UserInterfaceIdiom;

enum class UserInterfaceSizeClass : int64_t { Unspecified = 0, Compact = 1, Regular = 2 };

enum class UserInterfaceLayoutDirection : int64_t { LeftToRight = 0, RightToLeft = 1 };

enum class ForceTouchCapability : int64_t { Unknown = 0, Unavailable = 1, Available = 2 };

// The device the interface runs on, as far as the interface reads it: one
// process-wide value that the program sets at start-up and each test sets
// through ui::testing::EnvironmentScope. Its idiom is the foundation's device
// idiom (fnd::Device), which code below this layer reads: setting the
// environment sets it, and the environment in force reports it.
struct Environment {
    // The lowest system version the application supports; the environment
    // never reports an older one, so version checks below it are dead code.
    static constexpr double kMinimumSystemVersion = 14.0;

    UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
    // The main screen's size in points (portrait on a phone) and its scale.
    fnd::Size screenSize{375, 812};
    double screenScale = 3;
    double systemVersion = kMinimumSystemVersion;
    // The language's direction: right to left for Arabic, Hebrew and the like.
    UserInterfaceLayoutDirection layoutDirection = UserInterfaceLayoutDirection::LeftToRight;
    UserInterfaceSizeClass horizontalSizeClass = UserInterfaceSizeClass::Compact;
    UserInterfaceSizeClass verticalSizeClass = UserInterfaceSizeClass::Regular;
    // The insets of the screen's safe area (status bar, rounded corners,
    // home indicator), which full-screen windows take as theirs.
    cg::EdgeInsets safeAreaInsets{44, 0, 34, 0};
    // The status bar's height (0 when it is hidden).
    double statusBarHeight = 44;
    ForceTouchCapability forceTouchCapability = ForceTouchCapability::Unavailable;

    // A phone with a 375 x 812 screen at 3x (the defaults above).
    static Environment phone();
    // A phone without rounded corners: 375 x 667 at 2x, 20-point status bar.
    static Environment classicPhone();
    // A tablet: 768 x 1024 at 2x, regular in both directions, 20-point
    // status bar, no bottom inset.
    static Environment pad();

    // Narrower than this, a tablet's window shares the screen and is compact in width.
    static constexpr double kRegularWidthMinimum = 700;
    // The width class of a window `width` points wide on `idiom`: a tablet is regular from
    // kRegularWidthMinimum on and compact below it (the split screen's sizes); a phone in
    // portrait is always compact.
    static UserInterfaceSizeClass horizontalSizeClassForWidth(UserInterfaceIdiom idiom,
                                                              double width);
    // This environment with a screen of `size` points and the width class that size has.
    Environment resized(fnd::Size size) const;

    bool isPad() const { return idiom == UserInterfaceIdiom::Pad; }
    bool isRightToLeft() const {
        return layoutDirection == UserInterfaceLayoutDirection::RightToLeft;
    }
    fnd::Rect screenBounds() const { return fnd::Rect(0, 0, screenSize.width, screenSize.height); }
    // Whether the system is at least `version`; always true up to the minimum.
    bool isSystemVersionAtLeast(double version) const { return systemVersion >= version; }

    // The environment in force (phone() until one is set).
    static const Environment& current();
    // Replaces the environment (and the scale image contexts take for the
    // screen's); a system version below the minimum is raised to it.
    static void setCurrent(const Environment& environment);
};

}  // namespace ui
