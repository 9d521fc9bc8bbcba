// The gallery's dialog: a button opens a modal "New host" dialog with a form (the name is required). Saving runs
// a handler that waits for a background job which fails, so the form shows the failure and keeps what was typed.
// The probe reports the dialog's state, where the focus is, the form's errors and the submission counts. With
// VH_GALLERY_DIALOG_SHOT=path the scene saves the screen once the name field first shows its error.
#include "primitives/actions/tab_focus.h"
#include "primitives/button/button.h"
#include "primitives/dialog/dialog_anchor.h"
#include "primitives/examples/gallery_support.h"
#include "primitives/examples/scenes.h"
#include "primitives/form/form_controller.h"
#include "primitives/text/text_bindings.h"
#include "primitives/theme/widget_theme.h"
#include "ui/div.h"
#include "ui/screen_capture.h"
#include "ui/text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace vh::primitives::gallery {

// Named rather than anonymous: the dialog templates keep these types in coroutine frames.
namespace dialog_gallery {

enum class HostField { Name, Address };

struct HostValues {
    std::string name;
    std::string address;
};

using HostForm = FormController<HostField, HostValues>;

struct Counters {
    int attempts { 0 };
    int started { 0 };
    int closed { 0 };
    bool shot_taken { false };
};

ui::Task<void> save_host(HostValues values, ui::WeakEntity<HostForm> form, ui::AsyncApp async, std::shared_ptr<Counters> counters)
{
    counters->started += 1;
    auto address = std::make_shared<const std::string>(values.address.empty() ? "the host" : values.address);
    // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
    auto job = [address]() -> vh::Result<void> {
        // Long enough that the journey's second Enter lands while it runs, even on a loaded machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(5000));
        return vh::fail("connection to " + *address + " refused", vh::ErrorKind::Io);
    };
    ui::Task<vh::Result<void>> pending = async.background_spawn(std::move(job));
    vh::Result<void> result = co_await std::move(pending);
    std::optional<vh::Error> error;
    if (!result.has_value())
        error = std::move(result).error().with_context("Could not save the host");
    (void)async.update([&](ui::App& app) {
        (void)form.update(app, [&](HostForm& f, ui::Context<HostForm>& cx) { f.finish_submit(std::move(error), cx); });
    });
}

void style_input(SingleLineInput& f, ui::App& app)
{
    const WidgetTheme& theme = widget_theme(app);
    f.style.height = ui::px(32);
    f.style.padding_left = f.style.padding_right = ui::px(8);
    f.style.border_top = f.style.border_right = f.style.border_bottom = f.style.border_left = 1;
    f.style.border_color = theme.border;
    f.style.corner_radii = ui::Corners<ui::Pixels>::all(6);
    f.style.background = ui::solid(theme.background);
    f.selection_color = [c = theme.selection](ui::App&) { return c; };
    f.cursor_color = [c = theme.accent](ui::App&) { return c; };
    f.placeholder_color = [c = theme.text_muted](ui::App&) { return c; };
}

ui::AnyElement button_look(ui::Div content, const char* id, ui::FocusHandle focus, bool primary, ui::Window& window, ui::App& app)
{
    const WidgetTheme& theme = widget_theme(app);
    auto look = std::move(content)
                    .h(ui::px(32))
                    .px(ui::px(14))
                    .flex()
                    .items_center()
                    .rounded(6)
                    .bg(primary ? theme.accent : theme.surface_hover)
                    .text_color(primary ? theme.accent_text : theme.text);
    // The button keys itself by its focus handle; the outer id is what the probe looks up.
    return ui::div().id(id).child(
        Button { std::move(look), focus, std::make_shared<bool>(false), {}, {}, {}, {} }.render(window, app));
}

struct HostDialog {
    ui::Entity<HostForm> form;
    ui::FocusHandle name_focus;
    ui::FocusHandle address_focus;
    DialogHandle<HostDialog> handle;
    std::shared_ptr<Counters> counters;
    ui::FocusHandle cancel_focus = ui::FocusHandle::create().tab_stop(true);
    ui::FocusHandle save_focus = ui::FocusHandle::create().tab_stop(true);
    // Drawn again whenever the form changes (an error shown, a submit running or failing).
    ui::Subscription form_observer {};

    ui::FocusHandle focus_handle() const { return name_focus; }

