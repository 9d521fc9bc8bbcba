/*
 * Checks the keyboard encoder by table: a row gives a keystroke, the mode flags, the screen and
 * the exact bytes expected. The first three tests send their rows through encode_keystroke, so the
 * choice between the legacy and kitty encodings is tested along with the bytes. The last test
 * calls the functional key lookup and the log description directly. The small constants at the top
 * keep a row down to what differs from the default.
 */
#include "terminal_ui/input/keyboard.h"

#include <gtest/gtest.h>

using namespace vh::term_ui;

namespace {

constexpr KeyModifiers none {};
constexpr KeyModifiers ctrl { .control = true };
constexpr KeyModifiers shift { .shift = true };
constexpr KeyModifiers alt { .alt = true };
constexpr KeyModifiers ctrl_shift { .control = true, .shift = true };
constexpr KeyModifiers ctrl_alt { .control = true, .alt = true };

// Text is absent unless given, which is itself a case under test: key("q") reaches the fallback
// that types the key's name, while key("a", none, "a") takes the text path.
Keystroke key(std::string name, KeyModifiers mods = {}, std::optional<std::string> text = std::nullopt)
{
    return Keystroke { std::move(name), std::move(text), mods };
}

struct Case {
    const char* name;
    Keystroke keystroke;
    KeyboardModeFlags modes;
    bool normal_screen;
    // An empty optional expects that nothing is written, which differs from an expected empty
    // string.
    std::optional<std::string> expected;
};

// The trace prints the row's name with a failure, and EXPECT_EQ lets the remaining rows run, so
// one run shows all the rows that broke.
void expect_encodings(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode_keystroke(c.keystroke, c.modes, c.normal_screen), c.expected);
    }
}

constexpr KeyboardModeFlags legacy {};
constexpr KeyboardModeFlags app_cursor { .app_cursor = true };
constexpr KeyboardModeFlags disambiguate { .disambiguate_escape_codes = true };
// This flag alone selects the kitty encoder but does not disambiguate, which is why plain escape
// stays a single ESC byte under it.
constexpr KeyboardModeFlags event_types { .report_event_types = true };
constexpr KeyboardModeFlags all_keys { .report_all_keys_as_escape_codes = true };
// Associated text is collected only together with "report all keys", so the two flags are set as a
// pair here.
constexpr KeyboardModeFlags all_keys_text { .report_all_keys_as_escape_codes = true, .report_associated_text = true };
constexpr KeyboardModeFlags all_keys_alternate { .report_alternate_keys = true,
                                                 .report_all_keys_as_escape_codes = true };
// Does not switch the encoder to the kitty protocol; the row that uses it expects the legacy arrow
// bytes.
constexpr KeyboardModeFlags alternate_only { .report_alternate_keys = true };

} // namespace

