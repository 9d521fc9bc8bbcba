// The workspace shell, its vault view, the title bar's status items, the syncing watch and the keyed toasts, on
// the virtual clock with simple views in place of the section screens, the SFTP browser and the settings.
#include "app/assets/asset_source.h"
#include "app/context/app_phase.h"
#include "app/context/front_owner_watch.h"
#include "app/tabs/tab_manager.h"
#include "app/context/shell_theme.h"
#include "app/theme/app_theme.h"
#include "app/vault/vault_context.h"
#include "app/workspace/account_menu.h"
#include "app/components/keyed_toast.h"
#include "app/keybindings/keybinding_service.h"
#include "app/keybindings/global_actions.h"
#include "app/workspace/main_shell.h"
#include "app/workspace/syncing_watch.h"
#include "app/workspace/update_toasts.h"
#include "app/workspace/update_chip.h"
#include "app/workspace/vault_view.h"
#include "app/workspace/web_links.h"
#include "app/context/workspace_views.h"
#include "primitives/actions/register_actions.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/icon/icon_root.h"
#include "primitives/overlay/toast_layer.h"
#include "ui/div.h"
#include "ui/test/fake_platform.h"
#include "ui/test/test_app.h"
#include "ui/text.h"
#include "app/workspace/tests/screenshot_util.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;
using namespace std::chrono_literals;

namespace {

struct Label {
    std::string text;
    ui::AnyElement render(ui::Window&, ui::Context<Label>&) { return ui::div().child(ui::text(text)); }
};

// A view that takes the keyboard and counts the clicks on it.
struct KeyboardBox {
    // Serves both as the element's id, by which a test finds its bounds, and as the text it draws.
    std::string id;
    // Made once with the box, so each render tracks the same handle and a test can ask whether it
    // has the focus.
    ui::FocusHandle focus = ui::FocusHandle::create();
    int clicks = 0;
    int keys = 0;
    // The handlers hold the box weakly, so a drawn element does not keep it alive, and they count
    // through an entity update because they run outside render.
    ui::AnyElement render(ui::Window&, ui::Context<KeyboardBox>& cx)
    {
        return ui::div()
            .id(id)
            .size_full()
            .track_focus(focus)
            .on_key_down([weak = cx.weak_entity()](const ui::KeyDownEvent&, ui::Window&, ui::App& a) {
                (void)weak.update(a, [](KeyboardBox& b, ui::Context<KeyboardBox>&) { ++b.keys; });
            })
            .on_click([weak = cx.weak_entity()](const ui::ClickEvent&, ui::Window&, ui::App& a) {
                (void)weak.update(a, [](KeyboardBox& b, ui::Context<KeyboardBox>&) { ++b.clicks; });
            })
            .child(ui::text(id));
    }
};

VaultConflictEntry conflict(VaultItemKind kind)
{
    // Each call makes a new item id, so two conflicts of the same kind still count as two items.
    VaultConflictEntry e;
    e.item_id = Uuid::new_v4();
    e.kind = kind;
    return e;
}

// Holds one app and the handle of the latest shell window; shell(), read() and update_shell() all
// work on the window that show() opened last.
class WorkspaceTest : public ::testing::Test {
protected:
    WorkspaceTest()
    {
        primitives::register_widget_actions();
        primitives::install_tab_focus(t.app());
        init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark);
        t->set_global(SyncStatus::synced());
        t->set_global(VaultConflicts {});
        t->set_global(Vault { "Personal", Uuid::new_v4(), {} });
        (void)primitives::ToastLayer::install(t.app(), std::nullopt);
        // The constructors are replaced before any window exists: the shell asks for section 0
        // while it is being created.
        WorkspaceViewConstructors& views = workspace_view_constructors(t.app());
        // One counter serves all the sections, so the text tells both which section was built and
        // how many builds came before. Opening the shell gives "section 0 view 1"; choosing
        // section 2 next gives "section 2 view 2".
        for (size_t i = 0; i < views.sections.size(); ++i)
            views.sections[i] = [this, i](ui::Window&, ui::App& app) {
                ++sections_built;
                std::string text = "section " + std::to_string(i) + " view " + std::to_string(sections_built);
                return ui::AnyView(app.new_entity<Label>([&] { return Label { text }; }));
            };
        views.sftp_view = [](ui::Window&, ui::App& app) {
            return ui::AnyView(app.new_entity<Label>([] { return Label { "sftp browser" }; }));
        };
        views.settings.create = [](ui::Window&, ui::App& app) {
            return ui::AnyView(app.new_entity<Label>([] { return Label { "settings page" }; }));
        };
    }

