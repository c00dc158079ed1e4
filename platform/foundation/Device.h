#pragma once

#include <cstdint>
#include <string>

namespace fnd {

// The device family the interface is laid out for, with the platform's values.
enum class UserInterfaceIdiom : int64_t { Unspecified = -1, Phone = 0, Pad = 1 };

// The device the application runs on, as far as code below the interface layer asks about it:
// its interface idiom and the name its owner gave it. One process-wide value, a phone until the
// program's configuration or a test (testing::DeviceScope) says otherwise; the interface layer's
// environment reads and sets the same idiom. Safe from any thread.
class Device {
public:
    Device() = delete;

    static UserInterfaceIdiom userInterfaceIdiom();
    static void setUserInterfaceIdiom(UserInterfaceIdiom idiom);
    static bool isPad() { return userInterfaceIdiom() == UserInterfaceIdiom::Pad; }

    // The longer side of the main screen in points (812 until set); the interface layer's
    // environment sets it with the screen size.
    static double screenLongerSide();
    static void setScreenLongerSide(double points);

    // The device's name ("Orvane device" until set).
    static std::string name();
    static void setName(std::string name);

    // "phone" and "pad" (any case) name their idioms; anything else is Unspecified.
    static UserInterfaceIdiom idiomFromString(const std::string& text);
};

}  // namespace fnd