// Pins the precedence in encode_legacy_key. Ctrl+space stays a space because named keys are
// matched before Control is looked at, and Shift+tab gives the back-tab sequence only when Shift
// is alone, so Ctrl+Shift+tab is a plain tab. Modified function keys, insert and f13 send nothing.
TEST(KeyboardEncoding, Legacy)
{
    // The Ctrl+@ row builds its expected value with a length, since a literal "\0" would convert
    // to an empty string and no longer stand for the one NUL byte that is sent.
    expect_encodings({
        { "ctrl+c", key("c", ctrl), legacy, true, "\x03" },
        { "ctrl+A upper", key("A", ctrl), legacy, true, "\x01" },
        { "ctrl+z", key("z", ctrl), legacy, true, "\x1a" },
        { "ctrl+[", key("[", ctrl), legacy, true, "\x1b" },
        { "ctrl+@", key("@", ctrl), legacy, true, std::string(1, '\0') },
        { "ctrl+_", key("_", ctrl), legacy, true, "\x1f" },
        { "ctrl+alt+a has no ESC prefix", key("a", ctrl_alt), legacy, true, "\x01" },
        { "ctrl+1", key("1", ctrl), legacy, true, std::nullopt },
        { "ctrl+F5", key("f5", ctrl), legacy, true, std::nullopt },
        { "shift+F5", key("f5", shift), legacy, true, std::nullopt },
        { "F3", key("f3"), legacy, true, "\x1bOR" },
        { "F5", key("f5"), legacy, true, "\x1b[15~" },
        { "F12", key("f12"), legacy, true, "\x1b[24~" },
        { "F5 with fn", key("f5", { .function = true }), legacy, true, "\x1b[15~" },
        { "insert", key("insert"), legacy, true, std::nullopt },
        { "f13", key("f13"), legacy, true, std::nullopt },
        { "ctrl+space", key("space", ctrl), legacy, true, " " },
        { "enter", key("enter"), legacy, true, "\r" },
        { "shift+enter", key("enter", shift), legacy, true, "\n" },
        { "tab", key("tab"), legacy, true, "\t" },
        { "shift+tab", key("tab", shift), legacy, true, "\x1b[Z" },
        { "ctrl+shift+tab", key("tab", ctrl_shift), legacy, true, "\t" },
        { "escape", key("escape"), legacy, true, "\x1b" },
        { "backspace", key("backspace"), legacy, true, "\x7f" },
        { "delete", key("delete"), legacy, true, "\x1b[3~" },
        { "pageup", key("pageup"), legacy, true, "\x1b[5~" },
        { "pagedown", key("pagedown"), legacy, true, "\x1b[6~" },
        { "up", key("up"), legacy, true, "\x1b[A" },
        { "shift+up ignores modifiers", key("up", shift), legacy, true, "\x1b[A" },
        { "text", key("a", none, "a"), legacy, true, "a" },
        { "shifted text", key("a", shift, "A"), legacy, true, "A" },
        { "alt+x is x", key("x", alt, "x"), legacy, true, "x" },
        { "non-ASCII text", key("e", none, "\xc3\xa9"), legacy, true, "\xc3\xa9" },
        { "name without text", key("q"), legacy, true, "q" },
        { "super+a", key("a", { .platform = true }, "a"), legacy, true, std::nullopt },
        { "modifier key alone", key("shift", shift), legacy, true, std::nullopt },
        { "menu", key("menu"), legacy, true, std::nullopt },
    });
}

// Covers the two inputs beside the key that change legacy bytes: application cursor mode and the
// screen. Ctrl+home expects ESC [ H because the shortcut is tried before the cursor table, and the
// same keys on the alternate screen fall back to their ordinary bytes. Adding Shift turns the
// shortcut off. The last row holds the shortcuts out of the kitty path: 127 is backspace and 5 is
// Control (4) plus one.
TEST(KeyboardEncoding, ApplicationCursorAndLineEditing)
{
    expect_encodings({
        { "app up", key("up"), app_cursor, true, "\x1bOA" },
        { "app shift+up", key("up", shift), app_cursor, true, "\x1b[A" },
        { "app home", key("home"), app_cursor, true, "\x1bOH" },
        { "app ctrl+home uses shortcut", key("home", ctrl), app_cursor, true, "\x1b[H" },
        { "ctrl+backspace normal", key("backspace", ctrl), legacy, true, "\x17" },
        { "ctrl+delete normal", key("delete", ctrl), legacy, true, "\x1b" "d" },
        { "ctrl+left normal", key("left", ctrl), legacy, true, "\x1b[H" },
        { "ctrl+end normal", key("end", ctrl), legacy, true, "\x1b[F" },
        { "ctrl+backspace alternate", key("backspace", ctrl), legacy, false, "\x7f" },
        { "ctrl+delete alternate", key("delete", ctrl), legacy, false, "\x1b[3~" },
        { "ctrl+shift+backspace is not a shortcut", key("backspace", ctrl_shift), legacy, true, "\x7f" },
        { "kitty never uses shortcuts", key("backspace", ctrl), disambiguate, true, "\x1b[127;5u" },
    });
}