    // Draws one frame, so bounds and texts can be looked up at once. A second call replaces the
    // stored handle, so a test that opens several windows closes the earlier one first.
    ui::Window& show(float width = 900)
    {
        handle = t.open_window<MainShell>({ width, 600 }, [](ui::Window& w, ui::App& app) { return MainShell::create(w, app); });
        ui::Window& w = *handle.window(t.app());
        w.set_active(true);
        t.draw(w);
        return w;
    }
    ui::Entity<MainShell> shell() { return *handle.root_entity(); }
    const MainShell& read() { return shell().read(t.app()); }
    // Runs a change on the shell with its window and context, as an event handler would; nothing
    // is drawn here, so the caller decides when the next frame comes.
    template<typename F>
    void update_shell(F fn)
    {
        (void)handle.update(t.app(), [&](MainShell& s, ui::Window& w, ui::Context<MainShell>& cx) { fn(s, w, cx); });
    }
    bool drawn(ui::Window& w, std::string_view text)
    {
        // The match is on a whole drawn text, so "2" is not found inside "v0.1.2".
        for (const auto& d : t.drawn_texts(w))
            if (d.text == text)
                return true;
        return false;
    }
    void click(ui::Window& w, const std::string& id)
    {
        auto b = t.bounds_of(w, id);
        // A fatal assertion in a helper leaves only the helper: the test goes on after a missing
        // id, with the failure recorded.
        ASSERT_TRUE(b.has_value()) << id;
        t.simulate_click(w, { b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2 });
    }
    void settle(ui::Window& w)
    {
        // Thirty steps of 20 ms are 600 ms of virtual time with a frame at each step, long enough
        // here for the settings transition to finish.
        for (int i = 0; i < 30; ++i) {
            t.advance_clock(20ms);
            t.draw(w);
        }
    }

    ui::test::TestApp t;
    ui::WindowHandle<MainShell> handle;
    int sections_built = 0;
};

} // namespace

TEST_F(WorkspaceTest, ShellOpensOnTheVaultTabWithBothFixedTabsAndInstallsItsGlobals)
{
    ui::Window& w = show();
    const TabManager& tabs = read().tab_manager().read(t.app());
    ASSERT_EQ(tabs.tabs().size(), 2u);
    EXPECT_EQ(tabs.tabs()[0].title, "Vault");
    EXPECT_EQ(tabs.tabs()[1].title, "SFTP");
    EXPECT_EQ(tabs.fixed_count(), 2u);
    EXPECT_TRUE(t->has_global<TabManagerGlobal>());
    ASSERT_TRUE(t->has_global<MainShellGlobal>());
    // The global has to point at the very shell in the window, not just at some shell, hence the
    // comparison of entity ids.
    EXPECT_EQ(t->global<MainShellGlobal>().shell.id(), shell().id());
    EXPECT_TRUE(drawn(w, "section 0 view 1"));
    EXPECT_TRUE(drawn(w, "Personal"));
}

TEST_F(WorkspaceTest, SyncIndicatorShowsOnlyOverTheFixedTabs)
{
    ui::Window& w = show();
    EXPECT_TRUE(t.bounds_of(w, "sync-indicator-icon").has_value());
    TabId terminal = 0;
    read().tab_manager().update(t.app(), [&](TabManager& m, ui::Context<TabManager>& cx) {
        auto view = ui::AnyView(t->new_entity<Label>([] { return Label { "a terminal" }; }));
        // The new tab comes to the front by being opened; the checks below rely on that without
        // activating it.
        terminal = m.open_tab("Terminal", TabIcon::named("square-terminal"), view, std::nullopt, cx);
    });
    t.run_until_parked();
    t.draw(w);
    EXPECT_TRUE(drawn(w, "a terminal"));
    EXPECT_FALSE(t.bounds_of(w, "sync-indicator-icon").has_value());
    EXPECT_FALSE(drawn(w, "Personal"));
    // The SFTP tab is tried first, straight from the terminal, so the indicator has to come back
    // there and not only on the vault tab.
    for (TabId fixed : { TabId(1), TabId(0) }) {
        read().tab_manager().update(t.app(), [&](TabManager& m, ui::Context<TabManager>& cx) { m.activate_tab(fixed, cx); });
        t.run_until_parked();
        t.draw(w);
        EXPECT_TRUE(t.bounds_of(w, "sync-indicator-icon").has_value()) << fixed;
    }
    (void)terminal;
}

