/*
 * Shows an Application in a GTK window and runs it on the GLib main loop. prepare() settles
 * animation mode, keyboard and screen size, which buildWindow() later reads; run() connects the
 * sources, blocks until the loop quits and then takes everything down. GTK events become touches,
 * key input or edit commands for the key window, and handlers that may have altered the interface
 * call Impl::changed() to redraw and follow its new state. Callbacks hold a plain pointer to Impl,
 * so run() removes the sources and destroys the window before it returns.
 */
#include "platform/ui/host/gtk/WindowHost.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <optional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/EditCommands.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/host/gtk/DesktopClipboard.h"
#include "platform/ui/host/gtk/DesktopPrinting.h"
#include "platform/ui/host/gtk/DesktopSharing.h"
#include "platform/ui/host/gtk/KeyCommands.h"
#include "platform/ui/host/gtk/PointerInput.h"
#include "platform/ui/host/gtk/WindowPainter.h"
#include "platform/ui/host/gtk/WindowState.h"

namespace ui::gtk {
namespace {

// The main dispatch queue as a GLib source: ready whenever a task waits; the run loop's wake
// handler wakes the GLib loop when a task is posted from any thread.
struct MainQueueSource {
    // Must stay the first member: GLib allocates the whole struct but hands out a GSource pointer,
    // which queueDispatch() casts back.
    GSource source;
    WindowHost::Impl* impl;
};

}  // namespace

// The state behind the host, reached from GTK and GLib callbacks through their data pointer.
// Widget pointers are null until buildWindow() has run and again after run() has taken the window
// down, so code that can run outside that time tests them first. Source ids are 0 while nothing is
// armed.
struct WindowHost::Impl {
    WindowHost* host = nullptr;
    Application* application = nullptr;
    GtkApplication* app = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* menuBar = nullptr;
    GtkWidget* area = nullptr;
    // Owned here: run() gives up this reference itself, apart from the one the key controller
    // holds.
    GtkIMContext* im = nullptr;
    // Borrowed: the drawing area owns the gesture once it is added as a controller.
    GtkGesture* drag = nullptr;
    GSource* queueSource = nullptr;
    // Nonzero while animationTick() is installed; it keeps changed() from adding a second
    // callback.
    guint tickId = 0;
    // The pending idle that reports the first frame, kept so that run() can remove it if the loop
    // ends before it fires.
    guint firstFrameIdle = 0;
    guint notificationTimer = 0;
    // The fire date the notification timer was armed for.
    std::optional<double> notificationTimerFor;
    // Set to 0 by readControl() when the input ends, which tells the watch's callback to remove
    // itself.
    guint controlWatch = 0;
    guint signalWatches[2] = {0, 0};
    // Bytes read from the control input that do not yet end in a newline.
    std::string controlPending;
    std::unique_ptr<PointerInput> pointer;
    std::unique_ptr<DesktopClipboard> clipboard;
    std::unique_ptr<DesktopSharing> sharing;
    std::unique_ptr<DesktopPrinting> printing;
    // In the area's own coordinates, not the window's; the scroll handler converts it when it
    // needs it.
    fnd::Point lastPointer;
    // Set once the application is being ended. quit() then does nothing, and readControl() drops
    // the lines still waiting.
    bool terminating = false;
    bool firstFrameReported = false;
    // The focus state last told to the input method, so that it hears of changes alone.
    bool inputFocused = false;

    // Null while the application has no key window, so callers test the result. It is asked for
    // anew each time, because the key window can change between two events.
    std::shared_ptr<Window> shownWindow() const {
        return Application::sharedApplication()->keyWindow();
    }

    // After anything may have changed the interface: redraw, keep animations moving, follow a
    // new key window, arm the next notification.
    void changed();
    // Refreshes the interface when at least one task ran; an empty run costs no redraw.
    void drainMainQueue() {
        if (fnd::RunLoop::main().runUntilIdle() > 0) {
            changed();
        }
    }
    void followKeyWindow();
    void followFirstResponder();
    void updateActions();
    void areaResized(int width, int height);
    void chooseFileToOpen();
    bool openDroppedFiles(const GValue* value);
    void printFrontScreen();
    void edit(EditCommand command);
    bool showTextMenu(const fnd::Point& point);
    void addActions();
    GtkWidget* makeMenuBar();
    void drawInto(cairo_t* cr, int width, int height);
    void reportFirstFrame();
    fnd::Point windowPoint(double x, double y) const;
    void armNotificationTimer();
    void sendDesktopNotification(const un::Notification& notification);
    bool keyPressed(guint keyval, GdkModifierType state);
    void readControl();
    void buildWindow();
};

namespace {

// The timeout of -1 says that this source has no deadline of its own. The loop may then sleep
// until another source or the wake handler stirs it, and the pending count decides whether to
// dispatch at once.
gboolean queuePrepare(GSource* /*source*/, gint* timeout) {
    *timeout = -1;
    return fnd::RunLoop::main().pendingCount() > 0;
}

// Asked again after the poll, since a task may have been posted while the loop slept.
gboolean queueCheck(GSource* /*source*/) {
    return fnd::RunLoop::main().pendingCount() > 0;
}

// GLib's callback argument is unused: no callback is set on this source, and the target comes from
// the struct itself. Continuing keeps the source attached for the next task.
gboolean queueDispatch(GSource* source, GSourceFunc /*callback*/, gpointer /*data*/) {
    reinterpret_cast<MainQueueSource*>(source)->impl->drainMainQueue();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs mainQueueSourceFuncs = {queuePrepare, queueCheck, queueDispatch, nullptr, nullptr,
                                     nullptr};

// Runs once a frame while a timed animation is under way. The end time is read after the queue has
// been drained, so an animation started by a finished one's completion keeps the tick going. On
// stopping, tickId is cleared so that changed() can install the callback again.
gboolean animationTick(GtkWidget* widget, GdkFrameClock* /*clock*/, gpointer data) {
    auto* impl = static_cast<WindowHost::Impl*>(data);
    gtk_widget_queue_draw(widget);
    // Timed animations complete through the main queue: let what they finished run now.
    fnd::RunLoop::main().runUntilIdle();
    if (Animation::now() < Animation::runningUntil()) {
        return G_SOURCE_CONTINUE;
    }
    impl->tickId = 0;
    return G_SOURCE_REMOVE;
}

void drawArea(GtkDrawingArea* /*area*/, cairo_t* cr, int width, int height, gpointer data) {
    static_cast<WindowHost::Impl*>(data)->drawInto(cr, width, height);
}

}  // namespace

// The common last step after events, tasks and timers. Without the drawing area it does nothing,
// so openFile() may call it before the window is built or after it is gone. The key window is
// followed first, since the steps after it act on that window.
void WindowHost::Impl::changed() {
    if (!area) {
        return;
    }
    followKeyWindow();
    followFirstResponder();
    updateActions();
    gtk_widget_queue_draw(area);
    // The tick is installed on demand and removes itself, so an idle interface asks for no frames.
    if (!tickId && Animation::now() < Animation::runningUntil()) {
        tickId = gtk_widget_add_tick_callback(area, animationTick, this, nullptr);
    }
    armNotificationTimer();
}

// A changed key window cancels a touch in progress, as PointerInput::setWindow() does; the same
// window again has no effect.
void WindowHost::Impl::followKeyWindow() {
    if (pointer) {
        pointer->setWindow(shownWindow());
    }
}

// The menu's commands are offered while they can act: the edit commands on the first
// responder, Print where a screen shown can print.
void WindowHost::Impl::updateActions() {
    if (!app) {
        return;
    }
    auto window = shownWindow();
    // A name with no action in the map is passed over. Disabling an action greys its menu item and
    // stops its accelerator as well.
    const auto enable = [this](const char* name, bool enabled) {
        if (GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app), name)) {
            g_simple_action_set_enabled(G_SIMPLE_ACTION(action), enabled);
        }
    };
    enable("cut", window && EditCommands::canPerform(EditCommand::Cut, *window));
    enable("copy", window && EditCommands::canPerform(EditCommand::Copy, *window));
    enable("paste", window && EditCommands::canPerform(EditCommand::Paste, *window));
    enable("print", window && EditCommands::printTarget(*window) != nullptr);
    // Depends on the options alone: with no file types to open, the command stays off whatever the
    // window shows.
    enable("open", !host->options_.openableFiles.empty());
}

