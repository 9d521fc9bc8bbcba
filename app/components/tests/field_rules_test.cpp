/*
 * Table tests of the form field rules, where a rule returns the error message for a text, or
 * nullopt when the text passes. Rules that need only the text are plain functions and go through
 * run_cases. The host and confirmation rules come from factories and also receive a struct with
 * the other form values, so their tests hold their own tables and loops. Rows sit on both sides of
 * each limit, and rows that break two rules at once fix which message comes first.
 */
#include "app/auth_screens/auth_screens.h"
#include "app/components/field_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vh::app {
namespace {

// A nullopt in expected means that the text must pass. The text is an owned string so that a row
// can build it, as with std::string(257, 'x').
struct RuleCase {
    const char* name;
    std::string text;
    std::optional<std::string> expected;
};

// The rule is a plain function pointer, so a validator that also takes the form values does not
// fit here. A mismatch does not stop the loop; the trace gives the name of the failing row.
void run_cases(const std::vector<RuleCase>& cases, std::optional<std::string> (*rule)(std::string_view))
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rule(c.text), c.expected);
    }
}

// Messages are compared word for word, so a change of wording in the rules has to be made here
// too.
const std::string numbers_only = "PIN must be numbers only";
const std::string pin_short = "PIN must be at least 4 digits";
const std::string pin_long = "PIN must be 12 digits or fewer";

TEST(FieldRules, Pin)
{
    // Characters are checked before length: "1a" is also too short but gets the numbers-only
    // message. Lengths 4 and 12 both pass, so the limits are inclusive. Digits means ASCII digits,
    // which is why four Arabic-Indic ones fail, and nothing is trimmed or skipped, neither a blank
    // nor a sign.
    run_cases(
        {
            { "empty passes", "", std::nullopt },
            { "three digits", "123", pin_short },
            { "four digits", "1234", std::nullopt },
            { "twelve digits", "123456789012", std::nullopt },
            { "thirteen digits", "1234567890123", pin_long },
            { "letter", "12a4", numbers_only },
            { "blank among digits", "12 34", numbers_only },
            { "letter before length", "1a", numbers_only },
            { "arabic-indic digits", "\u0661\u0662\u0663\u0664", numbers_only },
            { "sign", "+1234", numbers_only },
        },
        validate_pin);
}

TEST(FieldRules, Email)
{
    const std::string bad = "Enter a valid email address";
    // Blanks around the address are ignored, the no-break space U+00A0 included, and a text of
    // blanks alone counts as empty and passes. What remains needs something before the at sign,
    // something after it and a dot in the part after it. The dot may be first or last there, so
    // "a@.b" and "a@b." pass, while "a.b@c" fails because its dot comes too early.
    run_cases(
        {
            { "empty", "", std::nullopt },
            { "blanks only", "   ", std::nullopt },
            { "valid", "you@example.com", std::nullopt },
            { "valid with blanks around", "  you@example.com\u00a0", std::nullopt },
            { "dot right after at", "a@.b", std::nullopt },
            { "dot last", "a@b.", std::nullopt },
            { "no dot after at", "a.b@c", bad },
            { "starts with at", "@example.com", bad },
            { "ends with at", "you@", bad },
            { "no at", "you.example.com", bad },
        },
        validate_email);
}

TEST(FieldRules, Username)
{
    const std::string chars = "Username can only contain letters, numbers, underscores, and hyphens";
    // The order is length, then outer spaces, then the character set. " a" has two characters and
    // is reported as too short, " abc" is long enough and gets the spaces message, and "a b"
    // reaches the character check. Length counts characters, not bytes: two euro signs take six
    // bytes but still miss the minimum of 3. Letters are ASCII letters, so an umlaut is refused.
    run_cases(
        {
            { "empty", "", std::nullopt },
            { "two", "ab", "Username must be at least 3 characters" },
            { "three", "abc", std::nullopt },
            { "thirty-two", std::string(32, 'a'), std::nullopt },
            { "thirty-three", std::string(33, 'a'), "Username must be 32 characters or fewer" },
            { "leading space", " abc", "Username cannot have leading or trailing spaces" },
            { "trailing space", "abc ", "Username cannot have leading or trailing spaces" },
            { "inner space", "a b", chars },
            { "full stop", "a.bc", chars },
            { "umlaut", "j\u00f6rg", chars },
            { "underscore and hyphen", "a_b-c", std::nullopt },
            { "two 3-byte characters count two", "\u20ac\u20ac", "Username must be at least 3 characters" },
            { "length before spaces", " a", "Username must be at least 3 characters" },
            { "length before characters", std::string(40, '.'), "Username must be 32 characters or fewer" },
        },
        validate_username);
}

