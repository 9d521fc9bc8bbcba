#include "primitives/form/select_binding.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace select_binding_test {

enum class KeyField { Type, Missing };
struct KeyValues {
    std::string type;
};
enum class KeyType { Ed25519, Rsa2048, Rsa4096 };
using KeyForm = FormController<KeyField, KeyValues>;

std::string key_type_text(const KeyType& t)
{
    switch (t) {
    case KeyType::Ed25519: return "ed25519";
    case KeyType::Rsa2048: return "rsa2048";
    case KeyType::Rsa4096: return "rsa4096";
    }
    return "";
}

struct SelectBindingFixture : ::testing::Test {
    ui::test::TestApp t;
    ui::Entity<SelectState<KeyType>> state = t->new_entity<SelectState<KeyType>>([] {
        SelectState<KeyType> s;
        s.entries.push_back(MenuLabel {});
        s.entries.push_back(select_option(std::string("Ed25519"), KeyType::Ed25519));
        s.entries.push_back(select_option(std::string("RSA 2048"), KeyType::Rsa2048));
        s.entries.push_back(select_option(std::string("RSA 4096"), KeyType::Rsa4096));
        return s;
    });
    std::optional<ui::Entity<KeyForm>> form;

    void make_form(std::string initial)
    {
        form = t->new_entity<KeyForm>([&](ui::Context<KeyForm>& cx) {
            KeyForm f = KeyForm(KeyValues { std::move(initial) }, [](KeyField) { return std::string("Type"); })
                            .add_field(KeyField::Type, FormFieldSpec<KeyValues>([](const KeyValues& v) { return v.type; },
                                                                                [](KeyValues& v, std::string s) { v.type = std::move(s); })
                                                           .required("Key type is required"))
                            .bind_inputs(cx);
            bind_select<KeyField, KeyValues, KeyType>(
                f, KeyField::Type, state, [](ui::Entity<SelectState<KeyType>>, ui::App&) { return ui::AnyElement("select"); },
                key_type_text, cx);
            return f;
        });
    }
    std::optional<KeyType> selected() { return state.read(t.app()).selected; }
    const KeyForm& f() { return form->read(t.app()); }
};

TEST_F(SelectBindingFixture, BindingShowsTheMatchingOptionOrNothing)
{
    const struct {
        const char* text;
        std::optional<KeyType> shown;
    } cases[] = { { "", std::nullopt }, { "rsa2048", KeyType::Rsa2048 }, { "dsa", std::nullopt } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        make_form(c.text);
        EXPECT_EQ(selected(), c.shown);
        EXPECT_EQ(f().values.type, c.text) << "the field keeps its text";
        EXPECT_FALSE(f().fields[0].dirty);
    }
}

TEST_F(SelectBindingFixture, ChoicesReachTheFormAndCodeReachesTheSelect)
{
    make_form("");
    ui::test::TestApp& app = t;
    auto h = app.open_scene([](ui::Window&) { return ui::AnyElement("x"); }, { 100, 100 });
    ui::Window* w = h.window(t.app());
    state.update(t.app(), [&](SelectState<KeyType>& s, ui::Context<SelectState<KeyType>>& cx) {
        s.choose(KeyType::Ed25519, false, *w, cx);
    });
    EXPECT_EQ(f().values.type, "ed25519");
    EXPECT_TRUE(f().fields[0].dirty);

    (void)form->update(t.app(), [](KeyForm& fm, ui::Context<KeyForm>& cx) { return fm.submit(cx); });
    state.update(t.app(), [&](SelectState<KeyType>& s, ui::Context<SelectState<KeyType>>& cx) { s.choose(std::nullopt, true, *w, cx); });
    EXPECT_EQ(f().values.type, "");
    EXPECT_EQ(f().fields[0].error, std::optional<std::string>("Key type is required")) << "validated after a submit";

    ASSERT_TRUE(form->update(t.app(), [](KeyForm& fm, ui::Context<KeyForm>& cx) { return fm.set_value(KeyField::Type, "rsa4096", cx); })
                    .has_value());
    EXPECT_EQ(selected(), KeyType::Rsa4096);
    (void)form->update(t.app(), [](KeyForm& fm, ui::Context<KeyForm>& cx) { return fm.set_value(KeyField::Type, "dsa", cx); });
    EXPECT_EQ(selected(), std::nullopt);
    EXPECT_EQ(f().values.type, "dsa");
    auto el = f().render_field(KeyField::Type, "Key Type", t.app());
    EXPECT_TRUE(bool(el));
}

TEST_F(SelectBindingFixture, UnknownFieldStops)
{
    EXPECT_DEATH(
        {
            (void)t->new_entity<KeyForm>([&](ui::Context<KeyForm>& cx) {
                KeyForm f(KeyValues {}, [](KeyField) { return std::string("Missing"); });
                bind_select<KeyField, KeyValues, KeyType>(
                    f, KeyField::Missing, state, [](ui::Entity<SelectState<KeyType>>, ui::App&) { return ui::AnyElement("s"); },
                    key_type_text, cx);
                return f;
            });
        },
        "failed to bind form select Missing: unknown form field: Missing");
}

} // namespace select_binding_test
} // namespace vh::primitives