// The drawing area took a new size: the interface is laid out for it.
void WindowHost::Impl::areaResized(int width, int height) {
    if (!application || width <= 0 || height <= 0) {
        return;
    }
    if (WindowState::applySize(*application,
                               {static_cast<double>(width), static_cast<double>(height)})) {
        fnd::RunLoop::main().runUntilIdle();
        changed();
    }
}

// The input method has the keyboard while a field that takes key input is first responder.
void WindowHost::Impl::followFirstResponder() {
    auto window = shownWindow();
    const bool wantsKeys =
        window && std::dynamic_pointer_cast<KeyInput>(window->firstResponder()) != nullptr;
    if (!im || wantsKeys == inputFocused) {
        return;
    }
    inputFocused = wantsKeys;
    if (wantsKeys) {
        gtk_im_context_focus_in(im);
    } else {
        gtk_im_context_focus_out(im);
    }
}

// The window's own size is passed as the widget's size, so both ratios are 1 and the origin of the
// bounds is all that is added. A window whose bounds start at (0, 20) maps (5, 5) to (5, 25).
fnd::Point WindowHost::Impl::windowPoint(double x, double y) const {
    auto window = shownWindow();
    if (!window) {
        return {x, y};
    }
    // The window shows point for point (see drawInto).
    return windowPointOfWidgetPoint({x, y}, window->bounds().size, window->bounds());
}

