#include "app/keybindings/application_menu.h"

#include "app/actions/action_types.h"
#include "app/theme/app_theme.h"
#include "primitives/actions/input_actions.h"
#include "primitives/actions/register_actions.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vh;
using namespace vh::app;

namespace {

std::vector<std::string> labels(const std::vector<MenuBarEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.is_separator() ? "-" : e.label + (e.shortcut ? " [" + *e.shortcut + "]" : ""));
    return out;
}

// The menu bar above a focusable editor that copies on the copy action.
struct EditorWithMenu {
    ui::Entity<ApplicationMenu> menu;
    ui::FocusHandle editor { ui::FocusHandle::create() };
    std::shared_ptr<int> copies { std::make_shared<int>(0) };
    bool show_editor { true };
    ui::AnyElement render(ui::Window&, ui::Context<EditorWithMenu>&)
    {
        auto root = ui::div().size_full().flex_col().child(ui::view_element(ui::AnyView(menu)));
        if (!show_editor)
            return root;
        return std::move(root).child(ui::div()
                                         .id("editor")
                                         .track_focus(editor)
                                         .size(ui::px(200))
                                         .on_action<primitives::SingleLineCopy>(
                                             [copies = copies](const primitives::SingleLineCopy&, ui::Window&, ui::App&) { ++*copies; }));
    }
};

} // namespace

TEST(MenuBarEntries, LabelsAndShortcuts)
{
    struct Case {
        std::string name;
        std::optional<ui::OsAction> os;
        std::string label;
        std::optional<std::string> shortcut;
    };
    std::vector<Case> cases = {
        { "Save (secondary-s)", std::nullopt, "Save", "secondary-s" },
        { "Copy", ui::OsAction::Copy, "Copy", "ctrl-C" },
        { "Redo", ui::OsAction::Redo, "Redo", "ctrl-shift-Z" },
        { "Odd (name", std::nullopt, "Odd (name", std::nullopt },
        { "Zoom", std::nullopt, "Zoom", std::nullopt },
        { "Quit Vornhale (ctrl-Q)", std::nullopt, "Quit Vornhale", "ctrl-Q" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [label, shortcut] = split_menu_item_name(c.name, c.os);
        EXPECT_EQ(label, c.label);
        EXPECT_EQ(shortcut, c.shortcut);
    }
}

TEST(MenuBarEntries, SeparatorsSubmenusAndHiddenActions)
{
    using ui::MenuItem;
    using namespace actions;
    ui::Menu sub { "More", { MenuItem::action_item<RevealLogs>("Reveal Logs"), MenuItem::separator() } };
    ui::Menu menu { "Vornhale",
                    { MenuItem::separator(), MenuItem { MenuItem::Kind::SystemMenu, "Services", nullptr, std::nullopt, {} },
                      MenuItem::action_item<OpenSettings>("Settings (ctrl-,)"), MenuItem::separator(),
                      MenuItem::separator(), MenuItem::submenu_item(sub), MenuItem::action_item<Quit>("Quit"),
                      MenuItem::separator() } };
    EXPECT_EQ(labels(menu_bar_entries(menu, {})),
              (std::vector<std::string> { "Settings [ctrl-,]", "-", "Reveal Logs", "-", "Quit" }));
    // Hiding the settings leaves no leading separator behind.
    EXPECT_EQ(labels(menu_bar_entries(menu, { typeid(OpenSettings) })),
              (std::vector<std::string> { "Reveal Logs", "-", "Quit" }));
}

TEST(ApplicationMenuView, OneTriggerUntilAMenuOpens)
{
    primitives::register_widget_actions();
    register_app_actions();
    ui::test::TestApp t;
    init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark);
    using ui::MenuItem;
    std::vector<ui::Menu> menus = {
        { "Vornhale", { MenuItem::action_item<actions::OpenSettings>("Settings (ctrl-,)") } },
        { "Edit", { MenuItem::action_item<primitives::SingleLineCopy>("Copy", ui::OsAction::Copy) } },
        { "Help", { MenuItem::action_item<actions::RevealLogs>("Reveal Logs") } },
    };
    t->set_menus(menus);
    int settings = 0;
    t->on_action<actions::OpenSettings>([&](const auto&, ui::App&) { ++settings; }).detach();
    auto handle = t.open_window<ApplicationMenu>({ 600, 400 }, [](ui::Window&, ui::App& app) {
        return app.new_entity<ApplicationMenu>([&] { return ApplicationMenu(app); });
    });
    ui::Window& w = *handle.window(t.app());
    w.set_active(true);
    t.draw(w);
    EXPECT_TRUE(t.bounds_of(w, "application-menu-trigger-0"));
    EXPECT_FALSE(t.bounds_of(w, "application-menu-trigger-1"));

    auto centre = [&](const std::string& id) {
        auto b = *t.bounds_of(w, id);
        return ui::Point { b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2 };
    };
    t.simulate_click(w, centre("application-menu-trigger-0"));
    t.draw(w);
    t.draw(w);
    EXPECT_TRUE(t.bounds_of(w, "application-menu-trigger-2"));
    EXPECT_EQ(handle.root_entity()->read(t.app()).mode(), 0);
    ASSERT_TRUE(t.bounds_of(w, "context-menu-entry#0").has_value());

    // Moving onto another trigger while a menu is open opens that one instead.
    t.simulate_mouse_move(w, centre("application-menu-trigger-2"));
    t.draw(w);
    t.draw(w);
    t.draw(w);
    EXPECT_EQ(handle.root_entity()->read(t.app()).open_index(), 2u);

    // Escape goes to the open dropdown, which closes; the bar shows one trigger again.
    t.simulate_keystrokes(w, "escape");
    t.advance_clock(std::chrono::milliseconds(500));
    t.draw(w);
    t.draw(w);
    EXPECT_FALSE(handle.root_entity()->read(t.app()).open_index());
    EXPECT_FALSE(t.bounds_of(w, "application-menu-trigger-1"));
    EXPECT_EQ(handle.root_entity()->read(t.app()).mode(), 2);

    // Choosing an entry dispatches its action.
    t.simulate_click(w, centre("application-menu-trigger-0"));
    t.draw(w);
    t.draw(w);
    auto item = t.bounds_of(w, "context-menu-entry#0"); // "Settings"
    ASSERT_TRUE(item.has_value());
    t.simulate_click(w, { item->origin.x + 2, item->origin.y + item->size.height / 2 });
    t.advance_clock(std::chrono::milliseconds(500));
    EXPECT_EQ(settings, 1);
    t.draw(w);
    t.draw(w);
    ASSERT_EQ(handle.root_entity()->read(t.app()).mode(), 2);

    // The dropdown opens without taking the focus; the first navigation key is handed to it (menu mode ends) and
    // the keys after it are its own.
    t.simulate_click(w, centre("application-menu-trigger-0"));
    t.draw(w);
    t.draw(w);
    t.draw(w);
    ASSERT_EQ(handle.root_entity()->read(t.app()).mode(), 0);
    t.simulate_keystrokes(w, "down");
    EXPECT_EQ(handle.root_entity()->read(t.app()).mode(), 1);
    t.draw(w);
    t.draw(w);
    t.simulate_keystrokes(w, "enter");
    t.advance_clock(std::chrono::milliseconds(500));
    EXPECT_EQ(settings, 2);
}

