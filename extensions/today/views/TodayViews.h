#pragma once

namespace orv::today {

// Registers the views' layouts ("TitleView", "AmountTitleView", "Keyboard" and the category
// cell's). Called once at start-up.
void registerTodayViews();

// Makes the main bundle's pictures, with the application's built-in category and account
// pictures beside them, the named pictures. Called once the extension's bundle is the main one.
void useTodayPictures();

}  // namespace orv::today