void WindowHost::Impl::drawInto(cairo_t* cr, int width, int height) {
    auto window = shownWindow();
    // With no key window the area is painted white. This returns before the frame count, so a
    // blank area is not reported as the first frame.
    if (!window) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        return;
    }
    // Point for point from the top left: a window that covers the screen has the area's size,
    // a smaller one shows at its own size.
    (void)width;
    (void)height;
    // Rounded up, so that a fractional size keeps its last partial row and column: 320.5 points
    // give 321. The scale factor is passed on separately and is at least 1.
    const fnd::Size size = window->bounds().size;
    WindowPainter::paint(*window, cr, static_cast<int>(std::ceil(size.width)),
                         static_cast<int>(std::ceil(size.height)),
                         std::max(1, gtk_widget_get_scale_factor(area)));
    ++host->framesDrawn_;
    // Low priority lets drawing and input that are already waiting go first. The flag is set here
    // rather than in the idle, so a second frame drawn meanwhile does not queue another report.
    if (!firstFrameReported) {
        firstFrameReported = true;
        // Told once the frame is on its way, outside the drawing.
        firstFrameIdle = g_idle_add_full(
            G_PRIORITY_LOW,
            [](gpointer data) -> gboolean {
                auto* impl = static_cast<WindowHost::Impl*>(data);
                impl->firstFrameIdle = 0;
                impl->reportFirstFrame();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }
}

// Gives the area's top left corner within the window's surface, in device pixels. An area at (0,
// 30) in the window, a surface offset of (10, 10) and a scale of 2 give (20, 80) and 2.
void WindowHost::Impl::reportFirstFrame() {
    if (!host->options_.firstFrame || !area || !window) {
        return;
    }
    double x = 0;
    double y = 0;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_translate_coordinates(area, window, 0, 0, &x, &y);
    G_GNUC_END_IGNORE_DEPRECATIONS
    double surfaceX = 0;
    double surfaceY = 0;
    // The surface can be larger than the window widget, for example by its shadow, so this offset
    // is added to the widget's position.
    gtk_native_get_surface_transform(GTK_NATIVE(window), &surfaceX, &surfaceY);
    const int scale = std::max(1, gtk_widget_get_scale_factor(area));
    host->options_.firstFrame(static_cast<int>((x + surfaceX) * scale),
                              static_cast<int>((y + surfaceY) * scale), scale);
}

// Keeps at most one timer, for the earliest date the notification center gives. A new earliest
// date replaces the timer, and no date at all removes it.
void WindowHost::Impl::armNotificationTimer() {
    // Asked after every change, so it keeps an armed timer whose date still comes first.
    const auto next = un::UserNotificationCenter::currentNotificationCenter()->nextFireDate();
    const std::optional<double> earliest =
        next ? std::optional<double>(next->timeIntervalSince1970()) : std::nullopt;
    // Dates are compared rather than remaining times, which would differ at each call and re-arm
    // the timer every time.
    if (notificationTimer && earliest == notificationTimerFor) {
        return;
    }
    if (notificationTimer) {
        g_source_remove(notificationTimer);
        notificationTimer = 0;
    }
    notificationTimerFor = earliest;
    if (!earliest) {
        return;
    }
    const double seconds =
        std::max(0.0, *earliest - fnd::Clock::current()->now().timeIntervalSince1970());
    // Whole milliseconds, rounded up so that the request is due when the timer fires.
    const double milliseconds = std::min(std::ceil(seconds * 1000), double(G_MAXINT));
    // A date already past gives 0 and fires on the next turn of the loop; 1.2345 seconds become
    // 1235 milliseconds. A wait beyond G_MAXINT milliseconds, about 24.8 days, is cut to that, and
    // changed() in the callback arms the rest.
    notificationTimer = g_timeout_add(
        static_cast<guint>(milliseconds),
        [](gpointer data) -> gboolean {
            auto* impl = static_cast<WindowHost::Impl*>(data);
            // Cleared before changed() runs: the source ends by returning G_SOURCE_REMOVE, so
            // arming the next timer must not try to remove it.
            impl->notificationTimer = 0;
            un::UserNotificationCenter::currentNotificationCenter()->deliverDueNotifications();
            impl->changed();
            return G_SOURCE_REMOVE;
        },
        this);
}

// Shows a delivered notification through the desktop. Subtitle and body share one text, since
// GNotification has a single body: "A" and "B" become two lines, and either one alone stands
// without a line break. A click on the notification or on one of its buttons comes back through
// the "app.respond" action that run() installs.
void WindowHost::Impl::sendDesktopNotification(const un::Notification& notification) {
    if (!app) {
        return;
    }
    const auto& request = notification.request;
    const auto& content = request.content;
    GNotification* desktop = g_notification_new(content.title.c_str());
    std::string body = content.subtitle;
    if (!content.body.empty()) {
        body += (body.empty() ? "" : "\n") + content.body;
    }
    if (!body.empty()) {
        g_notification_set_body(desktop, body.c_str());
    }
    // The target pairs the request with the chosen action, in the "(ss)" shape the respond action
    // declares. g_variant_new() returns a floating reference, which the notification takes over.
    g_notification_set_default_action_and_target_value(
        desktop, "app.respond",
        g_variant_new("(ss)", request.identifier.c_str(), un::kDefaultActionIdentifier));
    auto center = un::UserNotificationCenter::currentNotificationCenter();
    // Buttons come from the category whose identifier matches the content's; without a match the
    // notification has no buttons but keeps its default action.
    for (const auto& category : center->notificationCategories()) {
        if (category.identifier != content.categoryIdentifier) {
            continue;
        }
        for (const auto& action : category.actions) {
            g_notification_add_button_with_target_value(
                desktop, action.title.c_str(), "app.respond",
                g_variant_new("(ss)", request.identifier.c_str(), action.identifier.c_str()));
        }
    }
    // The request's identifier serves as the notification's id, so sending the same request again
    // replaces the one on show.
    g_application_send_notification(G_APPLICATION(app), request.identifier.c_str(), desktop);
    g_object_unref(desktop);
}

// Handles keys the input method did not take. True ends the key's handling here; false lets GTK
// offer it further. Shortcuts with Control come first and work without a key window, while the
// plain keys need one.
bool WindowHost::Impl::keyPressed(guint keyval, GdkModifierType state) {
    auto window = shownWindow();
    const bool control = (state & GDK_CONTROL_MASK) != 0;
    if (control) {
        // The menu's shortcuts, also where the menu's own accelerators do not see the key.
        switch (gdk_keyval_to_lower(keyval)) {
            case GDK_KEY_q:
                host->quit();
                return true;
            case GDK_KEY_o:
                chooseFileToOpen();
                return true;
            case GDK_KEY_p:
                printFrontScreen();
                return true;
            case GDK_KEY_x:
                edit(EditCommand::Cut);
                return true;
            case GDK_KEY_c:
                edit(EditCommand::Copy);
                return true;
            case GDK_KEY_v:
                edit(EditCommand::Paste);
                return true;
            // Control with another key goes on to the plain keys, so Control+Tab still moves the
            // focus.
            default:
                break;
        }
    }
    if (!window) {
        return false;
    }
    switch (keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            Keyboard::shared().pressReturn();
            break;
        case GDK_KEY_BackSpace:
            Keyboard::shared().deleteBackward();
            break;
        // Shift+Tab commonly arrives as ISO_Left_Tab rather than as Tab with a modifier, so that
        // key value counts as backwards by itself. A plain or keypad Tab goes backwards when Shift
        // is held.
        case GDK_KEY_Tab:
        case GDK_KEY_KP_Tab:
        case GDK_KEY_ISO_Left_Tab:
            KeyCommands::focusNextField(
                *window, keyval == GDK_KEY_ISO_Left_Tab || (state & GDK_SHIFT_MASK) != 0);
            break;
        case GDK_KEY_Escape:
            KeyCommands::closeFrontScreen(*window);
            break;
        default:
            return false;
    }
    // Reached by the handled keys alone. Tasks they posted run before the redraw, so the frame
    // shows the outcome of the key.
    fnd::RunLoop::main().runUntilIdle();
    changed();
    return true;
}

// Opens the chooser and returns at once; the answer comes in the response handler. Each file type
// gets a filter of its own, and its extensions also go into the combined filter. Needs the window
// as parent, and does nothing when the options name no types.
void WindowHost::Impl::chooseFileToOpen() {
    const auto& types = host->options_.openableFiles;
    if (!window || types.empty()) {
        return;
    }
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        "Open statement or backup", GTK_WINDOW(window), GTK_FILE_CHOOSER_ACTION_OPEN, "_Open",
        "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // Everything the application opens first, then each kind alone.
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "Statements and backups");
    for (const auto& type : types) {
        GtkFileFilter* one = gtk_file_filter_new();
        gtk_file_filter_set_name(one, type.name.c_str());
        for (const auto& extension : type.extensions) {
            gtk_file_filter_add_suffix(all, extension.c_str());
            gtk_file_filter_add_suffix(one, extension.c_str());
        }
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), one);
        // The chooser keeps its own reference to each filter added, so the one from
        // gtk_file_filter_new() is given up here.
        g_object_unref(one);
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), all);
    // Makes the combined filter the one in force when the dialog opens.
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), all);
    g_object_unref(all);
    g_signal_connect(chooser, "response",
                     G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                         auto* impl = static_cast<WindowHost::Impl*>(data);
                         GFile* file = response == GTK_RESPONSE_ACCEPT
                                           ? gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))
                                           : nullptr;
                         // The file is fetched above, before this drops the reference from
                         // gtk_file_chooser_native_new(). Cancelling or closing the dialog gives
                         // no file and ends here.
                         g_object_unref(dialog);
                         if (!file) {
                             return;
                         }
                         char* uri = g_file_get_uri(file);
                         g_object_unref(file);
                         impl->host->openFile(uri);
                         g_free(uri);
                     }),
                     this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Turns a GTK drop into URIs for the host's openDroppedFiles(), which filters them by type. The