TEST_F(WorkspaceTest, SyncIndicatorFollowsTheStatusAndIsEmptyWithoutAVault)
{
    ui::Window& w = show();
    struct Case {
        SyncStatus status;
        std::string line;
    };
    // The conflict line has a singular and a plural form, so 1 and 3 are both tried. An error
    // shows the message it carries word for word, while the unreachable state has a line of its
    // own and carries none.
    std::vector<Case> cases {
        { SyncStatus {}, "Syncing vault..." },
        { SyncStatus::synced(), "Vault is currently synced" },
        { SyncStatus::conflicts(1), "1 vault conflict needs review" },
        { SyncStatus::conflicts(3), "3 vault conflicts need review" },
        { SyncStatus { SyncStatus::State::Unreachable, 0, {} }, "Can't reach sync server" },
        { SyncStatus { SyncStatus::State::Error, 0, "Server error (500): boom" }, "Server error (500): boom" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The same window goes through all the states, so this also checks that a changed status
        // reaches a shell that is already open.
        t->set_global(c.status);
        t.run_until_parked();
        t.draw(w);
        EXPECT_EQ(t->global<SyncStatus>().text(), c.line);
        // The vault name stays beside every state, the unreachable one included.
        EXPECT_TRUE(drawn(w, "Personal"));
        EXPECT_TRUE(t.bounds_of(w, "sync-indicator-icon").has_value());
    }
    (void)t->remove_global<Vault>();
    // The status itself has not changed, so its observers are notified by hand to make the
    // indicator look again, now with no vault to name.
    t->notify_global<SyncStatus>();
    t.run_until_parked();
    t.draw(w);
    EXPECT_FALSE(drawn(w, "Personal"));
    EXPECT_FALSE(t.bounds_of(w, "sync-indicator-icon").has_value());
}

TEST_F(WorkspaceTest, SidebarIsWideAbove650PixelsOnly)
{
    // The two widths sit on either side of the limit: 650 is still narrow and 651 is wide. The
    // narrow sidebar loses its texts but keeps its tabs, which is why the tab's bounds are
    // expected at both.
    for (float width : { 650.0f, 651.0f }) {
        SCOPED_TRACE(width);
        ui::Window& w = show(width);
        bool wide = width > 650;
        EXPECT_EQ(drawn(w, "Hosts"), wide);
        EXPECT_EQ(drawn(w, "Known hosts"), wide);
        EXPECT_EQ(drawn(w, "Vornhale"), wide);
        EXPECT_EQ(drawn(w, "v0.1.3"), wide);
        EXPECT_TRUE(t.bounds_of(w, "sidebar-tab#3").has_value());
        // The window goes before the next width opens its own, and the pending work of closing it
        // is run while its handle is still the current one.
        w.remove_window();
        t.run_until_parked();
    }
}

TEST_F(WorkspaceTest, BadgesCountEachSectionsConflicts)
{
    ui::Window& w = show();
    EXPECT_FALSE(t.bounds_of(w, "sidebar-badge#0").has_value());
    // Four conflicts go in, but the counts expected below are 2, 0, 0 and 1, three in all: the one
    // in the user preferences belongs to no section and raises no badge.
    t->set_global(VaultConflicts { { conflict(VaultItemKind::SshHostGroup), conflict(VaultItemKind::SshHost),
                                     conflict(VaultItemKind::UserPreferences), conflict(VaultItemKind::SnippetPackage) } });
    t.run_until_parked();
    t.draw(w);
    EXPECT_TRUE(t.bounds_of(w, "sidebar-badge#0").has_value());
    EXPECT_TRUE(drawn(w, "2"));
    EXPECT_FALSE(t.bounds_of(w, "sidebar-badge#1").has_value());
    EXPECT_FALSE(t.bounds_of(w, "sidebar-badge#2").has_value());
    EXPECT_TRUE(t.bounds_of(w, "sidebar-badge#3").has_value());

    const VaultConflicts& all = t->global<VaultConflicts>();
    std::vector<size_t> counts;
    for (const auto& section : vault_sections())
        counts.push_back(section_conflict_count(section, all));
    // The counting function is checked apart from the drawing, in section order, so a wrong number
    // can be told from a badge that was not drawn.
    EXPECT_EQ(counts, (std::vector<size_t> { 2, 0, 0, 1 }));

    // With no conflicts left the badges are gone altogether; they do not stay with a zero.
    t->set_global(VaultConflicts {});
    t.run_until_parked();
    t.draw(w);
    EXPECT_FALSE(t.bounds_of(w, "sidebar-badge#0").has_value());
    EXPECT_FALSE(t.bounds_of(w, "sidebar-badge#3").has_value());
}

TEST_F(WorkspaceTest, SelectingASectionBuildsAFreshViewEvenWhenAlreadySelected)
{
    ui::Window& w = show();
    // Opening the shell was build 1, so this click makes build 2, and the same click again must
    // make build 3 although the section has not changed.
    click(w, "sidebar-tab#2");
    EXPECT_EQ(read().vault_view().read(t.app()).active_section(), 2u);
    EXPECT_TRUE(drawn(w, "section 2 view 2"));
    click(w, "sidebar-tab#2");
    EXPECT_TRUE(drawn(w, "section 2 view 3"));
    EXPECT_EQ(sections_built, 3);
}

TEST_F(WorkspaceTest, SettingsOpenResetsOnceAndAnimatesOverTheWorkspace)
{
    int resets = 0;
    // Counts the resets through a reference to the local, and is set before the shell opens so
    // that the first opening of the settings is counted too.
    workspace_view_constructors(t.app()).settings.reset = [&](const ui::AnyView&, ui::Window&, ui::App&) { ++resets; };
    ui::Window& w = show();
    EXPECT_TRUE(read().drew_workspace());
    EXPECT_FALSE(read().drew_settings());
    // The settings are asked to open twice in a row; the second call finds them open already and
    // must not reset the page again.
    update_shell([](MainShell& s, ui::Window& win, auto& cx) { s.set_settings_open(true, win, cx); });
    update_shell([](MainShell& s, ui::Window& win, auto& cx) { s.set_settings_open(true, win, cx); });
    EXPECT_EQ(resets, 1);
    t.draw(w); // the transition starts with this frame
    // 60 ms is part of the way through the transition, so both layers must be drawn. Without the
    // frame before it, the clock would move before the transition had begun.
    t.advance_clock(60ms);
    t.draw(w);
    EXPECT_TRUE(read().drew_workspace());
    EXPECT_TRUE(read().drew_settings());
    settle(w);
    // Once the settings cover the window fully, the workspace under them is no longer drawn.
    EXPECT_FALSE(read().drew_workspace());
    EXPECT_TRUE(read().drew_settings());
    EXPECT_TRUE(drawn(w, "settings page"));

    update_shell([](MainShell& s, ui::Window& win, auto& cx) { s.close_settings(win, cx); });
    // Closing runs the same way back: one frame to start, 60 ms with both layers drawn, then the
    // workspace alone.
    t.draw(w);
    t.advance_clock(60ms);
    t.draw(w);
    EXPECT_TRUE(read().drew_workspace());
    EXPECT_TRUE(read().drew_settings());
    settle(w);
    EXPECT_TRUE(read().drew_workspace());
    EXPECT_FALSE(read().drew_settings());
    // Opening again after a close resets again.
    update_shell([](MainShell& s, ui::Window& win, auto& cx) { s.open_settings(win, cx); });
    EXPECT_EQ(resets, 2);
}

TEST_F(WorkspaceTest, SettingsTakeTheKeyboardFromATabAndGiveItBackAtOnce)
{
    // The test keeps this entity and the constructor hands out the same one, so the focus and the
    // counts read here are those of the page on screen.
    auto settings = t->new_entity<KeyboardBox>([] { return KeyboardBox { "settings-box" }; });
    SettingsOverlaySlot& slot = workspace_view_constructors(t.app()).settings;
    slot.create = [settings](ui::Window&, ui::App&) { return ui::AnyView(settings); };
    // The shell can't know what inside an arbitrary view takes the keyboard, so the slot tells it;
    // without a handle from here the settings would have no focus to receive.
    slot.focus_handle = [settings](const ui::AnyView&, ui::App& a) -> std::optional<ui::FocusHandle> {
        return settings.read(a).focus;
    };
    ui::Window& w = show();
    auto terminal = t->new_entity<KeyboardBox>([] { return KeyboardBox { "tab-box" }; });
    ui::FocusHandle tab_focus = terminal.read(t.app()).focus;
    ui::FocusHandle settings_focus = settings.read(t.app()).focus;
    read().tab_manager().update(t.app(), [&](TabManager& m, ui::Context<TabManager>& cx) {
        // The tab is opened with its focus handle, unlike the plain label tabs, which pass none.
        // That handle is what the focus returns to when the settings close.
        m.open_tab("Terminal", TabIcon::named("terminal"), ui::AnyView(terminal), tab_focus, cx);
    });
    settle(w);
    ASSERT_TRUE(tab_focus.is_focused(w));

    // The tab in front keeps drawing while the settings fade in: it must not take the keyboard back.
    update_shell([](MainShell& s, ui::Window& win, auto& cx) { s.open_settings(win, cx); });
    t.draw(w);
    EXPECT_TRUE(settings_focus.is_focused(w));
    settle(w);
    EXPECT_TRUE(settings_focus.is_focused(w));

    // Closed, the keyboard is the tab's before the next frame; the fading overlay takes no click.
    update_shell([](MainShell& s, ui::Window& win, auto& cx) { s.close_settings(win, cx); });
    // No frame is drawn between the close and this check: the focus must move in the close itself,
    // not in the next draw.
    EXPECT_TRUE(tab_focus.is_focused(w));
    // A key typed before the fade has moved (a busy machine draws the first frame after the close at once) is the
    // tab's: the workspace is drawn again from that frame.
    t.simulate_keystrokes(w, "x");
    EXPECT_TRUE(read().drew_workspace());
    // The key is counted by the box that had the focus, so both counters are read: one for the tab
    // and none for the settings, which are still fading.
    EXPECT_EQ(terminal.read(t.app()).keys, 1);
    EXPECT_EQ(settings.read(t.app()).keys, 0);
    t.draw(w);
    t.advance_clock(60ms);
    t.draw(w);
    // The overlay has to be still drawn at this point, or the click below would prove nothing
    // about a fading page.
    ASSERT_TRUE(read().drew_settings());
    // The click is aimed at the middle of the settings page, found by its own bounds, yet the tab
    // under it must receive it.
    click(w, "settings-box");
    EXPECT_EQ(settings.read(t.app()).clicks, 0);
    EXPECT_EQ(terminal.read(t.app()).clicks, 1);
    EXPECT_TRUE(tab_focus.is_focused(w));
    settle(w);
    EXPECT_TRUE(tab_focus.is_focused(w));

    // Over a fixed tab, which takes no keyboard, closing leaves the focus on nothing.
    read().tab_manager().update(t.app(), [](TabManager& m, ui::Context<TabManager>& cx) { m.activate_tab(0, cx); });
    update_shell([](MainShell& s, ui::Window& win, auto& cx) { s.open_settings(win, cx); });
    settle(w);
    ASSERT_TRUE(settings_focus.is_focused(w));
    update_shell([](MainShell& s, ui::Window& win, auto& cx) { s.close_settings(win, cx); });
    // The vault tab has no focus handle to give the keyboard back to, so the window is left with
    // no focused element at all, not with the closed page's.
    EXPECT_FALSE(w.focused().has_value());
}

TEST_F(WorkspaceTest, ResetForAnotherAccountKeepsTheFixedTabsAndRebuildsTheSection)
{
    ui::Window& w = show();
    read().tab_manager().update(t.app(), [&](TabManager& m, ui::Context<TabManager>& cx) {
        auto view = ui::AnyView(t->new_entity<Label>([] { return Label { "a terminal" }; }));
        m.open_tab("Terminal", TabIcon::named("square-terminal"), view, std::nullopt, cx);
    });
    update_shell([](MainShell& s, ui::Window& win, auto& cx) { s.open_settings(win, cx); });
    // Taken after the shell is open, so the checks below count only the builds that the resets
    // cause.
    int before = sections_built;
    // With true, the terminal tab is closed, the settings are shut and the current section is
    // built once more.
    update_shell([](MainShell& s, ui::Window& win, auto& cx) { s.reset_for_account(true, win, cx); });
    EXPECT_EQ(read().tab_manager().read(t.app()).tabs().size(), 2u);
    EXPECT_FALSE(read().settings_open());
    EXPECT_EQ(sections_built, before + 1);

    update_shell([](MainShell& s, ui::Window& win, auto& cx) { s.open_settings(win, cx); });
    // With false, the settings are shut again but the section is kept: the count stays at one more
    // than before, from the first reset.
    update_shell([](MainShell& s, ui::Window& win, auto& cx) { s.reset_for_account(false, win, cx); });
    EXPECT_FALSE(read().settings_open());
    EXPECT_EQ(sections_built, before + 1);
    (void)w;
}

// Maps each update status to the chip it should give, or to none. The version goes into the
// tooltip and not the label, and a status whose work is still running carries no action, so a
// click on it does nothing. A failure's message is left out of the chip, and a failure flagged
// true shows no chip at all.
TEST(UpdateChip, EachStatusGivesItsLabelLeadTooltipAndAction)
{
    using Lead = UpdateChipModel::Lead;
    using update::UpdateAction;
    namespace st = update::status;
    struct Case {
        std::string name;
        update::UpdateStatus status;
        std::optional<UpdateChipModel> chip;
    };
    std::vector<Case> cases {
        { "idle", st::Idle {}, std::nullopt },
        { "silent check", st::Checking { false }, std::nullopt },
        { "shown check", st::Checking { true }, UpdateChipModel { "Checking for updates", Lead::Spinner, std::nullopt, UpdateAction::None } },
        { "available", st::Available { "1.2.0" }, UpdateChipModel { "Update available", Lead::Import, "Update to version: 1.2.0", UpdateAction::Install } },
        { "downloading", st::Downloading { "1.2.0" }, UpdateChipModel { "Downloading update", Lead::Spinner, "Update to version: 1.2.0", UpdateAction::None } },
        { "installing", st::Installing { "1.2.0" }, UpdateChipModel { "Installing update", Lead::Spinner, "Update to version: 1.2.0", UpdateAction::None } },
        { "ready", st::ReadyToRestart { "1.2.0" }, UpdateChipModel { "Restart to update", Lead::Import, "Update to version: 1.2.0", UpdateAction::Restart } },
        { "empty version", st::Available { "" }, UpdateChipModel { "Update available", Lead::Import, "Update to version: ", UpdateAction::Install } },
        { "failed keeps its message out", st::Failed { "secret detail" }, UpdateChipModel { "Update failed", Lead::Alert, std::nullopt, UpdateAction::CheckOrInstall } },
        { "a build that cannot check shows no chip", st::Failed { "this build does not embed an update public key", true }, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the optionals checks presence and content at once: a chip where none is
        // expected fails just like a wrong label.
        EXPECT_EQ(update_chip_model(c.status), c.chip);
    }
}

TEST(UpdateChip, NoChipWithoutAnUpdater)
{
    ui::test::TestApp t;
    std::optional<ui::AnyElement> chip;
    t.open_scene([&](ui::Window& w) {
        // The chip needs a live window, so it is built while the scene renders and carried out
        // through the captured local.
        chip = update_chip(w, t.app());
        return ui::AnyElement("");
    }, { 200, 100 });
    EXPECT_FALSE(chip.has_value());
}

// Each case lets the sync end at one moment and measures when the phase turns ready. The expected
// time is the later of 1500 ms and the end of the sync: an end at 200 ms gives 1500, an end at
// 3000 gives 3000. An unreachable server does not count as an end, so the phase stays as it was.
TEST(SyncingWatch, EndsTheSyncingPhaseNoSoonerThanOneAndAHalfSeconds)
{
    struct Case {
        std::string name;
        SyncStatus end;
        ui::Duration end_after;
        ui::Duration ready_at; // zero: never within the test
    };
    std::vector<Case> cases {
        { "fast sync waits", SyncStatus::synced(), 200ms, 1500ms },
        { "slow sync ends at once", SyncStatus::synced(), 3000ms, 3000ms },
        { "conflicts end it", SyncStatus::conflicts(2), 200ms, 1500ms },
        { "a failure ends it", SyncStatus { SyncStatus::State::Error, 0, "failed" }, 400ms, 1500ms },
        { "unreachable does not", SyncStatus { SyncStatus::State::Unreachable, 0, {} }, 200ms, ui::Duration::zero() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::test::TestApp t;
        // A default status means still syncing. It and the phase are set before the watch is made,
        // so the watch starts from an unfinished sync.
        t->set_global(SyncStatus {});
        set_app_phase(t.app(), phase_syncing);
        SyncingWatch watch(t.app());
        ui::Duration now {};
        // Moves in steps of 50 ms and runs the pending work after each, so timers fire near their
        // own time instead of all together after one long jump.
        auto step_to = [&](ui::Duration at) {
            while (now < at) {
                t.advance_clock(50ms);
                now += 50ms;
                t.run_until_parked();
            }
        };
        step_to(c.end_after);
        t->set_global(c.end);
        t.run_until_parked();
        // Later than the latest expected end of 3000 ms, so the case that must not finish is
        // watched well past the 1500 ms minimum.
        ui::Duration limit = 4000ms;
        ui::Duration ready_seen {};
        // For the slow sync the phase is ready before this loop starts, so it does not run and the
        // time seen is exactly 3000 ms.
        while (now < limit && app_phase(t.app()) != phase_ready) {
            t.advance_clock(50ms);
            now += 50ms;
            t.run_until_parked();
        }
        if (app_phase(t.app()) == phase_ready)
            ready_seen = now;
        if (c.ready_at == ui::Duration::zero()) {
            EXPECT_EQ(app_phase(t.app()), phase_syncing);
            EXPECT_FALSE(watch.finished());
        } else {
            EXPECT_TRUE(watch.finished());
            EXPECT_GE(ready_seen, c.ready_at);
            // The clock moves in 50 ms steps, so the change can be seen a little late; two steps
            // are allowed, for example 1500 to 1600 ms.
            EXPECT_LE(ready_seen, c.ready_at + 100ms);
        }
    }
}

TEST(SyncingWatch, AnEndedSyncIsNoticedAtOnceAndADroppedWatchMovesNothing)
{
    ui::test::TestApp t;
    // The sync has ended before the watch exists, so no later change of status will come to tell
    // it: it has to read the status it starts with.
    t->set_global(SyncStatus::synced());
    set_app_phase(t.app(), phase_syncing);
    {
        // The watch lives only inside this block. It is destroyed before any time passes, with its
        // wait still pending.
        SyncingWatch watch(t.app());
        t.run_until_parked();
        EXPECT_FALSE(watch.finished()); // waits out the 1.5 s
    }
    t.advance_clock(2000ms);
    t.run_until_parked();
    // Two seconds are more than the minimum wait, so a timer that had outlived the watch would
    // have moved the phase by now.
    EXPECT_EQ(app_phase(t.app()), phase_syncing);

    SyncingWatch second(t.app());
    // The second watch counts from its own start, not from the start of the sync: 1600 ms after it
    // was made it is past its 1500 ms.
    t.advance_clock(1600ms);
    t.run_until_parked();
    EXPECT_TRUE(second.finished());
    EXPECT_EQ(app_phase(t.app()), phase_ready);
}

TEST(KeyedToast, DismissingTwiceClosesOnceAndAClosedWindowDoesNothing)
{
    ui::test::TestApp t;
    auto layer = primitives::ToastLayer::install(t.app(), std::nullopt);
    auto handle = t.open_scene([](ui::Window&) { return ui::AnyElement(""); }, { 300, 200 });
    primitives::ToastOptions other;
    other.key = primitives::ToastKey("other");
    other.content = [](const primitives::ToastRenderContext&, ui::Window&, ui::App&) { return ui::AnyElement("o"); };
    primitives::ToastOptions update_toast;
    update_toast.key = primitives::ToastKey(std::string(auto_update_toast_key));
    // Both toasts share the same content because only their keys matter here.
    update_toast.content = other.content;
    (void)primitives::show_toast(t.app(), other);
    (void)primitives::show_toast(t.app(), update_toast);
    uint64_t window_id = handle.window(t.app())->id();

    // Gives the closing flags in the order the toasts were shown, so the first is "other" and the
    // second the update toast.
    auto closing = [&] {
        std::vector<bool> out;
        for (const auto& toast : layer.read(t.app()).toasts)
            out.push_back(toast.closing);
        return out;
    };
    toast_op_in_window(t.app(), window_id, auto_update_toast_key);
    // The dismissed toast is still in the list, marked as closing: the clock has not moved, so its
    // closing has had no time to end.
    EXPECT_EQ(closing(), (std::vector<bool> { false, true }));
    // The same dismissal again finds the toast already closing and must leave the list as it is.
    toast_op_in_window(t.app(), window_id, auto_update_toast_key);
    EXPECT_EQ(closing(), (std::vector<bool> { false, true }));
    // No window has this id. The key is that of the toast still open, so an operation that ignored
    // the window would show up as a changed first flag.
    toast_op_in_window(t.app(), window_id + 1000, "other");
    EXPECT_EQ(closing(), (std::vector<bool> { false, true }));
}

// The updater's notices run the keyed dismissal the test above checks: an installation that starts takes the
// last notice down and leaves the other toasts alone.
TEST(KeyedToast, AnInstallationThatStartsDismissesTheUpdateNotice)
{
    ui::test::TestApp t;
    auto layer = primitives::ToastLayer::install(t.app(), std::nullopt);
    auto handle = t.open_scene([](ui::Window&) { return ui::AnyElement(""); }, { 300, 200 });
    ASSERT_NE(handle.window(t.app()), nullptr);
    primitives::ToastOptions other;
    other.key = primitives::ToastKey("other");
    other.content = [](const primitives::ToastRenderContext&, ui::Window&, ui::App&) { return ui::AnyElement("o"); };
    (void)primitives::show_toast(t.app(), other);
    show_update_notice(update::UpdateNotice { update::notice::UpToDate {} }, t.app());
    auto closing = [&] {
        std::vector<std::pair<std::string, bool>> out;
        for (const auto& toast : layer.read(t.app()).toasts) {
            // A key can hold something other than a string; such a toast is listed with an empty
            // name so that its place in the list is kept.
            const auto* key = std::get_if<std::string>(&toast.options.key.value);
            out.emplace_back(key ? *key : "", toast.closing);
        }
        return out;
    };
    // The notice is expected under the key "auto-update", beside the other toast, and both are
    // open before the installation starts.
    ASSERT_EQ(closing(), (std::vector<std::pair<std::string, bool>> { { "other", false }, { "auto-update", false } }));
    show_update_notice(update::UpdateNotice { update::notice::InstallStarted {} }, t.app());
    EXPECT_EQ(closing(), (std::vector<std::pair<std::string, bool>> { { "other", false }, { "auto-update", true } }));
}

// An update belongs to the device: a notice shown while one account is in front is there when another comes to the
// front, the retry of a failed download as much as the news of a new version.
TEST(UpdateToast, ANoticeShownWhileOneAccountIsInFrontIsSeenByTheNext)
{
    ui::test::TestApp t;
    init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark);
    set_app_phase(t.app(), phase_ready);
    t->set_global(Vault { "First", Uuid::new_v4(), {} });
    // Installed once the first vault is in place, so that vault is the owner the watch starts from
    // and the next one is a change.
    install_front_owner_watch(t.app());
    auto layer = primitives::ToastLayer::install(t.app(), std::nullopt);
    // The scene's only content is the toast layer itself, so a text found in the window was drawn
    // by a toast.
    auto handle = t.open_scene([l = layer](ui::Window&) { return ui::view_element(ui::AnyView(l)); }, { 600, 400 });
    ui::Window& window = *handle.window(t.app());
    auto drawn = [&](std::string_view text) {
        t.draw(window);
        for (const auto& d : t.drawn_texts(window))
            if (d.text == text)
                return true;
        return false;
    };
    struct Case {
        update::UpdateNotice notice;
        std::string title;
    };
    std::vector<Case> cases {
        { update::UpdateNotice { update::notice::UpdateAvailable { "0.2.0" } }, "Update available" },
        { update::UpdateNotice { update::notice::DownloadFailed {} }, "Update download failed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        show_update_notice(c.notice, t.app());
        ASSERT_TRUE(drawn(c.title));
        // From the second case on, the vault is already named "Second", but the new id still makes
        // it a different owner each time.
        t->set_global(Vault { "Second", Uuid::new_v4(), {} });
        EXPECT_TRUE(drawn(c.title)) << "hidden from the account now in front";
    }
}

// Shows which flag wins when several are set. The current account is "Active" even when it is not
// marked unlocked; for the others, unlocked comes before a required sign-in; only a locked account
// has that flag choose between unlocking and signing in again.
TEST(AccountMenu, StateTextsAndRowActions)
{
    struct Case {
        bool current, unlocked, full_sign_in;
        std::string text;
        AccountRowAction action;
    };
    std::vector<Case> cases {
        { true, false, false, "Active", AccountRowAction::OpenDashboard },
        { true, false, true, "Active", AccountRowAction::OpenDashboard },
        { false, true, false, "Unlocked", AccountRowAction::Switch },
        { false, true, true, "Unlocked", AccountRowAction::Switch },
        { false, false, false, "Locked", AccountRowAction::Unlock },
        { false, false, true, "Sign in again", AccountRowAction::SignIn },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WorkspaceAccount a;
        a.current = c.current;
        a.unlocked = c.unlocked;
        a.full_sign_in_required = c.full_sign_in;
        EXPECT_EQ(account_state_text(a), c.text);
        EXPECT_EQ(account_row_action(a), c.action);
    }
}

TEST_F(WorkspaceTest, AccountMenuTriggerShowsTheActiveAccountsInitial)
{
    // The active account is put second, so the initial has to be picked by the current flag and
    // not by place in the list. "gwen" gives "G", and a "Z" would mean the first entry was taken.
    workspace_account_ops(t.app()).accounts = [](ui::App&) -> std::optional<std::vector<WorkspaceAccount>> {
        WorkspaceAccount other { Uuid::new_v4(), { "zed", "red", std::nullopt }, false, true, false };
        WorkspaceAccount active { Uuid::new_v4(), { "gwen", "green", std::nullopt }, true, true, false };
        return std::vector<WorkspaceAccount> { other, active };
    };
    ui::Window& w = show();
    settle(w);
    auto trigger = t.bounds_of(w, "account-menu-trigger");
    ASSERT_TRUE(trigger.has_value());
    auto initial = t.bounds_of(w, "avatar-initial");
    ASSERT_TRUE(initial.has_value());
    // A point one pixel inside the initial must lie in the trigger, which tells this avatar from
    // one drawn elsewhere in the window.
    EXPECT_TRUE(trigger->contains({ initial->origin.x + 1, initial->origin.y + 1 }));
    EXPECT_TRUE(drawn(w, "G"));
    EXPECT_FALSE(drawn(w, "Z"));
}

// The menu's hints are the keys that work over the tab in front: over a terminal, Control+Shift.
TEST_F(WorkspaceTest, AccountMenuHintsShowTheKeysThatWorkOverTheTabInFront)
{
    KeybindingService::install(t.app(), nullptr);
    bool terminal_in_front = false;
    GlobalActionTargets targets;
    // The answer is read through a reference each time it is asked for, so the loop can change it
    // without installing the targets again.
    targets.has_active_terminal = [&](ui::App&) { return terminal_in_front; };
    t->set_global(std::move(targets));
    workspace_account_ops(t.app()).accounts = [](ui::App&) -> std::optional<std::vector<WorkspaceAccount>> {
        return std::vector<WorkspaceAccount> { { Uuid::new_v4(), { "gwen", "green", std::nullopt }, true, true, false } };
    };
    ui::Window& w = show();
    settle(w);
    for (bool terminal : { false, true }) {
        SCOPED_TRACE(terminal ? "over a terminal" : "over the vault");
        // No real terminal tab is opened: the flag alone changes, so nothing redraws the shell
        // until it is notified below.
        terminal_in_front = terminal;
        // As a change of the tab in front does.
        update_shell([](MainShell&, ui::Window&, auto& cx) { cx.notify(); });
        click(w, "account-menu-trigger");
        settle(w);
        // The menu must be open before its hints are checked, or a missing hint could just mean a
        // closed menu.
        ASSERT_TRUE(drawn(w, "Lock all"));
        EXPECT_EQ(drawn(w, "ctrl-L"), !terminal);
        EXPECT_EQ(drawn(w, "ctrl-shift-L"), terminal);
        // The menu is closed again so that the next pass opens it afresh with the other hints.
        t.simulate_keystrokes(w, "escape");
        settle(w);
        ASSERT_FALSE(drawn(w, "Lock all"));
    }
}

TEST(WebLinks, OnlyWebAddressesAreOpened)
{
    struct Case {
        std::string address;
        bool web;
    };
    std::vector<Case> cases {
        { "https://example.com/notes", true },
        { "HTTP://example.com", true },
        { "http://127.0.0.1:8080/releases/1", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "ftp://example.com", false },
        { "https://", false },
        { "https:///path", false },
        { "https://exa mple.com", false },
        { "https://example.com/\n--flag", false },
        { "", false },
    };
    ui::test::TestApp t;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(is_web_address(c.address), c.web);
        // Cleared for each address, so the count below is 1 or 0 for this address alone.
        t.platform().opened_urls.clear();
        // Opening makes the same decision as the check and returns it; the recorded addresses show
        // that a refused one never reached the platform.
        EXPECT_EQ(open_web_address(c.address, t.app()), c.web);
        EXPECT_EQ(t.platform().opened_urls.size(), c.web ? 1u : 0u);
    }
}

TEST(WorkspaceScreens, WorkspaceWithAConflictBadgeInBothThemes)
{
    for (auto appearance : { WindowAppearance::Dark, WindowAppearance::Light }) {
        // Each appearance gets an app of its own, so no theme, global or window carries over from
        // the first pass to the second.
        ui::test::TestApp t;
        install_app_asset_source(t.app());
        primitives::set_icon_root("icons");
        primitives::register_widget_actions();
        primitives::install_tab_focus(t.app());
        init_theme(t.app(), ThemeChoice {}, appearance);
        install_widget_theme(t.app()); // the dialogs' panels take the widget theme
        t->set_global(SyncStatus::conflicts(2));
        t->set_global(Vault { "Personal", Uuid::new_v4(), {} });
        t->set_global(VaultConflicts { { conflict(VaultItemKind::SshHost), conflict(VaultItemKind::SshKey) } });
        (void)primitives::ToastLayer::install(t.app(), std::nullopt);
        // Only the first section is given a view, as the shell opens on it and the test selects no
        // other.
        workspace_view_constructors(t.app()).sections[0] = [](ui::Window&, ui::App& app) {
            return ui::AnyView(app.new_entity<Label>([] { return Label { "Hosts list" }; }));
        };
        auto handle = t.open_window<MainShell>({ 1000, 640 }, [](ui::Window& w, ui::App& app) { return MainShell::create(w, app); });
        ui::Window& w = *handle.window(t.app());
        w.set_active(true);
        // Five frames over 500 ms of virtual time let opening animations move on before the
        // picture is taken.
        for (int i = 0; i < 5; ++i) {
            t.advance_clock(100ms);
            t.draw(w);
        }
        // The host's conflict belongs to section 0 and the key's to section 2, so one badge is on
        // the open section and one on a section that is not selected.
        EXPECT_TRUE(t.bounds_of(w, "sidebar-badge#0").has_value());
        EXPECT_TRUE(t.bounds_of(w, "sidebar-badge#2").has_value());
        auto path = vh::app::testing::save_test_screenshot(
            t, w, appearance == WindowAppearance::Dark ? "workspace-badge-dark" : "workspace-badge-light");
        EXPECT_TRUE(std::filesystem::exists(path));
    }
}
