/*
 * Shows why the start failed in a window of its own, then ends the process through fatal().
 * open_startup_error_window prepares the font and theme, opens the window on a StartupErrorScreen
 * and hooks quitting; the screen draws itself through startup_error_screen. The Quit button, the
 * quit hook and the first-frame exit all end in fatal() with the same message, so the recorded
 * reason doesn't depend on how the user leaves.
 */
#include "app/shell/startup_error.h"

#include "app/components/app_button.h"
#include "app/components/theme_access.h"
#include "app/shell/setup.h"
#include "app/storage/font_registry.h"
#include "app/storage/settings.h"
#include "app/theme/app_theme.h"
#include "base/check.h"
#include "base/log.h"
#include "primitives/icon/icon.h"
#include "ui/div.h"
#include "ui/text.h"
#include "ui/window.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vh::app {

namespace {

constexpr std::string_view startup_log_target = "vornhale::main";

// Keeps the quit hook: closing the window ends the start too.
struct StartupErrorQuitHook {
    // The hook lasts only as long as this subscription, so the global holds it after the opening
    // function has returned.
    std::shared_ptr<ui::Subscription> subscription;
};

class StartupErrorScreen {
public:
    // Takes the error by value and keeps it, since the screen is drawn again from it on each
    // render.
    explicit StartupErrorScreen(StartupError error)
        : m_error(std::move(error))
    {
    }

    ui::AnyElement render(ui::Window& window, ui::Context<StartupErrorScreen>& cx)
    {
        return startup_error_screen(m_error, window, cx.app());
    }

private:
    StartupError m_error;
};

} // namespace

ui::AnyElement startup_error_screen(const StartupError& error, ui::Window& window, ui::App& app)
{
    // Reads the theme, so init_theme must have run before the first render.
    const ThemeColors& c = theme_colors(app);
    // The click handler copies the message because it runs long after this call, when the `error`
    // reference may no longer be valid.
    auto quit_look = ui::div()
                         .id("startup-error-quit")
                         .px(ui::rems(1))
                         .h(ui::rems(2.25f))
                         .rounded(8)
                         .text_size(ui::rems(0.875f))
                         .child(ui::text("Quit"))
                         // Quitting ends the start as every start that cannot go on ends, once the user has read
                         // why: the fatal line, its log line and the crash record.
                         .on_click([message = error.message](const ui::ClickEvent&, ui::Window&, ui::App&) {
                             fatal(message);
                         });
    primitives::Button quit = app_button(with_pointer_cursor(std::move(quit_look), app), "startup-error-quit-button",
                                         ButtonVariant::Primary, app);
    // The font is the built-in default family and not the user's choice: this screen appears when
    // the database could not be opened, before any settings are loaded. The panel fills a narrow
    // window and stops growing at 30 rem.
    return ui::div()
        .id("startup-error")
        .size_full()
        .flex()
        .flex_col()
        .items_center()
        .justify_center()
        .p(ui::rems(1.5f))
        .bg(to_hsla(c.background))
        .text_color(to_hsla(c.foreground))
        .font_family(std::string(default_app_font_family))
        .child(ui::div()
                   .id("startup-error-panel")
                   .flex()
                   .flex_col()
                   .gap(ui::rems(0.75f))
                   .w_full()
                   .max_w(ui::rems(30))
                   .child(ui::div()
                              .flex()
                              .flex_row()
                              .items_center()
                              .gap(ui::rems(0.5f))
                              .child(primitives::icon("alert-triangle", ui::rems(1.25f), to_hsla(c.red)))
                              .child(ui::div().text_size(ui::rems(1.125f)).font_weight(600).child(ui::text(error.title))))
                   .child(ui::div()
                              .id("startup-error-message")
                              .p(ui::rems(0.75f))
                              .rounded(8)
                              .border(1)
                              .border_color(to_hsla(with_alpha(c.red, 0.5f)))
                              .bg(to_hsla(with_alpha(c.red, 0.1f)))
                              .text_size(ui::rems(0.875f))
                              .child(ui::text(error.message)))
                   .child(ui::div()
                              .text_size(ui::rems(0.875f))
                              .text_color(to_hsla(c.muted_foreground))
                              .child(ui::text(error.advice)))
                   .child(ui::div().flex().flex_row().justify_end().child(std::move(quit).render(window, app))));
}

// Only builds the texts and touches no file. If the error reads "disk full", the message becomes
// "database initialization: disk full".
StartupError database_startup_error(const Error& error, const std::optional<std::filesystem::path>& data_dir)
{
    StartupError out;
    out.title = "Vornhale could not start";
    out.message = "database initialization: " + error.to_string();
    // An unresolved folder still gives a whole sentence: "Vornhale keeps its data in its data
    // folder."
    std::string folder = data_dir ? data_dir->string() : std::string("its data folder");
    out.advice = "Vornhale keeps its data in " + folder +
                 ". Make room on that disk, or make the folder writable, then start Vornhale again. "
                 "The data already in the folder was not changed.";
    return out;
}

void open_startup_error_window(ui::App& app, StartupError error)
{
    // Standard error too: the log folder is usually on the same disk.
    std::fprintf(stderr, "%s; showing the start-up error screen\n", error.message.c_str());
    log::error(startup_log_target, "{}; showing the start-up error screen", error.message);
    // setup_application returns right after this function, before its own font and theme steps, so
    // both are done here. A font that fails to load is only a warning, unlike in the normal start,
    // because the message matters more than its looks. The theme uses a default choice, as no
    // settings exist to read one from.
    init_font_registry(app);
    if (auto loaded = load_font_family(app, std::string(default_app_font_family)); !loaded)
        log::warn(startup_log_target, "start-up error screen without its font: {}", loaded.error().to_string());
    (void)init_theme(app, ThemeChoice {}, app.platform().appearance());

    ui::WindowOptions options;
    options.bounds = ui::WindowOptions::centered(main_window_size);
    options.min_size = main_window_min_size;
    options.title = std::string(main_window_title);
    options.app_id = std::string(main_window_app_id);
    // Copied before `error` is moved into the screen below; the failure check and the quit hook
    // still need the text afterwards.
    std::string message = error.message;
    // The callback captures `error` by reference and moves from it, so it must run during this
    // call and only once. For the early exit, fatal() is posted to the UI queue and not called
    // inside the frame callback.
    auto handle = ui::open_window<StartupErrorScreen>(app, std::move(options), [&](ui::Window& window, ui::App& a) {
        window.activate();
        // The tests and the start-up benchmark ask every start to end once its window has drawn.
        if (std::getenv("VORNHALE_EXIT_AFTER_FIRST_FRAME"))
            window.on_next_frame([message](ui::Window&, ui::App& a2) { a2.post_to_ui([message] { fatal(message); }); });
        return a.new_entity<StartupErrorScreen>([&] { return StartupErrorScreen(std::move(error)); });
    });
    // With no window there is nobody to wait for, so the start ends at once.
    if (!handle)
        fatal(message);
    // The co_return makes this lambda a coroutine, which its Task return type needs.
    auto hook = std::make_shared<ui::Subscription>(app.on_quit([message](ui::App&) -> ui::Task<void> {
        fatal(message);
        co_return;
    }));
    app.set_global(StartupErrorQuitHook { std::move(hook) });
    app.platform().activate(true);
}

} // namespace vh::app