// result goes back to GTK as whether the drop was accepted.
bool WindowHost::Impl::openDroppedFiles(const GValue* value) {
    if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) {
        return false;
    }
    std::vector<std::string> urls;
    for (GSList* entry = gdk_file_list_get_files(static_cast<GdkFileList*>(g_value_get_boxed(value)));
         entry; entry = entry->next) {
        GFile* file = G_FILE(entry->data);
        // Files without a native path, such as some remote locations, are left out; the rest of
        // the drop goes on.
        if (!g_file_is_native(file)) {
            continue;
        }
        char* uri = g_file_get_uri(file);
        urls.emplace_back(uri);
        g_free(uri);
    }
    return host->openDroppedFiles(urls);
}

// Serves the menu item and Control+P alike. The key path does not pass through the action's
// enabled state, so the target is looked up again and may be absent.
void WindowHost::Impl::printFrontScreen() {
    auto window = shownWindow();
    if (auto target = window ? EditCommands::printTarget(*window) : nullptr) {
        target->printContent();
    }
    fnd::RunLoop::main().runUntilIdle();
    changed();
}

// The menu actions and the shortcuts in keyPressed() both end here, and the queue is drained so
// that the edit's follow-up work shows in the same redraw.
void WindowHost::Impl::edit(EditCommand command) {
    if (auto window = shownWindow()) {
        EditCommands::perform(command, *window);
    }
    fnd::RunLoop::main().runUntilIdle();
    changed();
}

// The secondary button on a text field opens its edit menu, as a long press does on the phone.
// False where no text field is under the point.
bool WindowHost::Impl::showTextMenu(const fnd::Point& point) {
    auto window = shownWindow();
    if (!window) {
        return false;
    }
    // Climbs from the view that was hit, so a press on a part inside a field still finds the
    // field. The nearest view taking key input decides, and nothing above it is asked.
    for (auto view = window->hitTest(point); view; view = view->superview()) {
        if (std::dynamic_pointer_cast<KeyInput>(view)) {
            const bool shown = EditMenu::showForField(view);
            fnd::RunLoop::main().runUntilIdle();
            changed();
            // When the menu did not open, this false lets the secondary button go on as a long
            // press.
            return shown;
        }
    }
    return false;
}

// Installs the application's commands from one table, each with its handler and its accelerator.
// The names must match the "app." names in makeMenuBar() and those updateActions() switches on and
// off. It needs app to exist, so run() calls it after creating the application.
void WindowHost::Impl::addActions() {
    struct Entry {
        const char* name;
        void (*activate)(WindowHost::Impl&);
        const char* accel;
    };
    // Static, because each action keeps a pointer to its entry and reads it when activated, long
    // after this method has returned. The lambdas capture nothing, which lets them convert to
    // plain function pointers.
    static const Entry kEntries[] = {
        {"open", [](WindowHost::Impl& impl) { impl.chooseFileToOpen(); }, "<Control>o"},
        {"print", [](WindowHost::Impl& impl) { impl.printFrontScreen(); }, "<Control>p"},
        {"quit", [](WindowHost::Impl& impl) { impl.host->quit(); }, "<Control>q"},
        {"cut", [](WindowHost::Impl& impl) { impl.edit(EditCommand::Cut); }, "<Control>x"},
        {"copy", [](WindowHost::Impl& impl) { impl.edit(EditCommand::Copy); }, "<Control>c"},
        {"paste", [](WindowHost::Impl& impl) { impl.edit(EditCommand::Paste); }, "<Control>v"},
    };
    for (const Entry& entry : kEntries) {
        GSimpleAction* action = g_simple_action_new(entry.name, nullptr);
        g_object_set_data(G_OBJECT(action), "orvane-entry", const_cast<Entry*>(&entry));
        g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction* action, GVariant*,
                                                            gpointer data) {
                             auto* entry =
                                 static_cast<Entry*>(g_object_get_data(G_OBJECT(action), "orvane-entry"));
                             entry->activate(*static_cast<WindowHost::Impl*>(data));
                         }),
                         this);
        g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
        // The action map holds its own reference from here on.
        g_object_unref(action);
        // GTK reads the accelerators up to the closing null and names the action with its "app."
        // prefix, as the menu does.
        const char* accels[] = {entry.accel, nullptr};
        const std::string detailed = std::string("app.") + entry.name;
        gtk_application_set_accels_for_action(app, detailed.c_str(), accels);
    }
}