TEST(FieldRules, AccountPassword)
{
    // Each of these emoji takes four bytes in UTF-8, so the text is 32 bytes long but eight
    // characters.
    std::string emoji8;
    for (int i = 0; i < 8; ++i)
        emoji8 += "\U0001F600";
    // The limits 8 and 256 are inclusive and count characters. The row with seven accented letters
    // proves it: they take 14 bytes, so a byte count would let them pass. Unlike the email rule,
    // this one does not ignore blanks, and eight spaces are a valid password.
    run_cases(
        {
            { "empty", "", std::nullopt },
            { "seven", "1234567", "Password must be at least 8 characters" },
            { "eight", "12345678", std::nullopt },
            { "256", std::string(256, 'x'), std::nullopt },
            { "257", std::string(257, 'x'), "Password must be 256 characters or fewer" },
            { "eight emoji count eight", emoji8, std::nullopt },
            { "seven multi-byte", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", "Password must be at least 8 characters" },
            { "blanks count", "        ", std::nullopt },
        },
        validate_account_password);
}

TEST(FieldRules, Port)
{
    // One message serves for each kind of bad port. Valid numbers run from 1 to 65535, with a
    // leading plus or leading zeros allowed but no blank. The last row has 20 digits and does not
    // fit in 64 bits, so an overflow while parsing has to end in the error and not in a wrapped
    // value.
    const std::string bad(port_invalid_text);
    run_cases(
        {
            { "empty", "", std::nullopt },
            { "plus", "+22", std::nullopt },
            { "leading zeros", "0022", std::nullopt },
            { "max", "65535", std::nullopt },
            { "zero", "0", bad },
            { "too big", "65536", bad },
            { "negative", "-1", bad },
            { "leading space", " 22", bad },
            { "lone plus", "+", bad },
            { "huge", "99999999999999999999", bad },
        },
        validate_port);
}

// The host validators are templates over the type of the form values, and auth_mode is the one
// member they need from it. In the table below, 0 is password, 1 is a saved profile and 2 is a
// key.
struct HostModeValues {
    uint8_t auth_mode { 0 };
};

// Each host field counts only in the modes that use it; there a blank text (Unicode white space too) fails.
TEST(FieldRules, HostAuthenticationFields)
{
    auto profile = host_profile_validator<HostModeValues>();
    auto username = host_username_validator<HostModeValues>();
    auto key = host_key_validator<HostModeValues>();
    struct Case {
        const char* name;
        uint8_t mode;
        std::string text;
        std::optional<std::string> profile, username, key;
    };
    // The same text goes to the three validators in each row, which shows who looks at it: mode 0
    // checks the user name, mode 1 the profile, mode 2 both the user name and the key. U+3000 is
    // the ideographic space. The text " x " passes because the check is only for blankness.
    const std::vector<Case> cases {
        { "password, empty", 0, "", std::nullopt, "Username is required", std::nullopt },
        { "profile, empty", 1, "", "Select a saved profile", std::nullopt, std::nullopt },
        { "key, empty", 2, "", std::nullopt, "Username is required", "Select a saved key" },
        { "key, blanks", 2, " \t\u3000", std::nullopt, "Username is required", "Select a saved key" },
        { "key, filled", 2, " x ", std::nullopt, std::nullopt, std::nullopt },
        { "profile, filled", 1, "id", std::nullopt, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostModeValues v { c.mode };
        EXPECT_EQ(profile(c.text, v), c.profile);
        EXPECT_EQ(username(c.text, v), c.username);
        EXPECT_EQ(key(c.text, v), c.key);
    }
}

// The validators get second as the text under test and the whole struct beside it, from which a
// getter picks first for the comparison.
struct Confirm {
    std::string first;
    std::string second;
};

TEST(FieldRules, ConfirmationValidators)
{
    // The getter spells out its reference return type; without it the lambda would return a copy
    // of the string.
    auto password = equals_field_validator<Confirm>([](const Confirm& v) -> const std::string& { return v.first; },
                                                    passwords_mismatch_text);
    auto pin = confirm_pin_validator<Confirm>([](const Confirm& v) -> const std::string& { return v.first; });
    struct Case {
        const char* name;
        Confirm values;
        std::optional<std::string> password_result;
        std::optional<std::string> pin_result;
    };
    // Texts are compared exactly, so a trailing space or another letter case is a mismatch. The
    // PIN validator reports a mismatch before it looks at the PIN itself: "1234" against "abcd"
    // gives the mismatch message, not the numbers-only one. Equal PINs still have to meet the
    // length limits, while the password validator accepts an equal "123" because it checks
    // equality alone.
    const std::vector<Case> cases {
        { "equal", { "12345678", "12345678" }, std::nullopt, std::nullopt },
        { "trailing space", { "12345678", "12345678 " }, "Passwords do not match", "PINs do not match" },
        { "letter case", { "Password1", "password1" }, "Passwords do not match", "PINs do not match" },
        { "equal short PIN", { "123", "123" }, std::nullopt, "PIN must be at least 4 digits" },
        { "equal long PIN", { "1234567890123", "1234567890123" }, std::nullopt, "PIN must be 12 digits or fewer" },
        { "differing anything", { "1234", "abcd" }, "Passwords do not match", "PINs do not match" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(password(c.values.second, c.values), c.password_result);
        EXPECT_EQ(pin(c.values.second, c.values), c.pin_result);
    }
}

} // namespace
} // namespace vh::app
