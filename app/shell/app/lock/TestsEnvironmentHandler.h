#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace orv {

// Adjusts a few settings from the process environment when the application runs under a test
// harness ("TESTING" true), and can make a fresh profile for it. Nothing calls it by itself: the
// caller hands it the process's arguments and environment.
//
// A value reads as true by the platform's boolean reading: a string after leading blanks, an
// optional sign and leading zeros begins with Y, y, T, t or a digit 1 to 9; a number is not 0.
// A missing key reads as false.
class TestsEnvironmentHandler {
public:
    static void handleAppArgs(const std::vector<std::string>& arguments,
                              const fnd::Value::Dictionary& environment);
    // Called once when the next profile database is loaded after "createTestAccount" asked for a
    // profile: makes it.
    static void didLoadDataProvider();
    // Makes a profile named by its own key, adds it to the profile list without sending it to
    // any sync service, makes it the last profile and opens its new database in the open
    // profile's provider.
    static void createNewAccount();
};

}  // namespace orv
