#include "primitives/form/form_controller.h"
#include "primitives/text/text_bindings.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vh::primitives {
namespace form_test {

using namespace std::chrono_literals;

enum class Field { Name, Code, Notes, Missing };

struct Values {
    std::string name;
    std::string code;
    std::string notes;
};

using Form = FormController<Field, Values>;

std::string field_name(Field f)
{
    switch (f) {
    case Field::Name: return "Name";
    case Field::Code: return "Code";
    case Field::Notes: return "Notes";
    case Field::Missing: return "Missing";
    }
    return "?";
}

FormFieldSpec<Values> name_spec()
{
    return FormFieldSpec<Values>([](const Values& v) { return v.name; }, [](Values& v, std::string s) { v.name = std::move(s); })
        .required("Name is required");
}
FormFieldSpec<Values> code_spec()
{
    return FormFieldSpec<Values>([](const Values& v) { return v.code; }, [](Values& v, std::string s) { v.code = std::move(s); })
        .required("Code is required")
        .exact_length(6, "Enter the 6-digit code");
}
FormFieldSpec<Values> notes_spec()
{
    return FormFieldSpec<Values>([](const Values& v) { return v.notes; }, [](Values& v, std::string s) { v.notes = std::move(s); });
}

// What the foreground handler saw, and how its background job ends.
struct Probe {
    std::vector<Values> received;
    bool fail { true };
    ui::Duration job_time { 50ms };
};

ui::Task<void> save_in_background(Values values, ui::WeakEntity<Form> form, ui::AsyncApp async, std::shared_ptr<Probe> probe)
{
    probe->received.push_back(values);
    co_await async.timer(probe->job_time);
    bool fail = probe->fail;
    vh::Result<void> result = co_await async.background_spawn([fail]() -> vh::Result<void> {
        if (fail)
            return vh::fail("connection refused", vh::ErrorKind::Io);
        return vh::ok();
    });
    std::optional<vh::Error> error;
    if (!result.has_value())
        error = std::move(result).error().with_context("Could not save the host");
    (void)async.update([&](ui::App& app) {
        (void)form.update(app, [&](Form& f, ui::Context<Form>& cx) { f.finish_submit(std::move(error), cx); });
    });
}

struct FormFixture : ::testing::Test {
    ui::test::TestApp t;
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    ui::Entity<SingleLineInput> name_input;
    ui::Entity<TextArea> notes_area;
    std::optional<ui::Entity<Form>> form;
    bool with_handler = true;