// Builds the menu as a model of action names; GTK finds the actions by those names and greys the
// items whose action is disabled. Each submenu is released once it is appended, since its parent
// keeps a reference, and the finished bar is released once the widget holds it.
GtkWidget* WindowHost::Impl::makeMenuBar() {
    GMenu* bar = g_menu_new();
    GMenu* file = g_menu_new();
    g_menu_append(file, "_Open statement or backup\u2026", "app.open");
    g_menu_append(file, "_Print\u2026", "app.print");
    GMenu* end = g_menu_new();
    g_menu_append(end, "_Quit", "app.quit");
    // Quit goes into a section of its own, which GTK sets apart with a separator.
    g_menu_append_section(file, nullptr, G_MENU_MODEL(end));
    g_object_unref(end);
    g_menu_append_submenu(bar, "_File", G_MENU_MODEL(file));
    g_object_unref(file);
    GMenu* editing = g_menu_new();
    g_menu_append(editing, "Cu_t", "app.cut");
    g_menu_append(editing, "_Copy", "app.copy");
    g_menu_append(editing, "_Paste", "app.paste");
    g_menu_append_submenu(bar, "_Edit", G_MENU_MODEL(editing));
    g_object_unref(editing);
    GtkWidget* widget = gtk_popover_menu_bar_new_from_model(G_MENU_MODEL(bar));
    g_object_unref(bar);
    return widget;
}

// Reads once for each time the watch finds the descriptor ready, so it does not block for more
// input; a read broken off by a signal is repeated. What arrived is then split into lines, and an
// unfinished line waits in controlPending for the next call: "ab\ncd" hands on "ab" and keeps
// "cd".
void WindowHost::Impl::readControl() {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(host->options_.controlFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // The end of the control input ends the reading, not the application: a window
            // started from a desktop has nothing there.
            controlWatch = 0;
            return;
        }
        controlPending.append(buffer, static_cast<size_t>(got));
        break;
    }
    for (size_t newline = controlPending.find('\n'); newline != std::string::npos;
         newline = controlPending.find('\n')) {
        const std::string line = controlPending.substr(0, newline);
        // Taken out before the line is handled, so that controlPending holds just what is still to
        // come.
        controlPending.erase(0, newline + 1);
        // A line can end the application through the host's quit(); the lines after it are not
        // run.
        if (terminating) {
            return;
        }
        const bool goOn = host->options_.controlLine(line);
        changed();
        if (!goOn) {
            // The control input ended the application itself (quit, terminate).
            terminating = true;
            // terminating is set by hand instead of through quit(), so neither this path nor the
            // end of run() sends the application through its closing states a second time.
            g_application_quit(G_APPLICATION(app));
            return;
        }
    }
}

