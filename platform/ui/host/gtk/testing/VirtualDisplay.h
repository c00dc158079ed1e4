#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui::gtk::testing {

// A private X server (Xvfb) for tests of windows: started on a display number the server
// chooses, ended with the object. No display of the machine is used or assumed.
class VirtualDisplay {
public:
    // A server with one screen of `width` × `height` pixels at 24 bits; null with `whyNot` set
    // when none can start (no Xvfb installed, the server refused).
    static std::unique_ptr<VirtualDisplay> start(int width, int height, std::string& whyNot);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }

private:
    VirtualDisplay(int pid, std::string name) : pid_(pid), name_(std::move(name)) {}
    int pid_;
    std::string name_;
};

// A private session bus (dbus-daemon) for tests of desktop services, ended with the object.
class SessionBus {
public:
    static std::unique_ptr<SessionBus> start(std::string& whyNot);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // For DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return address_; }

private:
    SessionBus(int pid, std::string address) : pid_(pid), address_(std::move(address)) {}
    int pid_;
    std::string address_;
};

// Whether `program` is found on PATH.
bool programExists(const std::string& program);

struct CommandResult {
    int status = -1;
    std::string output;
};
// Runs `arguments` (the program found on PATH) with `environment` ("NAME=value") over this
// process's own and answers its exit status and standard output.
CommandResult runCommand(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment = {});

// A picture of the screen or a window: straight 8-bit RGB in rows from the top.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3

    // The pixel at (x, y), as 0xRRGGBB.
    uint32_t at(int x, int y) const;
};
// Reads the output of `xwd` (TrueColor, 24 or 32 bits a pixel, either byte order); none when
// the bytes are not such a dump.
std::optional<Screenshot> readWindowDump(const std::string& bytes);
// The window `windowId` (or the root window when empty) of `display` through `xwd`.
std::optional<Screenshot> captureWindow(const std::string& display, const std::string& windowId);

}  // namespace ui::gtk::testing