// Moves from flags that leave text alone to flags that turn each key into a sequence. The modifier
// field is the sum of the bits plus one, so Shift is 2, Alt 3, Control 5 and Control with Shift 6.
// The field is left out when no modifier is held, unless text follows it.
TEST(KeyboardEncoding, KittyFlags)
{
    // Some rows rest on less obvious steps. The numpadplus key is in no table, so its text goes
    // out under key number 0, with 43 for "+". Shift+! reports 49 for the unshifted 1, then 33 for
    // the symbol. The last row needs the C.UTF-8 locale: C3 89 is 201 and lowers to 233, but
    // without that locale it would stay 201.
    expect_encodings({
        { "text stays text", key("a", none, "a"), disambiguate, true, "a" },
        { "shifted text stays text", key("a", shift, "A"), disambiguate, true, "A" },
        { "enter", key("enter"), disambiguate, true, "\r" },
        { "shift+enter", key("enter", shift), disambiguate, true, "\x1b[13;2u" },
        { "shift+tab", key("tab", shift), disambiguate, true, "\x1b[9;2u" },
        { "alt+a without text", key("a", alt), disambiguate, true, "\x1b[97;3u" },
        { "ctrl+a", key("a", ctrl), disambiguate, true, "\x1b[97;5u" },
        { "ctrl+shift+A", key("A", ctrl_shift), disambiguate, true, "\x1b[97;6u" },
        { "escape", key("escape"), disambiguate, true, "\x1b[27u" },
        { "escape with event types only", key("escape"), event_types, true, "\x1b" },
        { "f3", key("f3"), disambiguate, true, "\x1b[13~" },
        { "insert", key("insert"), disambiguate, true, "\x1b[2~" },
        { "ctrl+f5", key("f5", ctrl), disambiguate, true, "\x1b[15;5~" },
        { "up", key("up"), disambiguate, true, "\x1b[A" },
        { "shift+up", key("up", shift), disambiguate, true, "\x1b[1;2A" },
        { "up ignores app cursor", key("up"), KeyboardModeFlags { .app_cursor = true, .disambiguate_escape_codes = true },
          true, "\x1b[A" },
        { "shift alone", key("shift", shift), disambiguate, true, std::nullopt },
        { "f13", key("f13"), disambiguate, true, "\x1b[57376u" },
        { "f35", key("f35"), event_types, true, "\x1b[57398u" },
        { "f13 under all keys", key("f13"), all_keys, true, "\x1b[57376u" },
        { "all keys: a", key("a", none, "a"), all_keys, true, "\x1b[97u" },
        { "all keys + text: a", key("a", none, "a"), all_keys_text, true, "\x1b[97;1;97u" },
        { "all keys + text: control char text is dropped", key("a", ctrl, "\x01"), all_keys_text, true,
          "\x1b[97;5u" },
        { "all keys: enter", key("enter"), all_keys, true, "\x1b[13u" },
        { "all keys: shift key alone", key("shift"), all_keys, true, "\x1b[57447u" },
        { "all keys: shift key with modifier", key("shift", shift), all_keys, true, "\x1b[57447;2u" },
        { "all keys: capslock", key("capslock"), all_keys, true, "\x1b[57358u" },
        { "all keys: unknown key with text", key("numpadplus", none, "+"), all_keys_text, true, "\x1b[0;1;43u" },
        { "all keys: unknown key without text", key("numpadplus"), all_keys, true, std::nullopt },
        { "alternate: shift+!", key("!", shift), all_keys_alternate, true, "\x1b[49:33;2u" },
        { "alternate: shift+a", key("a", shift), all_keys_alternate, true, "\x1b[97;2u" },
        { "alternate: shift+A", key("A", shift), all_keys_alternate, true, "\x1b[97:65;2u" },
        { "alternate flag alone is not the protocol", key("up"), alternate_only, true, "\x1b[A" },
        { "shift+E-acute lowers", key("\xc3\x89", ctrl_shift), disambiguate, true, "\x1b[233;6u" },
    });
}

TEST(KeyboardEncoding, FunctionalTableAndHelpers)
{
    auto f3 = kitty_functional_key_code("f3");
    // Stops the test here if the lookup fails, so the lines below do not read an empty optional.
    ASSERT_TRUE(f3);
    EXPECT_EQ(f3->form, KittyFunctionalKey::Form::Code);
    EXPECT_EQ(f3->number, 13u);
    // f36 has the right shape but lies past the last code; f0 is too short to be parsed as a
    // two-digit key.
    EXPECT_FALSE(kitty_functional_key_code("f36"));
    EXPECT_FALSE(kitty_functional_key_code("f0"));
    // 57376 is f13, so f24 lies 11 further on.
    EXPECT_EQ(kitty_functional_key_code("f24")->number, 57387u);
    // The quotes in the text must come out escaped inside the quoted field, and the next check
    // shows that a missing text prints as None without quotes.
    EXPECT_EQ(describe_keystroke(key("a", ctrl, "\"x\"")),
              "key=a text=Some(\"\\\"x\\\"\") ctrl=true alt=false shift=false platform=false function=false");
    EXPECT_EQ(describe_keystroke(key("up")),
              "key=up text=None ctrl=false alt=false shift=false platform=false function=false");
}