// Builds the window on the application's first activation: the menu bar above the drawing area,
// then the desktop services, then the event controllers. The pointer is created before the
// controllers are connected, because their handlers use it without a test. Controllers added to a
// widget belong to it and are not released here.
void WindowHost::Impl::buildWindow() {
    window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window), host->options_.title.c_str());
    if (!host->options_.iconName.empty()) {
        gtk_window_set_icon_name(GTK_WINDOW(window), host->options_.iconName.c_str());
    }
    gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    menuBar = makeMenuBar();
    gtk_box_append(GTK_BOX(column), menuBar);
    area = gtk_drawing_area_new();
    gtk_widget_set_focusable(area, TRUE);
    gtk_widget_set_hexpand(area, TRUE);
    gtk_widget_set_vexpand(area, TRUE);
    // The smallest window the interface is laid out for; the area grows with the window.
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(area),
                                       static_cast<int>(WindowState::kMinimumSize.width));
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(area),
                                        static_cast<int>(WindowState::kMinimumSize.height));
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), drawArea, this, nullptr);
    g_signal_connect(area, "resize", G_CALLBACK(+[](GtkDrawingArea*, int width, int height,
                                                     gpointer data) {
                         static_cast<WindowHost::Impl*>(data)->areaResized(width, height);
                     }),
                     this);
    gtk_box_append(GTK_BOX(column), area);
    gtk_window_set_child(GTK_WINDOW(window), column);
    // The window opens at the size the interface is laid out for, below the menu bar.
    int menuHeight = 0;
    // Takes the menu bar's natural height, which the window needs on top of the interface's own. A
    // screen of 375 by 812 with a bar 25 high opens a window of 375 by 837.
    gtk_widget_measure(menuBar, GTK_ORIENTATION_VERTICAL, -1, nullptr, &menuHeight, nullptr,
                       nullptr);
    const fnd::Size size = Environment::current().screenSize;
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(std::ceil(size.width)),
                                static_cast<int>(std::ceil(size.height)) + menuHeight);
    pointer = std::make_unique<PointerInput>(shownWindow());
    followKeyWindow();

    // Files dropped on the window open as the File menu's do.
    GtkDropTarget* drop = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
    g_signal_connect(drop, "drop", G_CALLBACK(+[](GtkDropTarget*, const GValue* value, double,
                                                  double, gpointer data) -> gboolean {
                         return static_cast<WindowHost::Impl*>(data)->openDroppedFiles(value);
                     }),
                     this);
    gtk_widget_add_controller(area, GTK_EVENT_CONTROLLER(drop));

    // Handed to the clipboard, sharing and printing helpers, so that what they change outside an
    // input event is drawn too. run() destroys all of these helpers before the window they refer
    // to.
    auto redraw = [this] {
        fnd::RunLoop::main().runUntilIdle();
        changed();
    };
    clipboard = std::make_unique<DesktopClipboard>(redraw);
    sharing = std::make_unique<DesktopSharing>(GTK_WINDOW(window), redraw);
    printing = std::make_unique<DesktopPrinting>(GTK_WINDOW(window), host->options_.stateFolder,
                                                 redraw);

    // The primary button: one finger.
    drag = gtk_gesture_drag_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
    g_signal_connect(drag, "drag-begin", G_CALLBACK(+[](GtkGestureDrag*, double x, double y,
                                                         gpointer data) {
                         auto* impl = static_cast<WindowHost::Impl*>(data);
                         // Brings keyboard focus back to the area, for instance after the menu bar
                         // had it.
                         gtk_widget_grab_focus(impl->area);
                         const fnd::Point point = impl->windowPoint(x, y);
                         // A press anywhere but on the edit menu closes it.
                         const fnd::Rect menu = EditMenu::frameInWindow();
                         // The right and bottom edges count as outside the menu. The press still
                         // goes on to the interface after the menu has closed, so one click both
                         // closes the menu and acts on what lies under it.
                         if (EditMenu::isShown() &&
                             !(point.x >= menu.origin.x && point.y >= menu.origin.y &&
                               point.x < menu.origin.x + menu.width() &&
                               point.y < menu.origin.y + menu.height())) {
                             EditMenu::hide();
                         }
                         impl->pointer->primaryPressed(point);
                         impl->changed();
                     }),
                     this);
    g_signal_connect(drag, "drag-update", G_CALLBACK(+[](GtkGestureDrag* gesture, double dx,
                                                          double dy, gpointer data) {
                         auto* impl = static_cast<WindowHost::Impl*>(data);
                         double x = 0;
                         double y = 0;
                         // GTK gives the drag as an offset from its start: a press at (50, 40) and
                         // an offset of (10, -5) mean a pointer at (60, 35).
                         gtk_gesture_drag_get_start_point(gesture, &x, &y);
                         impl->pointer->primaryMoved(impl->windowPoint(x + dx, y + dy));
                         impl->changed();
                     }),
                     this);
    g_signal_connect(drag, "drag-end", G_CALLBACK(+[](GtkGestureDrag* gesture, double dx,
                                                       double dy, gpointer data) {
                         auto* impl = static_cast<WindowHost::Impl*>(data);
                         double x = 0;
                         double y = 0;
                         gtk_gesture_drag_get_start_point(gesture, &x, &y);
                         impl->pointer->primaryReleased(impl->windowPoint(x + dx, y + dy));
                         // The release can trigger actions that post tasks; running them first
                         // puts their result into the next frame.
                         fnd::RunLoop::main().runUntilIdle();
                         impl->changed();
                     }),
                     this);
    g_signal_connect(drag, "cancel", G_CALLBACK(+[](GtkGesture*, GdkEventSequence*,
                                                    gpointer data) {
                         auto* impl = static_cast<WindowHost::Impl*>(data);
                         // Comes when GTK takes the sequence away, so there is no release to count
                         // as a tap.
                         impl->pointer->cancel();
                         impl->changed();
                     }),
                     this);
    gtk_widget_add_controller(area, GTK_EVENT_CONTROLLER(drag));

    // The secondary button: a long press.
    GtkGesture* secondary = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(secondary), GDK_BUTTON_SECONDARY);
    g_signal_connect(secondary, "pressed", G_CALLBACK(+[](GtkGestureClick*, int, double x,
                                                          double y, gpointer data) {
                         auto* impl = static_cast<WindowHost::Impl*>(data);
                         // A text field's menu of edit commands; elsewhere a long press.
                         if (impl->showTextMenu(impl->windowPoint(x, y))) {
                             return;
                         }
                         impl->pointer->secondaryPressed(impl->windowPoint(x, y));
                         // The hold ends on the clock the long press measures, after it.
                         fnd::DispatchQueue::main().asyncAfter(
                             PointerInput::kSecondaryHoldSeconds, [impl] {
                                 // run() resets the pointer on its way out, so a hold still
                                 // waiting at that time has nothing to end.
                                 if (impl->pointer) {
                                     impl->pointer->secondaryHoldEnded();
                                 }
                             });
                         impl->changed();
                     }),
                     this);
    gtk_widget_add_controller(area, GTK_EVENT_CONTROLLER(secondary));

    // Scroll events carry a distance but no position, so the last place the pointer moved to is
    // kept for them.
    GtkEventController* motion = gtk_event_controller_motion_new();
    g_signal_connect(motion, "motion", G_CALLBACK(+[](GtkEventControllerMotion*, double x,
                                                      double y, gpointer data) {
                         auto* impl = static_cast<WindowHost::Impl*>(data);
                         impl->lastPointer.x = x;
                         impl->lastPointer.y = y;
                     }),
                     this);
    gtk_widget_add_controller(area, motion);

    GtkEventController* scroll =
        gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    g_signal_connect(scroll, "scroll", G_CALLBACK(+[](GtkEventControllerScroll* controller,
                                                      double dx, double dy,
                                                      gpointer data) -> gboolean {
                         auto* impl = static_cast<WindowHost::Impl*>(data);
                         // Wheels count in notches and touchpads in surface units: three notches
                         // make 120 points, while a touchpad's 3 stays 3.
                         const bool wheel = gtk_event_controller_scroll_get_unit(controller) ==
                                            GDK_SCROLL_UNIT_WHEEL;
                         const double step = wheel ? PointerInput::kWheelStepPoints : 1.0;
                         const bool moved = impl->pointer->scroll(
                             impl->windowPoint(impl->lastPointer.x, impl->lastPointer.y),
                             {dx * step, dy * step});
                         impl->changed();
                         // False when no scroll view moved, which leaves the event to other
                         // handlers.
                         return moved;
                     }),
                     this);
    gtk_widget_add_controller(area, scroll);

    // Keys: text through the input method (compose, input methods), the rest as commands.
    im = gtk_im_multicontext_new();
    // Tells the input method which widget the text is for; run() clears this again before the
    // window goes.
    gtk_im_context_set_client_widget(im, area);
    // Receives finished text, which may be several characters at once, as from a composed
    // sequence.
    g_signal_connect(im, "commit", G_CALLBACK(+[](GtkIMContext*, const char* text,
                                                  gpointer data) {
                         auto* impl = static_cast<WindowHost::Impl*>(data);
                         Keyboard::shared().type(text);
                         fnd::RunLoop::main().runUntilIdle();
                         impl->changed();
                     }),
                     this);
    GtkEventController* keys = gtk_event_controller_key_new();
    // The controller offers each key to the input method first; keys it uses for text do not reach
    // "key-pressed".
    gtk_event_controller_key_set_im_context(GTK_EVENT_CONTROLLER_KEY(keys), im);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint keyval,
                                                         guint, GdkModifierType state,
                                                         gpointer data) -> gboolean {
                         return static_cast<WindowHost::Impl*>(data)->keyPressed(keyval, state);
                     }),
                     this);
    // Attached to the window rather than the area, so the keys also work while another widget in
    // it has the focus.
    gtk_widget_add_controller(window, keys);

    g_signal_connect(window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) {
                         static_cast<WindowHost::Impl*>(data)->host->quit();
                         // TRUE stops GTK from destroying the window itself: quit() first takes
                         // the application through its closing states, and run() destroys the
                         // window after the loop.
                         return TRUE;
                     }),
                     this);

    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(area);
    // Arms what the interface needs from the start, such as the input method, the menu's state, a
    // running animation and the next notification.
    changed();
}

