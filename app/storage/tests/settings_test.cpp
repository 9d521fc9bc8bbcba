/*
 * Pins down the JSON forms of the settings records: what the readers accept, the exact error
 * texts, and what the writers produce. The full record is read from a parsed value, and its
 * written form leaves out the font sizes, which belong to the device. Those sizes have a small
 * record of their own, which is read from and written to text. Most cases sit in tables whose
 * expected column also tells whether reading should succeed.
 */
#include "app/storage/settings.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

// Missing fields take defaults and unknown ones are skipped, but a present field of the wrong type
// fails the whole read. Error texts are compared in full, so rewording one breaks this test.
TEST(Settings, ReaderRules)
{
    struct Case {
        const char* name;
        const char* input;
        const char* error; // empty: reads
    };
    // Records may also come as arrays with fields by position: the full record has 8, so the case
    // with 9 elements fails with invalid length 9. A mode may be written as a map with one key,
    // where {"fixed":null} reads like "fixed".
    const Case cases[] = {
        { "empty object", "{}", "" },
        { "unknown keys skipped", R"({"zzz":1,"theme":{"other":[1]}})", "" },
        { "empty theme section", R"({"theme":{}})", "" },
        { "theme null", R"({"theme":null})", "invalid type: null, expected struct ThemeSettings" },
        { "terminal number", R"({"terminal":5})", "invalid type: integer `5`, expected struct TerminalSettings" },
        { "record from string", R"("x")", "invalid type: string, expected struct AppSettings" },
        { "boolean from number", R"({"allowAutoUpdates":1})", "invalid type: integer `1`, expected a boolean" },
        { "string from null", R"({"theme":{"fixedThemeName":null}})", "invalid type: null, expected a string" },
        { "negative scrollback", R"({"terminal":{"scrollbackHistory":-1}})",
          "invalid value: integer `-1`, expected u64" },
        { "fractional scrollback", R"({"terminal":{"scrollbackHistory":1.5}})",
          "invalid type: floating point `1.5`, expected u64" },
        { "sort text wrong case", R"({"hosts":{"sortMode":"NewToOld"}})",
          "unknown variant `NewToOld`, expected one of `newToOld`, `oldToNew`, `alphabeticalAsc`, "
          "`alphabeticalDesc`" },
        { "mode unknown", R"({"theme":{"mode":"dark"}})", "unknown variant `dark`, expected `system` or `fixed`" },
        { "enum as single-key map", R"({"theme":{"mode":{"fixed":null}}})", "" },
        { "enum map with two keys", R"({"theme":{"mode":{"fixed":null,"system":null}}})",
          "invalid value: map, expected map with a single key" },
        // The font-size preset's reader is shared with other records: its text alone, any other value refused.
        { "preset as single-key map", R"({"appearance":{"appFontSize":{"large":null}}})",
          "invalid type: map, expected a string" },
        { "preset as null", R"({"appearance":{"appFontSize":null}})", "invalid type: null, expected a string" },
        { "preset in another case", R"({"appearance":{"appFontSize":"Large"}})",
          "unknown variant `Large`, expected one of `small`, `default`, `large`" },
        { "bindings not array", R"({"keyboard":{"bindings":{}}})", "invalid type: map, expected a sequence" },
        { "binding key not string", R"({"keyboard":{"bindings":[{"commandId":"a","keys":[1]}]}})",
          "invalid type: integer `1`, expected a string" },
        { "array form", R"([false,{},{},{},{},{},{},{}])", "" },
        { "array too long", R"([false,{},{},{},{},{},{},{},1])", "invalid length 9, expected fewer elements in array" },
        { "appearance array form", R"({"appearance":[true,false,"large","Hack"]})", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = json::parse(c.input);
        // Each input must be valid JSON, so an error further down comes from the settings reader
        // and not from the parser.
        ASSERT_TRUE(value.has_value());
        auto r = app_settings_from_json(*value);
        // Success is checked only as such here; the values read are the matter of the next test.
        if (std::string_view(c.error).empty()) {
            EXPECT_TRUE(r.has_value()) << r.error().to_string();
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message(), c.error);
        }
    }
}

