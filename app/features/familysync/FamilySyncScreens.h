#pragma once

namespace orv {

// The family-sync screens' start-up: their classes, the layouts "FSAdViewController" and
// "FSAdPageView", the registry id "FSAdViewController" and the route
// `routes::FamilySyncIntroduction`. Called once by the program at start-up, on the main thread.
class FamilySyncScreens {
public:
    FamilySyncScreens() = delete;
    static void registerServices();
};

}  // namespace orv