WindowHost::WindowHost(Options options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
    impl_->host = this;
}

// Defined here, where Impl is a complete type, as the unique_ptr needs in order to delete it.
WindowHost::~WindowHost() = default;

// True when either variable is set and not empty; an empty value counts as no display. It looks at
// the environment alone and opens no connection.
bool WindowHost::displayAvailable() {
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return true;
        }
    }
    return false;
}

// Sets up what the application reads when it launches, so it belongs before the launch and before
// run(). It touches no GTK object.
void WindowHost::prepare(Application& application) {
    impl_->application = &application;
    // Time is the wall clock's; animations move on it, redrawn on the window's frame clock.
    Animation::setMode(AnimationMode::Timed);
    // A physical keyboard is present: the on-screen one never comes up, but a field's own
    // keypad (the calculator's) does, for the mouse.
    Keyboard::shared().setFollowsFirstResponder(true);
    Keyboard::shared().setShowsOnlyInputViews(true);
    // The application launches at the size asked for, else the one the window had when it
    // last closed.
    std::optional<fnd::Size> size = options_.size;
    // A size given in the options wins over the saved one, and without a state folder nothing is
    // read.
    if (!size && !options_.stateFolder.empty()) {
        size = WindowState::readSize(options_.stateFolder);
    }
    if (size) {
        // Both sources pass through the same clamp, so a size out of range is corrected before the
        // interface is laid out. With no size at all, the environment stays as it is.
        Environment::setCurrent(Environment::current().resized(WindowState::clamped(*size)));
    }
}

// Opens the files whose name matches a type in the options and skips the rest. True when at least
// one was taken, so a mixed drop still counts.
bool WindowHost::openDroppedFiles(const std::vector<std::string>& urls) {
    bool opened = false;
    for (const auto& url : urls) {
        char* path = g_filename_from_uri(url.c_str(), nullptr, nullptr);
        // A URI that names no local file gives a null path and so an empty name, which is skipped
        // below; g_free() accepts null.
        const std::string name = path ? std::filesystem::path(path).filename().string() : "";
        g_free(path);
        if (!name.empty() && DesktopFiles::isOpenable(name, options_.openableFiles)) {
            // openFile() stands first on purpose: with the operands swapped, the first success
            // would keep the later files from being opened.
            opened = openFile(url) || opened;
        }
    }
    return opened;
}

// Used by the file chooser and by drops. The delegate is asked whether it handles URLs before it
// is called, and false comes back when there is no application, no delegate or a refusal. The
// queue and the redraw follow in each case, since the attempt may have changed the interface.
bool WindowHost::openFile(const std::string& url) {
    auto* application = impl_->application;
    auto delegate = application ? application->delegate() : nullptr;
    const bool taken =
        delegate && delegate->respondsToCallback(ApplicationDelegateCallback::OpenURLOptions) &&
        delegate->applicationOpenURLOptions(*application, url, fnd::Value::Dictionary{});
    fnd::RunLoop::main().runUntilIdle();
    impl_->changed();
    return taken;
}

// Leads the application out in order: active to inactive, then background, then terminate, with
// the queue drained after each step so that work posted by one state finishes before the next. A
// second call returns at once, which matters because the menu, the close button, the signals and
// run() all come here.
void WindowHost::quit() {
    if (impl_->terminating) {
        return;
    }
    // Set before the steps below, since tasks run by them could call quit() again.
    impl_->terminating = true;
    auto* application = impl_->application;
    auto& loop = fnd::RunLoop::main();
    if (application) {
        if (application->applicationState() == ApplicationState::Active) {
            application->setApplicationState(ApplicationState::Inactive);
            loop.runUntilIdle();
        }
        application->setApplicationState(ApplicationState::Background);
        loop.runUntilIdle();
        application->terminate();
        loop.runUntilIdle();
    }
    // Null when run() calls this after its teardown; the loop has then ended already.
    if (impl_->app) {
        g_application_quit(G_APPLICATION(impl_->app));
    }
}