    ui::AnyElement render(ui::Window& window, ui::Context<HostDialog>& cx)
    {
        ui::App& app = cx.app();
        const WidgetTheme& theme = widget_theme(app);
        const HostForm& f = form.read(app);
        auto submit = [form = form, counters = counters](const ui::ClickEvent&, ui::Window&, ui::App& a) {
            counters->attempts += 1;
            form.update(a, [](HostForm& hf, ui::Context<HostForm>& fcx) { (void)hf.submit(fcx); });
        };
        auto cancel = [handle = handle](const ui::ClickEvent&, ui::Window&, ui::App& a) { handle.close(a); };
        auto body = ui::div()
                        .id("host-dialog")
                        .w(ui::px(380))
                        .p(ui::px(20))
                        .flex()
                        .flex_col()
                        .gap(ui::px(12))
                        .text_color(theme.text)
                        .child(ui::div().text_size(ui::px(16)).child(ui::text("New host")))
                        .child(f.render_field(HostField::Name, "Name", app))
                        .child(f.render_field(HostField::Address, "Address", app))
                        .when(f.form_error.has_value(), [&](ui::Div&& d) -> ui::Div&& {
                            return std::move(d).child(
                                ui::div().id("form-error").text_color(theme.danger).child(ui::text(*f.form_error)));
                        });
        std::string save_label = f.submitting ? "Saving…" : "Save";
        return std::move(body).child(
            ui::div()
                .flex()
                .flex_row()
                .justify_end()
                .gap(ui::px(8))
                .child(button_look(ui::div().on_click(cancel).child(ui::text("Cancel")), "cancel", cancel_focus, false, window, app))
                .child(button_look(ui::div().on_click(submit).child(ui::text(save_label)), "save", save_focus, true, window, app)));
    }
};

struct DialogScene {
    DialogHandle<HostDialog> handle;
    ui::FocusHandle open_focus = ui::FocusHandle::create().tab_stop(true);
    std::shared_ptr<Counters> counters = std::make_shared<Counters>();
    std::optional<ui::Entity<HostForm>> last_form;

    ui::AnyElement render(ui::Window& window, ui::Context<DialogScene>& cx)
    {
        const WidgetTheme& theme = widget_theme(cx.app());
        auto weak = cx.weak_entity();
        auto content = [weak](ui::Window&, ui::App& app) -> std::optional<ui::Entity<HostDialog>> {
            auto self = weak.upgrade();
            if (!self)
                return std::nullopt;
            return self->update(app, [&](DialogScene& s, ui::Context<DialogScene>&) { return s.build_dialog(app); });
        };
        auto open = [handle = handle](const ui::ClickEvent&, ui::Window& w, ui::App& a) { handle.set_open(true, w, a); };
        // Built now: the anchor calls its child builder while it lays out, after this render has returned.
        auto button = std::make_shared<ui::AnyElement>(
            button_look(ui::div().on_click(open).child(ui::text("New host…")), "open-dialog", open_focus, true, window, cx.app()));
        return ui::div()
            .size_full()
            .p(ui::px(24))
            .flex()
            .flex_col()
            .items_start()
            .gap(ui::px(12))
            .child(ui::div().text_color(theme.text_muted).child(ui::text("Hosts")))
            .child(DialogAnchor<HostDialog>("host-dialog-anchor")
                       .handle(handle)
                       .content(content)
                       .child([button](bool, DialogHandle<HostDialog>) { return std::move(*button); }));
    }