TEST(Settings, DefaultsAndReadValues)
{
    EXPECT_EQ(*app_settings_from_json(*json::parse("{}")), AppSettings::defaults());
    // An empty section gives the same result as a missing one.
    EXPECT_EQ(app_settings_from_json(*json::parse(R"({"theme":{}})"))->theme, ThemeSettings::defaults());

    // The whole number 13 is accepted for a floating-point size. The binding has no command id and
    // is kept with an empty one: the reader does not drop it, as normalisation would.
    auto s = app_settings_from_json(*json::parse(
        R"({"appearance":{"appFontSize":"large"},"terminal":{"fontSize":13},"keyboard":{"bindings":[{"keys":["a"]}]},
            "snippets":{"sortMode":"alphabeticalDesc"}})"));
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->appearance.app_font_size, AppFontSizePreset::Large);
    EXPECT_EQ(s->terminal.font_size, 13.0f);
    ASSERT_EQ(s->keyboard.bindings.size(), 1u);
    EXPECT_EQ(s->keyboard.bindings[0].command_id, "");
    EXPECT_EQ(s->snippets.sort_mode, SortMode::AlphabeticalDesc);
    // The synchronised form leaves the device-local values out.
    json::Value written = app_settings_to_json(*s);
    EXPECT_FALSE(written["appearance"].contains("appFontSize"));
    EXPECT_FALSE(written["terminal"].contains("fontSize"));

    // The positions are pointer cursor, rounded selection, size preset, font family. The preset
    // keeps its third place here although the written object omits it, so the order cannot be
    // taken from the writer's output.
    auto positional = app_settings_from_json(*json::parse(R"({"appearance":[true,false,"small","Hack"]})"));
    EXPECT_TRUE(positional->appearance.use_pointer_cursor);
    EXPECT_FALSE(positional->appearance.use_rounded_selection);
    EXPECT_EQ(positional->appearance.app_font_size, AppFontSizePreset::Small);
    EXPECT_EQ(positional->appearance.app_font_family, "Hack");
}

// The text is compared whole, so the order of the keys and the default values are both fixed by
// it.
TEST(Settings, WriterOrderAndShape)
{
    json::Value v = app_settings_to_json(AppSettings::defaults());
    EXPECT_EQ(json::write(v),
              R"({"allowAutoUpdates":true,)"
              R"("theme":{"mode":"system","fixedThemeName":"Vornhale Dark","lightThemeName":"Vornhale Light",)"
              R"("darkThemeName":"Vornhale Dark"},)"
              R"("appearance":{"usePointerCursor":false,"useRoundedSelection":true,"appFontFamily":"Inter"},)"
              R"("terminal":{"shellPath":"","scrollbackHistory":2000,"drawBoldTextWithBrightColors":false,)"
              R"("figAutocompleteEnabled":false,"fontFamily":"SauceCodePro Nerd Font Mono"},)"
              R"("keyboard":{"bindings":[]},"hosts":{"sortMode":"newToOld"},"keychain":{"sortMode":"newToOld"},)"
              R"("snippets":{"sortMode":"newToOld"}})");
    // Five terminal keys and three appearance keys: a device-local size that slipped into the
    // written form would raise one of these counts.
    EXPECT_EQ(v["terminal"].size(), 5u);
    EXPECT_EQ(v["appearance"].size(), 3u);
    // The written form reads back to the same record (the device-local values at their defaults).
    AppSettings s;
    s.theme.mode = ThemeMode::Fixed;
    // The override without keys must survive the round trip, because an empty key list is an
    // override in its own right and differs from having no entry.
    s.keyboard.bindings = { { "app.tab.close", { "secondary-w" } }, { "app.quit", {} } };
    s.hosts.sort_mode = SortMode::OldToNew;
    // The records are equal only because the font sizes were left at their defaults. A size of 13
    // would be lost in writing and come back as 14.
    EXPECT_EQ(*app_settings_from_json(app_settings_to_json(s)), s);
}

// This reader takes the text itself and refuses a repeated key instead of choosing one of the two
// values.
TEST(Settings, DeviceUiSettingsText)
{
    struct Case {
        const char* name;
        const char* input;
        // One column serves both outcomes: a result that starts with a brace is the expected
        // written form, and anything else is the expected error message.
        const char* result; // written form after reading, or the error message
    };
    // Whole sizes are written with a decimal, 13 as 13.0. The 13.1 case guards the float's short
    // form: widened to double it would print as 13.10000038 and more digits.
    const Case cases[] = {
        { "empty", "{}", R"({"appFontSize":"default","terminalFontSize":14.0})" },
        { "whole size", R"({"appFontSize":"small","terminalFontSize":13})",
          R"({"appFontSize":"small","terminalFontSize":13.0})" },
        { "fraction", R"({"terminalFontSize":13.1})", R"({"appFontSize":"default","terminalFontSize":13.1})" },
        { "array", R"(["large",20.5])", R"({"appFontSize":"large","terminalFontSize":20.5})" },
        { "duplicate", R"({"appFontSize":"small","appFontSize":"large"})", "duplicate field `appFontSize`" },
        { "null", "null", "invalid type: null, expected struct DeviceUiSettings" },
        { "size as text", R"({"terminalFontSize":"14"})", "invalid type: string, expected f32" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = device_ui_settings_from_json(c.input);
        if (std::string_view(c.result).starts_with("{")) {
            ASSERT_TRUE(r.has_value()) << r.error().to_string();
            // Writing the record back checks the values read and the writer in one step, including
            // the defaults filled in for missing fields.
            EXPECT_EQ(device_ui_settings_to_json(*r), c.result);
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message(), c.result);
        }
    }
}