// Blocks until the window is closed and returns the status of the GTK loop. Everything connected
// before the loop is disconnected after it, sources first and widgets later, since the callbacks
// hold a pointer to this host's Impl.
int WindowHost::run(Application& application) {
    impl_->application = &application;
    Impl& impl = *impl_;
    if (!options_.stateFolder.empty()) {
        // A failure here does not stop the start; the error code form keeps it from throwing.
        std::error_code ignored;
        std::filesystem::create_directories(options_.stateFolder, ignored);
    }
    // Non-unique, so a second start runs as its own process with its own window instead of
    // activating the first. An empty id is passed as null, which GTK accepts.
    impl.app = gtk_application_new(
        options_.applicationId.empty() ? nullptr : options_.applicationId.c_str(),
        G_APPLICATION_NON_UNIQUE);
    g_signal_connect(impl.app, "activate", G_CALLBACK(+[](GtkApplication*, gpointer data) {
                         auto* impl = static_cast<WindowHost::Impl*>(data);
                         // An application can be activated more than once; the window is built the
                         // first time.
                         if (!impl->window) {
                             impl->buildWindow();
                         }
                     }),
                     &impl);

    // Answers to desktop notifications: (request identifier, action identifier).
    GSimpleAction* respond = g_simple_action_new("respond", G_VARIANT_TYPE("(ss)"));
    g_signal_connect(respond, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* parameter,
                                                         gpointer data) {
                         const char* request = nullptr;
                         const char* action = nullptr;
                         // The "&s" form borrows the strings from the variant, so they are not
                         // freed here.
                         g_variant_get(parameter, "(&s&s)", &request, &action);
                         un::UserNotificationCenter::currentNotificationCenter()->respond(request,
                                                                                          action);
                         static_cast<WindowHost::Impl*>(data)->changed();
                     }),
                     &impl);
    g_action_map_add_action(G_ACTION_MAP(impl.app), G_ACTION(respond));
    g_object_unref(respond);
    impl.addActions();

    auto center = un::UserNotificationCenter::currentNotificationCenter();
    center->setDeliveryObserver(
        [&impl](const un::Notification& notification) { impl.sendDesktopNotification(notification); });
    application.setOpenURLHandler([&impl](const std::string& url) {
        gtk_show_uri(impl.window ? GTK_WINDOW(impl.window) : nullptr, url.c_str(),
                     GDK_CURRENT_TIME);
    });

    // The size covers the whole MainQueueSource, not just the GSource at its start. The impl
    // pointer is filled in before the source is attached, because the loop may dispatch it from
    // then on.
    impl.queueSource = g_source_new(&mainQueueSourceFuncs, sizeof(MainQueueSource));
    reinterpret_cast<MainQueueSource*>(impl.queueSource)->impl = &impl;
    g_source_set_priority(impl.queueSource, G_PRIORITY_DEFAULT);
    g_source_attach(impl.queueSource, g_main_context_default());
    // Tasks can be posted from other threads, and g_main_context_wakeup() may be called from any
    // of them. It just wakes the loop; the tasks run on the main thread through the queue source.
    fnd::RunLoop::main().setWakeHandler([] { g_main_context_wakeup(g_main_context_default()); });

    // Needs both a handler and a descriptor. Hang-up and error are watched too, so that the
    // closing of the input reaches readControl(), which then ends the watch.
    if (options_.controlLine && options_.controlFd >= 0) {
        impl.controlWatch = g_unix_fd_add(
            options_.controlFd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
            [](gint, GIOCondition, gpointer data) -> gboolean {
                auto* impl = static_cast<WindowHost::Impl*>(data);
                impl->readControl();
                return impl->controlWatch ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
            },
            &impl);
    }
    const int signals[2] = {SIGINT, SIGTERM};
    for (int i = 0; i < 2; ++i) {
        impl.signalWatches[i] = g_unix_signal_add(
            signals[i],
            [](gpointer data) -> gboolean {
                static_cast<WindowHost::Impl*>(data)->host->quit();
                // The watch stays, so a further signal reaches quit(), which ignores it, rather
                // than stopping the process in the middle of its closing steps.
                return G_SOURCE_CONTINUE;
            },
            &impl);
    }

    const int status = g_application_run(G_APPLICATION(impl.app), 0, nullptr);
    // However the window ended (the user's quit, the control input's), its size is kept.
    if (!options_.stateFolder.empty()) {
        // The screen size follows the window through areaResized(), so this is the size prepare()
        // reads back on the next start.
        WindowState::writeSize(options_.stateFolder, Environment::current().screenSize);
    }

    // Posting threads stop waking the loop before the queue source it serves is destroyed.
    fnd::RunLoop::main().setWakeHandler(nullptr);
    for (guint& watch : impl.signalWatches) {
        if (watch) {
            g_source_remove(watch);
            watch = 0;
        }
    }
    // Skipped when readControl() saw the end of the input: that source has removed itself, and its
    // id is no longer valid.
    if (impl.controlWatch) {
        g_source_remove(impl.controlWatch);
        impl.controlWatch = 0;
    }
    if (impl.notificationTimer) {
        g_source_remove(impl.notificationTimer);
        impl.notificationTimer = 0;
    }
    // Destroying detaches the source from the loop; the unref gives up the reference from
    // g_source_new().
    g_source_destroy(impl.queueSource);
    g_source_unref(impl.queueSource);
    impl.queueSource = nullptr;
    center->setDeliveryObserver(nullptr);
    application.setOpenURLHandler(nullptr);
    // These go while the window still exists, since sharing and printing were given it as their
    // parent.
    impl.pointer.reset();
    impl.printing.reset();
    impl.sharing.reset();
    impl.clipboard.reset();

    if (impl.firstFrameIdle) {
        g_source_remove(impl.firstFrameIdle);
        impl.firstFrameIdle = 0;
    }
    // The tick callback belongs to the area, so it is removed through the area before the window
    // destroys it.
    if (impl.tickId && impl.area) {
        gtk_widget_remove_tick_callback(impl.area, impl.tickId);
        impl.tickId = 0;
    }
    if (impl.im) {
        // The context must not keep a pointer to the area, which goes with the window just below.
        gtk_im_context_set_client_widget(impl.im, nullptr);
        g_object_unref(impl.im);
        impl.im = nullptr;
    }
    // Nothing of the window may call back into this host once it is gone.
    if (impl.window) {
        gtk_window_destroy(GTK_WINDOW(impl.window));
    }
    // From here on changed() returns at its first test, so closing steps that still reach it touch
    // no destroyed widget.
    impl.window = nullptr;
    impl.menuBar = nullptr;
    impl.area = nullptr;
    g_object_unref(impl.app);
    impl.app = nullptr;
    // The loop may have ended without the user's quit (the display went away).
    if (!impl.terminating) {
        // Gives the application its closing states in that case too; app is null by now, so the
        // loop is not asked to quit again.
        quit();
    }
    return status;
}

}  // namespace ui::gtk