    std::optional<ui::Entity<HostDialog>> build_dialog(ui::App& app)
    {
        auto name = app.new_entity<SingleLineInput>([&](ui::Context<SingleLineInput>& cx) {
            SingleLineInput f(cx.app());
            f.placeholder = "web-1";
            style_input(f, cx.app());
            return f;
        });
        auto address = app.new_entity<SingleLineInput>([&](ui::Context<SingleLineInput>& cx) {
            SingleLineInput f(cx.app());
            f.placeholder = "203.0.113.7";
            style_input(f, cx.app());
            return f;
        });
        auto form = app.new_entity<HostForm>([&](ui::Context<HostForm>& cx) {
            return HostForm(HostValues {}, [](HostField f) { return f == HostField::Name ? "Name" : "Address"; })
                .on_submit([counters = counters](HostValues v, ui::WeakEntity<HostForm> w, ui::AsyncApp a) {
                    return save_host(std::move(v), std::move(w), std::move(a), counters);
                })
                .add_field(HostField::Name, FormFieldSpec<HostValues>([](const HostValues& v) { return v.name; },
                                                                      [](HostValues& v, std::string s) { v.name = std::move(s); })
                                                .required("Name is required")
                                                .input(name))
                .add_field(HostField::Address, FormFieldSpec<HostValues>([](const HostValues& v) { return v.address; },
                                                                         [](HostValues& v, std::string s) { v.address = std::move(s); })
                                                   .input(address))
                .bind_inputs(cx);
        });
        // Enter in the fields counts as a submit request too.
        for (const auto& input : { name, address }) {
            input.update(app, [&](SingleLineInput& f, ui::Context<SingleLineInput>&) {
                f.on_submit = [inner = f.on_submit, counters = counters](const std::string& t, ui::Window& w, ui::App& a) {
                    counters->attempts += 1;
                    inner(t, w, a);
                };
            });
        }
        last_form = form;
        ui::FocusHandle name_focus = name.read(app).focus_handle;
        ui::FocusHandle address_focus = address.read(app).focus_handle;
        return app.new_entity<HostDialog>([&](ui::Context<HostDialog>& cx) {
            HostDialog dialog { form, name_focus, address_focus, handle, counters };
            dialog.form_observer = cx.observe(form, [](HostDialog&, ui::Entity<HostForm>, auto& c) { c.notify(); });
            return dialog;
        });
    }
};

// Saves the screen once, a moment after the name field first shows its error (the transition has ended).
void maybe_shoot(DialogScene& s, ui::App& app)
{
    const char* path = std::getenv("VH_GALLERY_DIALOG_SHOT");
    if (!path || !*path || s.counters->shot_taken || !s.last_form)
        return;
    const HostForm& f = s.last_form->read(app);
    if (f.fields.empty() || !f.fields[0].error)
        return;
    s.counters->shot_taken = true;
    app.spawn([p = std::string(path)](ui::AsyncApp cx) -> ui::Task<void> {
           co_await cx.timer(std::chrono::milliseconds(400));
           if (!ui::save_screen_png(p))
               std::fprintf(stderr, "could not save %s\n", p.c_str());
       })
        .detach();
}

} // namespace dialog_gallery

using namespace dialog_gallery;

GalleryScene dialog_scene(ui::Window&, ui::App& app)
{
    app.bind_keys(tab_focus_key_bindings(std::nullopt));
    single_line_input_bindings(app);
    auto scene = app.new_entity<DialogScene>([] { return DialogScene {}; });
    scene.update(app, [](DialogScene& s, ui::Context<DialogScene>&) {
        s.handle.set_handler([counters = s.counters](ui::App&) { counters->closed += 1; });
    });

    GalleryScene out;
    out.view = ui::AnyView(scene);
    out.probe = [scene](ui::Window& w, ui::App& a) {
        std::string line;
        scene.update(a, [&](DialogScene& s, ui::Context<DialogScene>&) {
            maybe_shoot(s, a);
            auto view = s.handle.view();
            std::string dialog = !view ? "closed" : view->read(a).closing ? "closing" : "open";
            std::string focus = "other";
            if (!w.focused())
                focus = "none";
            else if (s.open_focus.is_focused(w))
                focus = "button";
            else if (view && view->read(a).focus_handle.is_focused(w))
                focus = "root";
            else if (view) {
                const HostDialog& d = view->read(a).content.read(a);
                if (d.name_focus.is_focused(w))
                    focus = "name";
                else if (d.cancel_focus.is_focused(w))
                    focus = "cancel";
                else if (d.save_focus.is_focused(w))
                    focus = "save";
                else if (d.address_focus.is_focused(w))
                    focus = "address";
            }
            std::string name, address, name_error = "0", form_error = "-", submitting = "0";
            if (s.last_form) {
                const HostForm& f = s.last_form->read(a);
                name = f.values.name;
                address = f.values.address;
                name_error = f.fields[0].error ? "1" : "0";
                if (f.form_error)
                    form_error = *f.form_error;
                submitting = f.submitting ? "1" : "0";
            }
            for (char& c : form_error)
                if (c == ' ')
                    c = '_';
            line = "dialog=" + dialog + " focus=" + focus + " name=" + name + " address=" + address + " name_error=" + name_error
                + " form_error=" + form_error + " submitting=" + submitting + " attempts=" + std::to_string(s.counters->attempts)
                + " started=" + std::to_string(s.counters->started) + " closed=" + std::to_string(s.counters->closed)
                + " button=" + bounds_text(w.bounds_of("open-dialog")) + " panel=" + bounds_text(w.bounds_of("dialog-panel"))
                + " cancel=" + bounds_text(w.bounds_of("cancel"))
                + " panel_ink=" + std::to_string(ink_in(w.bounds_of("dialog-panel").value_or(ui::Bounds {})));
        });
        return line;
    };
    return out;
}

} // namespace vh::primitives::gallery