// The editor below its menu bar ("Vornhale" and "Edit" menus) in an active window, with the editor focused by a
// click.
struct ApplicationMenuEditor : ::testing::Test {
    ui::test::TestApp t;
    ui::WindowHandle<EditorWithMenu> handle;
    ui::Window* w = nullptr;

    void SetUp() override
    {
        primitives::register_widget_actions();
        register_app_actions();
        init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark);
        using ui::MenuItem;
        t->set_menus({ { "Vornhale", { MenuItem::action_item<actions::OpenSettings>("Settings (ctrl-,)") } },
                       { "Edit", { MenuItem::action_item<primitives::SingleLineCopy>("Copy", ui::OsAction::Copy) } } });
        handle = t.open_window<EditorWithMenu>({ 600, 400 }, [](ui::Window&, ui::App& app) {
            auto menu = app.new_entity<ApplicationMenu>([&] { return ApplicationMenu(app); });
            return app.new_entity<EditorWithMenu>([&] { return EditorWithMenu { menu }; });
        });
        w = handle.window(t.app());
        w->set_active(true);
        t.draw(*w);
        t.simulate_click(*w, centre("editor"));
    }
    ui::Point centre(const std::string& id)
    {
        auto b = t.bounds_of(*w, id);
        EXPECT_TRUE(b.has_value()) << id;
        return b ? b->center() : ui::Point {};
    }
    const EditorWithMenu& view() { return handle.root_entity()->read(t.app()); }
    // Opens the bar's menus, moves onto the "Edit" trigger and clicks its first entry ("Copy"); `meanwhile` runs
    // while the menu is open.
    void copy_from_the_edit_menu(const std::function<void()>& meanwhile = {})
    {
        t.simulate_click(*w, centre("application-menu-trigger-0"));
        t.draw(*w);
        t.draw(*w);
        t.simulate_mouse_move(*w, centre("application-menu-trigger-1"));
        t.draw(*w);
        t.draw(*w);
        t.draw(*w);
        ASSERT_EQ(view().menu.read(t.app()).open_index(), 1u);
        if (meanwhile) {
            meanwhile();
            t.draw(*w);
            t.draw(*w);
        }
        auto item = t.bounds_of(*w, "context-menu-entry#0");
        ASSERT_TRUE(item.has_value());
        t.simulate_click(*w, { item->origin.x + 2, item->origin.y + item->size.height / 2 });
        t.advance_clock(std::chrono::milliseconds(500));
        t.draw(*w);
    }
};

// "Copy" chosen from the menu reaches the editor that had the focus when the menu opened.
TEST_F(ApplicationMenuEditor, AnEntryActsOnTheElementFocusedBeforeTheMenuOpened)
{
    ASSERT_TRUE(view().editor.is_focused(*w));
    copy_from_the_edit_menu();
    EXPECT_EQ(*view().copies, 1);
    EXPECT_TRUE(view().editor.is_focused(*w)) << "the focus is back in the editor";
}

// Once the element that had the focus when the menu opened is gone, an entry's action goes to the window from the
// focus it has now.
TEST_F(ApplicationMenuEditor, AnEntryWhoseFocusedElementIsGoneGoesToTheWindow)
{
    int window_copies = 0;
    t->on_action<primitives::SingleLineCopy>([&](const auto&, ui::App&) { ++window_copies; }).detach();
    const auto editor_id = view().editor.id();
    ASSERT_EQ(w->focused(), editor_id);
    copy_from_the_edit_menu([&] {
        handle.root_entity()->update(t.app(), [](EditorWithMenu& v, ui::Context<EditorWithMenu>& cx) {
            v.show_editor = false;
            cx.notify();
        });
    });
    EXPECT_EQ(window_copies, 1);
    EXPECT_EQ(*view().copies, 0);
    // The dropdown opened without taking the focus, and the entry did not give it to the vanished element either.
    EXPECT_FALSE(w->is_rendered(editor_id));
}
