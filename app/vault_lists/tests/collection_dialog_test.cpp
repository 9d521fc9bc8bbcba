// The collection dialog: the record it writes, its two forms' texts, the colour choice, and a write that fails
// (no vault is open): the dialog stays open with the typed name and the error under the form.
#include "app/storage/database.h"
#include "app/theme/app_theme.h"
#include "app/vault/vault_context.h"
#include "app/vault_lists/collection_dialog.h"
#include "primitives/actions/register_actions.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vh;
using namespace vh::app;

TEST(CollectionRecord, NameIsTrimmedAndNoColourIsNull)
{
    struct Case {
        std::string name;
        std::optional<HostGroupColor> color;
        std::string json;
    };
    // Trimming also covers Unicode spaces, here a no-break space and an em space, and leaves the
    // space inside "web servers" alone. A blank name becomes an empty string and is not refused:
    // the form checks for a required name, not the record.
    std::vector<Case> cases {
        { "prod", std::nullopt, R"({"name":"prod","color":null})" },
        { "  web servers \t", HostGroupColor::Magenta, R"({"name":"web servers","color":"magenta"})" },
        { "\u00a0x\u2003", HostGroupColor::Cyan, R"({"name":"x","color":"cyan"})" },
        { "   ", HostGroupColor::Red, R"({"name":"","color":"red"})" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Comparing the written text also fixes the order of the keys, and that a missing colour
        // is written as null instead of being left out.
        EXPECT_EQ(json::write(collection_record(c.name, c.color)), c.json);
    }
}

// Gives each test a real database in a temporary directory of its own and the vault globals, but
// opens no vault. The failed write in the last test depends on that.
class CollectionDialogTest : public ::testing::Test {
protected:
    CollectionDialogTest()
    {
        primitives::register_widget_actions();
        primitives::install_tab_focus(t.app());
        primitives::single_line_input_bindings(t.app());
        init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark);
        // mkdtemp writes the generated name over the six X characters, so the pattern has to be a
        // mutable string and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "vh-collection-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        auto connection = open_app_database_at(dir / "app.sqlite");
        EXPECT_TRUE(connection.has_value());
        t->set_global(AppDatabase(std::move(*connection)));
        install_vault_globals(t.app());
    }
    ~CollectionDialogTest() override
    {
        // The error_code overload reports a failure through `ec`, so cleaning up does not throw
        // out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Draws a scene that holds only the dialog's anchor, then opens the dialog in it. The scene
    // keeps a copy of the state while the opening goes through the member; both must refer to the
    // same dialog, or nothing would appear. A `target` opens the edit form, std::nullopt the
    // create form.
    ui::Window& show(const CollectionDialogTexts& texts, std::optional<CollectionEditTarget> target)
    {
        state = new_collection_dialog_state();
        auto s = state;
        handle = t.open_scene([s, &texts](ui::Window&) {
            return ui::AnyElement(ui::div().size_full().child(collection_dialog_anchor(s, texts)));
        }, { 800, 600 });
        ui::Window& w = *handle.window(t.app());
        w.set_active(true);
        open_collection_dialog(state, std::move(target), w, t.app());
        settle(w);
        return w;
    }
    // Runs pending work, moves the test clock and draws, eight times over, 400 ms in total. One
    // pass is not enough, since a draw or a timer can queue work that only the next pass shows.
    void settle(ui::Window& w)
    {
        for (int i = 0; i < 8; ++i) {
            t.run_until_parked();
            t.advance_clock(std::chrono::milliseconds(50));
            t.draw(w);
        }
    }
    // Clicks the middle of the element and settles, so the caller can read the result at once. The
    // ASSERT leaves only this helper; the test that called it goes on.
    void click(ui::Window& w, const std::string& id)
    {
        auto b = t.bounds_of(w, id);
        ASSERT_TRUE(b.has_value()) << id;
        t.simulate_click(w, { b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2 });
        settle(w);
    }
    bool drawn(ui::Window& w, std::string_view text) { return t.find_text(w, text).has_value(); }
    // The form view inside the open dialog, or std::nullopt while no dialog is shown.
    std::optional<ui::Entity<ColoredNameDialog>> content()
    {
        auto view = state.dialog.view();
        if (!view)
            return std::nullopt;
        return view->read(t.app()).content;
    }

    ui::test::TestApp t;
    std::filesystem::path dir;
    CollectionDialogState state;
    ui::WindowHandle<ui::test::Scene> handle;
};

TEST_F(CollectionDialogTest, EditingAMagentaPackageOpensWithItsNameColourAndEditTexts)
{
    ui::Window& w = show(package_dialog_texts(), CollectionEditTarget { "helpers", HostGroupColor::Magenta, Uuid::new_v4() });
    EXPECT_TRUE(drawn(w, "Edit package"));
    EXPECT_TRUE(drawn(w, "Update the package name and color."));
    EXPECT_TRUE(drawn(w, "Save changes"));
    // The button that clears the colour is there only while a colour is chosen; it goes away after
    // the click below.
    EXPECT_TRUE(t.bounds_of(w, "collection-clear-color").has_value());
    auto view = content();
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->read(t.app()).form().read(t.app()).values.name, "helpers");
    EXPECT_EQ(view->read(t.app()).selected_color(), HostGroupColor::Magenta);

    click(w, "magenta"); // the selected swatch stays selected
    EXPECT_EQ(view->read(t.app()).selected_color(), HostGroupColor::Magenta);
    click(w, "collection-clear-color");
    EXPECT_EQ(view->read(t.app()).selected_color(), std::nullopt);
    settle(w);
    EXPECT_FALSE(t.bounds_of(w, "collection-clear-color").has_value());
    click(w, "green");
    EXPECT_EQ(view->read(t.app()).selected_color(), HostGroupColor::Green);
}

TEST_F(CollectionDialogTest, CreatingAGroupNeedsANameAndAFailedWriteKeepsTheDialogOpen)
{
    ui::Window& w = show(group_dialog_texts(), std::nullopt);
    EXPECT_TRUE(drawn(w, "Create group"));
    EXPECT_TRUE(drawn(w, "Save group"));
    EXPECT_FALSE(t.bounds_of(w, "collection-clear-color").has_value());
    // The name is still empty, so the form's own check stops the save before anything is written.
    click(w, "collection-save");
    EXPECT_TRUE(drawn(w, "Name is required"));

    auto view = content();
    ASSERT_TRUE(view.has_value());
    // Sets the name through the form's change handler instead of typing it. The spaces around it
    // are there for the check after the failed save.
    view->read(t.app()).form().update(t.app(), [](ColoredNameForm& f, ui::Context<ColoredNameForm>& fcx) {
        f.handle_field_change(ColoredNameFormField::Name, "  prod ", fcx);
    });
    settle(w);
    click(w, "collection-save");
    settle(w);
    // No vault is open, so the write fails: the dialog stays with the name and the error's text.
    EXPECT_TRUE(drawn(w, "Create group"));
    const auto& form = view->read(t.app()).form().read(t.app());
    // The form keeps the text exactly as entered; trimming happens in the record and must not
    // reach back into the field.
    EXPECT_EQ(form.values.name, "  prod ");
    // The flag has to be cleared after a failure as well, or the form would still count as
    // submitting and could not be saved again.
    EXPECT_FALSE(form.submitting);
    EXPECT_TRUE(form.form_error.has_value());
}