    ui::Entity<Form> make_form(Values initial = {})
    {
        name_input = t->new_entity<SingleLineInput>([&](ui::Context<SingleLineInput>& cx) { return SingleLineInput(cx.app()); });
        notes_area = t->new_entity<TextArea>([&](ui::Context<TextArea>& cx) { return TextArea(cx.app()); });
        auto entity = t->new_entity<Form>([&](ui::Context<Form>& cx) {
            Form built = Form(std::move(initial), field_name)
                             .on_submit([probe = probe](Values v, ui::WeakEntity<Form> w, ui::AsyncApp a) {
                                 return save_in_background(std::move(v), std::move(w), std::move(a), probe);
                             })
                             .add_field(Field::Name, name_spec().input(name_input))
                             .add_field(Field::Code, code_spec())
                             .add_field(Field::Notes, notes_spec().text_area(notes_area))
                             .bind_inputs(cx);
            if (!with_handler)
                built.submit_handler.reset();
            return built;
        });
        form = entity;
        return entity;
    }
    template<typename Fn>
    auto with_form(Fn fn)
    {
        return form->update(t.app(), [&](Form& f, ui::Context<Form>& cx) { return fn(f, cx); });
    }
    const Form& f() { return form->read(t.app()); }
    std::optional<std::string> error_of(Field field) { return f().fields[*f().index_of(field)].error; }
};

TEST(FormValidators, RequiredTable)
{
    struct Case {
        const char* text;
        bool passes;
    } cases[] = {
        { "", false }, { "   ", false }, { "\t\n\r", false }, { "\xC2\xA0\xE3\x80\x80", false }, { " a ", true }, { "x", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(!check_required(c.text, "Name is required").has_value(), c.passes);
    }
    EXPECT_EQ(check_required("", "Name is required"), std::optional<std::string>("Name is required"));
}

TEST(FormValidators, ExactLengthCountsCharacters)
{
    struct Case {
        const char* text;
        bool passes;
    } cases[] = {
        { "123456", true }, { "12345\xC3\xA9", true }, { "12345", false }, { "1234567", false }, { "abcdef", true }, { " 12345", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(!check_exact_length(c.text, 6, "Enter the 6-digit code").has_value(), c.passes);
    }
}

TEST_F(FormFixture, NewFormIsCleanAndBindingWritesTheCurrentValues)
{
    make_form(Values { "alpha", "", "line" });
    EXPECT_EQ(f().submit_count, 0u);
    EXPECT_EQ(f().validation_mode, ValidationMode::OnSubmit);
    EXPECT_FALSE(f().form_error);
    for (const auto& e : f().fields) {
        EXPECT_FALSE(e.touched);
        EXPECT_FALSE(e.dirty);
        EXPECT_FALSE(e.error);
    }
    EXPECT_EQ(name_input.read(t.app()).text.str(), "alpha");
    EXPECT_EQ(notes_area.read(t.app()).text.str(), "line");
    EXPECT_TRUE(f().fields[1].bound == nullptr) << "a field without a widget stays unbound";
    with_form([](Form& fm, ui::Context<Form>& cx) { (void)std::move(fm).bind_inputs(cx); });
    EXPECT_TRUE(f().fields[0].bound != nullptr) << "a second run binds nothing and keeps the first binding";
}

TEST_F(FormFixture, ModeByEventTable)
{
    struct Case {
        ValidationMode mode;
        bool submitted_before;
        bool touched_before;
        bool change_validates;
        bool blur_validates;
    } cases[] = {
        { ValidationMode::OnChange, false, false, true, false },
        { ValidationMode::OnBlur, false, false, false, true },
        { ValidationMode::OnSubmit, false, false, false, false },
        { ValidationMode::OnSubmit, true, false, true, false },
        { ValidationMode::OnTouched, false, false, false, true },
        { ValidationMode::OnTouched, false, true, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode) * 10 + int(c.submitted_before) + 2 * int(c.touched_before));
        make_form();
        with_form([&](Form& fm, ui::Context<Form>& cx) {
            fm.validation_mode = c.mode;
            if (c.submitted_before)
                fm.submit_count = 1;
            if (c.touched_before)
                fm.fields[0].touched = true;
            fm.handle_field_change(Field::Name, "  ", cx);
        });
        EXPECT_EQ(error_of(Field::Name).has_value(), c.change_validates);
        make_form();
        with_form([&](Form& fm, ui::Context<Form>& cx) {
            fm.validation_mode = c.mode;
            fm.handle_field_blur(Field::Name, cx);
        });
        EXPECT_TRUE(f().fields[0].touched);
        EXPECT_EQ(error_of(Field::Name).has_value(), c.blur_validates);
    }
}

TEST_F(FormFixture, ChangesTrackDirtyClearTheFormErrorAndSkipEqualText)
{
    make_form(Values { "a", "", "" });
    int changes = 0;
    with_form([&](Form& fm, ui::Context<Form>& cx) {
        fm.fields[0].spec.change_callback = [&](const std::string&, const Values&, ui::App&) { ++changes; };
        fm.form_error = "old";
        fm.handle_field_change(Field::Name, "a", cx);
    });
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(f().form_error, std::optional<std::string>("old"));
    with_form([](Form& fm, ui::Context<Form>& cx) { fm.handle_field_change(Field::Name, "b", cx); });
    EXPECT_TRUE(f().fields[0].dirty);
    EXPECT_FALSE(f().form_error);
    with_form([](Form& fm, ui::Context<Form>& cx) { fm.handle_field_change(Field::Name, "a", cx); });
    EXPECT_FALSE(f().fields[0].dirty);
    EXPECT_EQ(changes, 2);
}

TEST_F(FormFixture, SubmitShowsEveryInvalidFieldAndFixingOneClearsItAtOnce)
{
    make_form();
    bool ok = with_form([](Form& fm, ui::Context<Form>& cx) { return fm.submit(cx); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(error_of(Field::Name), std::optional<std::string>("Name is required"));
    EXPECT_EQ(error_of(Field::Code), std::optional<std::string>("Code is required")) << "required comes before length";
    EXPECT_FALSE(error_of(Field::Notes));
    EXPECT_EQ(f().submit_count, 1u);
    EXPECT_TRUE(probe->received.empty());

    with_form([](Form& fm, ui::Context<Form>& cx) { fm.handle_field_change(Field::Code, "12", cx); });
    EXPECT_EQ(error_of(Field::Code), std::optional<std::string>("Enter the 6-digit code"));
    with_form([](Form& fm, ui::Context<Form>& cx) { fm.handle_field_change(Field::Name, "web", cx); });
    EXPECT_FALSE(error_of(Field::Name));
}

TEST_F(FormFixture, SubmissionKeepsValuesRefusesWhileRunningAndShowsTheOutermostMessage)
{
    make_form(Values { "web", "123456", "" });
    EXPECT_TRUE(with_form([](Form& fm, ui::Context<Form>& cx) { return fm.submit(cx); }));
    EXPECT_TRUE(f().submitting);
    EXPECT_TRUE(probe->received.empty()) << "the handler runs after submit returned";
    t.run_until_parked();
    ASSERT_EQ(probe->received.size(), 1u);

    with_form([](Form& fm, ui::Context<Form>& cx) { fm.handle_field_change(Field::Name, "edited", cx); });
    EXPECT_FALSE(with_form([](Form& fm, ui::Context<Form>& cx) { return fm.submit(cx); }));
    EXPECT_EQ(f().submit_count, 1u);
    EXPECT_EQ(probe->received[0].name, "web");

    t.advance_clock(60ms);
    t.run_until_parked();
    EXPECT_FALSE(f().submitting);
    EXPECT_EQ(f().form_error, std::optional<std::string>("Could not save the host"));
    EXPECT_EQ(f().values.name, "edited") << "typed values are kept";
    EXPECT_EQ(f().values.code, "123456");

    probe->fail = false;
    EXPECT_TRUE(with_form([](Form& fm, ui::Context<Form>& cx) { return fm.submit(cx); }));
    t.run_until_parked();
    t.advance_clock(60ms);
    t.run_until_parked();
    EXPECT_FALSE(f().form_error);
    EXPECT_FALSE(f().submitting);
}

TEST_F(FormFixture, NoHandlerAndReleasedForm)
{
    with_handler = false;
    make_form(Values { "web", "123456", "" });
    EXPECT_TRUE(with_form([](Form& fm, ui::Context<Form>& cx) { return fm.submit(cx); }));
    EXPECT_FALSE(f().submitting);
    EXPECT_EQ(f().submit_count, 1u);

    with_handler = true;
    make_form(Values { "web", "123456", "" });
    EXPECT_TRUE(with_form([](Form& fm, ui::Context<Form>& cx) { return fm.submit(cx); }));
    auto weak = form->downgrade();
    form.reset();
    t.run_until_parked();
    EXPECT_TRUE(weak.is_released() || !t->entity_exists(weak.id()));
    t.advance_clock(60ms);
    t.run_until_parked();
    EXPECT_EQ(probe->received.size(), 1u) << "the work still ran, and its result was dropped quietly";
}

// A background handler: its job runs on the pool with the values of the moment of the submit, and its result ends
// the submission by itself; a form released meanwhile takes no report.
TEST(FormBackgroundSubmit, TheJobsResultEndsTheSubmission)
{
    struct Case {
        const char* name;
        bool fail;
        bool release;
        std::optional<std::string> form_error;
    };
    const Case cases[] = {
        { "success", false, false, std::nullopt },
        { "an error in context shows its outermost message", true, false, "Could not save the host" },
        { "released while the job runs", true, true, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::test::TestApp t;
        auto seen = std::make_shared<std::vector<std::string>>();
        auto ran = std::make_shared<std::atomic<int>>(0); // the job runs on a pool thread
        bool fail = c.fail;
        auto form = t->new_entity<Form>([&](ui::Context<Form>&) {
            return Form(Values { "web", "123456", "" }, field_name)
                .on_submit(Form::Background([seen, ran, fail](Values v) -> std::function<vh::Result<void>()> {
                    seen->push_back(v.name);
                    return [ran, fail]() -> vh::Result<void> {
                        ++*ran;
                        if (fail)
                            return std::move(vh::Result<void>(vh::fail("connection refused", vh::ErrorKind::Io)))
                                .with_context("Could not save the host");
                        return vh::ok();
                    };
                }))
                .add_field(Field::Name, name_spec());
        });
        EXPECT_TRUE(form.update(t.app(), [](Form& f, ui::Context<Form>& cx) { return f.submit(cx); }));
        EXPECT_TRUE(seen->empty()) << "the handler runs after submit returned";
        form.update(t.app(), [](Form& f, ui::Context<Form>& cx) { f.handle_field_change(Field::Name, "edited", cx); });
        if (c.release) {
            auto weak = form.downgrade();
            form = {};
            t.run_until_parked();
            EXPECT_TRUE(weak.is_released() || !t->entity_exists(weak.id()));
            EXPECT_EQ(ran->load(), 1) << "the job still ran, and its result was dropped quietly";
            EXPECT_EQ(*seen, std::vector<std::string> { "web" });
            continue;
        }
        EXPECT_TRUE(form.read(t.app()).submitting);
        t.run_until_parked();
        EXPECT_FALSE(form.read(t.app()).submitting);
        EXPECT_EQ(*seen, std::vector<std::string> { "web" }) << "edits made meanwhile do not reach the handler";
        EXPECT_EQ(ran->load(), 1);
        EXPECT_EQ(form.read(t.app()).form_error, c.form_error);
    }
}

TEST_F(FormFixture, ResetWhileSubmittingAndTheLateReport)
{
    make_form(Values { "web", "123456", "" });
    EXPECT_TRUE(with_form([](Form& fm, ui::Context<Form>& cx) { return fm.submit(cx); }));
    t.run_until_parked();
    with_form([](Form& fm, ui::Context<Form>& cx) {
        fm.handle_field_change(Field::Name, "changed", cx);
        fm.reset(cx);
    });
    t.run_until_parked();
    EXPECT_FALSE(f().submitting);
    EXPECT_EQ(f().submit_count, 1u);
    EXPECT_EQ(f().values.name, "web");
    EXPECT_EQ(name_input.read(t.app()).text.str(), "web");
    EXPECT_FALSE(f().fields[0].dirty);
    t.advance_clock(60ms);
    t.run_until_parked();
    EXPECT_EQ(f().form_error, std::optional<std::string>("Could not save the host")) << "the earlier submission still reports";
}

TEST_F(FormFixture, CodeOperationsOnUnknownFieldsAndFieldErrors)
{
    make_form(Values { "web", "123456", "" });
    auto r = with_form([](Form& fm, ui::Context<Form>& cx) { return fm.set_value(Field::Missing, "x", cx); });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "unknown form field: Missing");
    with_form([](Form& fm, ui::Context<Form>& cx) {
        fm.submitting = true;
        fm.form_error = "x";
        (void)fm.finish_submit_with_field_error(Field::Missing, "Incorrect password. Try again.", cx);
    });
    EXPECT_FALSE(f().submitting);
    EXPECT_FALSE(f().form_error);
    ASSERT_TRUE(with_form([](Form& fm, ui::Context<Form>& cx) { return fm.set_value(Field::Name, "db", cx); }).has_value());
    EXPECT_EQ(name_input.read(t.app()).text.str(), "db");
    (void)with_form([](Form& fm, ui::Context<Form>& cx) { return fm.set_field_error(Field::Code, "Select a key type", cx); });
    EXPECT_EQ(error_of(Field::Code), std::optional<std::string>("Select a key type"));
}

TEST_F(FormFixture, RenderFieldHasAnErrorRowOnlyWithAnError)
{
    make_form();
    std::vector<std::pair<std::string, bool>> labels;
    WidgetTheme theme = dark_widget_theme();
    theme.form_label = [&](const std::string& text, bool required) {
        labels.emplace_back(text, required);
        return ui::AnyElement(text);
    };
    set_widget_theme(t.app(), theme);
    auto children = [&] {
        auto el = f().render_field(Field::Name, "Name", t.app());
        return static_cast<ui::Div*>(el.get())->child_elements().size();
    };
    EXPECT_EQ(children(), 2u);
    (void)with_form([](Form& fm, ui::Context<Form>& cx) { return fm.submit(cx); });
    EXPECT_EQ(children(), 3u);
    EXPECT_EQ(labels.back(), (std::pair<std::string, bool>("Name is required", false)));
    EXPECT_EQ(labels[0], (std::pair<std::string, bool>("Name", true)));
    // The caller's marker wins over the field's rule, either way.
    labels.clear();
    (void)f().render_field(Field::Name, "Name", t.app(), false);
    (void)f().render_field(Field::Name, "Name", t.app(), true);
    EXPECT_EQ(labels, (std::vector<std::pair<std::string, bool>> {
                          { "Name", false }, { "Name is required", false }, { "Name", true }, { "Name is required", false } }));
    EXPECT_DEATH((void)f().render_field(Field::Code, "Code", t.app()), "missing bound widget for form field: Code");
}

TEST_F(FormFixture, TypingAndEnterInTheBoundInputReachTheForm)
{
    single_line_input_bindings(t.app());
    make_form(Values { "", "123456", "" });
    struct Host {
        ui::Entity<SingleLineInput> input;
        ui::AnyElement render(ui::Window&, ui::Context<Host>&)
        {
            return ui::div().w(ui::px(300)).h(ui::px(24)).child(ui::view_element(ui::AnyView(input)));
        }
    };
    auto handle = t.open_window<Host>({ 400, 100 }, [&](ui::Window&, ui::App& app) {
        return app.new_entity<Host>([&] { return Host { name_input }; });
    });
    ui::Window* w = handle.window(t.app());
    name_input.read(t.app()).focus_handle.focus(*w);
    t.simulate_keystrokes(*w, "enter");
    EXPECT_EQ(error_of(Field::Name), std::optional<std::string>("Name is required"));
    EXPECT_TRUE(probe->received.empty());
    t.simulate_input(*w, "w");
    EXPECT_FALSE(error_of(Field::Name)) << "typing fixes it at once";
    t.simulate_keystrokes(*w, "enter");
    EXPECT_TRUE(f().submitting);
    t.run_until_parked();
    ASSERT_EQ(probe->received.size(), 1u);
    EXPECT_EQ(probe->received[0].name, "w");
}

} // namespace form_test
} // namespace vh::primitives
