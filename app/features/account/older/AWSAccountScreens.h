#pragma once

namespace orv {

// Registers the older flow's sign-in and registration sheets and their pages under "AWS",
// with the screens of the libraries they show (welcome, grouped code, device list, two-factor).
void registerAWSAccountScreens();

}  // namespace orv
