// The reports the engine answers about its own state: DECRQM for every mode number, DECRQSS and XTGETTCAP.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/hex.h"
#include "term_engine/terminal.h"

namespace vh::term {

namespace {

// DEC private modes xterm knows that this terminal never offers or never lets a program change: 3 when it
// always behaves as if set, 4 as if reset. Numbers in neither this list nor the terminal's own modes are
// unknown (0), as they are to xterm.
struct FixedMode {
    // DEC private mode number, as the request carries it after the question mark.
    // decrqm_private_mode_state reaches this table after its own switch, so a number also listed
    // there would be answered by the switch and the entry here ignored.
    uint16_t mode;
    // Status digit handed back as is: 3 for permanently set, 4 for permanently reset. 1 and 2
    // belong to modes a program can change, so a mode that becomes switchable needs a case in the
    // switch instead of an entry here.
    uint8_t state;
};
// Searched linearly, so the numeric order is for readers and not a requirement. If a number were
// listed twice, the first entry would win.
constexpr std::array fixed_private_modes = std::to_array<FixedMode>({
    {2, 3},    {3, 4},    {4, 4},    {8, 4},    {9, 4},    {14, 4},   {18, 4},   {19, 4},   {30, 4},   {35, 4},
    {38, 4},   {40, 4},   {41, 4},   {42, 4},   {44, 4},   {45, 4},   {46, 4},   {67, 4},   {80, 4},   {1001, 4},
    {1010, 4}, {1011, 4}, {1015, 4}, {1016, 4}, {1034, 4}, {1035, 4}, {1036, 3}, {1037, 4}, {1039, 3}, {1040, 4},
    {1041, 4}, {1043, 4}, {1044, 4}, {1046, 3}, {1050, 4}, {1051, 4}, {1060, 4}, {1061, 4}, {1070, 4}, {2001, 4},
    {2002, 4}, {2003, 4}, {2005, 4}, {2006, 4}, {8452, 4},
});

// The string capabilities of the xterm-256color terminfo entry (infocmp -x), by name, for XTGETTCAP.
struct TermCap {
    // Compared exactly, with case, because names that differ in case are different capabilities:
    // cr and Cr, or xm and XM, give unrelated strings.
    std::string_view name;
    // In xterm_256color_strings this holds the raw bytes of the capability; in termcap_aliases it
    // holds the terminfo name to look up next. Both views point at string literals, so they stay
    // valid for the life of the program.
    std::string_view value;
};
// Parameter codes such as %p1%d are sent unexpanded; the program asking runs them through its own
// terminfo logic. Some literals are split, as in nel, because a \x escape swallows every hex digit
// after it: written in one piece, the E would join 1b and form a single out-of-range character.
// Keep that split when adding a value whose text after the escape starts with 0-9, a-f or A-F.
constexpr std::array xterm_256color_strings = std::to_array<TermCap>({
    {"BD", "\x1b[?2004l"},
    {"BE", "\x1b[?2004h"},
    {"Cr", "\x1b]112\x07"},
    {"Cs", "\x1b]12;%p1%s\x07"},
    {"E3", "\x1b[3J"},
    {"Ms", "\x1b]52;%p1%s;%p2%s\x07"},
    {"PE", "\x1b[201~"},
    {"PS", "\x1b[200~"},
    {"Se", "\x1b[2 q"},
    {"Ss", "\x1b[%p1%d q"},
    {"XM", "\x1b[?1006;1000%?%p1%{1}%=%th%el%;"},
    {"acsc", "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"},
    {"bel", "\x07"},
    {"blink", "\x1b[5m"},
    {"bold", "\x1b[1m"},
    {"cbt", "\x1b[Z"},
    {"civis", "\x1b[?25l"},
    {"clear", "\x1b[H\x1b[2J"},
    {"cnorm", "\x1b[?12l\x1b[?25h"},
    {"cr", "\x0d"},
    {"csr", "\x1b[%i%p1%d;%p2%dr"},
    {"cub", "\x1b[%p1%dD"},
    {"cub1", "\x08"},
    {"cud", "\x1b[%p1%dB"},
    {"cud1", "\x0a"},
    {"cuf", "\x1b[%p1%dC"},
    {"cuf1", "\x1b[C"},
    {"cup", "\x1b[%i%p1%d;%p2%dH"},
    {"cuu", "\x1b[%p1%dA"},
    {"cuu1", "\x1b[A"},
    {"cvvis", "\x1b[?12;25h"},
    {"dch", "\x1b[%p1%dP"},
    {"dch1", "\x1b[P"},
    {"dim", "\x1b[2m"},
    {"dl", "\x1b[%p1%dM"},
    {"dl1", "\x1b[M"},
    {"ech", "\x1b[%p1%dX"},
    {"ed", "\x1b[J"},
    {"el", "\x1b[K"},
    {"el1", "\x1b[1K"},
    {"flash", "\x1b[?5h$<100/>\x1b[?5l"},
    {"home", "\x1b[H"},
    {"hpa", "\x1b[%i%p1%dG"},
    {"ht", "\x09"},
    {"hts", "\x1bH"},
    {"ich", "\x1b[%p1%d@"},
    {"il", "\x1b[%p1%dL"},
    {"il1", "\x1b[L"},
    {"ind", "\x0a"},
    {"indn", "\x1b[%p1%dS"},
    {"initc", "\x1b]4;%p1%d;rgb:%p2%{255}%*%{1000}%/%2.2X/%p3%{255}%*%{1000}%/%2.2X/%p4%{255}%*%{1000}%/%2.2X\x1b\\"},
    {"invis", "\x1b[8m"},
    {"is2", "\x1b[!p\x1b[?3;4l\x1b[4l\x1b>"},
    {"kDC", "\x1b[3;2~"},
    {"kDC3", "\x1b[3;3~"},
    {"kDC4", "\x1b[3;4~"},
    {"kDC5", "\x1b[3;5~"},
    {"kDC6", "\x1b[3;6~"},
    {"kDC7", "\x1b[3;7~"},
    {"kDN", "\x1b[1;2B"},
    {"kDN3", "\x1b[1;3B"},
    {"kDN4", "\x1b[1;4B"},
    {"kDN5", "\x1b[1;5B"},
    {"kDN6", "\x1b[1;6B"},
    {"kDN7", "\x1b[1;7B"},
    {"kEND", "\x1b[1;2F"},
    {"kEND3", "\x1b[1;3F"},
    {"kEND4", "\x1b[1;4F"},
    {"kEND5", "\x1b[1;5F"},
    {"kEND6", "\x1b[1;6F"},
    {"kEND7", "\x1b[1;7F"},
    {"kHOM", "\x1b[1;2H"},
    {"kHOM3", "\x1b[1;3H"},
    {"kHOM4", "\x1b[1;4H"},
    {"kHOM5", "\x1b[1;5H"},
    {"kHOM6", "\x1b[1;6H"},
    {"kHOM7", "\x1b[1;7H"},
    {"kIC", "\x1b[2;2~"},
    {"kIC3", "\x1b[2;3~"},
    {"kIC4", "\x1b[2;4~"},
    {"kIC5", "\x1b[2;5~"},
    {"kIC6", "\x1b[2;6~"},
    {"kIC7", "\x1b[2;7~"},
    {"kLFT", "\x1b[1;2D"},
    {"kLFT3", "\x1b[1;3D"},
    {"kLFT4", "\x1b[1;4D"},
    {"kLFT5", "\x1b[1;5D"},
    {"kLFT6", "\x1b[1;6D"},
    {"kLFT7", "\x1b[1;7D"},
    {"kNXT", "\x1b[6;2~"},
    {"kNXT3", "\x1b[6;3~"},
    {"kNXT4", "\x1b[6;4~"},
    {"kNXT5", "\x1b[6;5~"},
    {"kNXT6", "\x1b[6;6~"},
    {"kNXT7", "\x1b[6;7~"},
    {"kPRV", "\x1b[5;2~"},
    {"kPRV3", "\x1b[5;3~"},
    {"kPRV4", "\x1b[5;4~"},
    {"kPRV5", "\x1b[5;5~"},
    {"kPRV6", "\x1b[5;6~"},
    {"kPRV7", "\x1b[5;7~"},
    {"kRIT", "\x1b[1;2C"},
    {"kRIT3", "\x1b[1;3C"},
    {"kRIT4", "\x1b[1;4C"},
    {"kRIT5", "\x1b[1;5C"},
    {"kRIT6", "\x1b[1;6C"},
    {"kRIT7", "\x1b[1;7C"},
    {"kUP", "\x1b[1;2A"},
    {"kUP3", "\x1b[1;3A"},
    {"kUP4", "\x1b[1;4A"},
    {"kUP5", "\x1b[1;5A"},
    {"kUP6", "\x1b[1;6A"},
    {"kUP7", "\x1b[1;7A"},
    {"ka1", "\x1bOw"},
    {"ka2", "\x1bOx"},
    {"ka3", "\x1bOy"},
    {"kb1", "\x1bOt"},
    {"kb2", "\x1bOu"},
    {"kb3", "\x1bOv"},
    {"kbeg", "\x1bOE"},
    {"kbs", "\x7f"},
    {"kc1", "\x1bOq"},
    {"kc2", "\x1bOr"},
    {"kc3", "\x1bOs"},
    {"kcbt", "\x1b[Z"},
    {"kcub1", "\x1bOD"},
    {"kcud1", "\x1bOB"},
    {"kcuf1", "\x1bOC"},
    {"kcuu1", "\x1bOA"},
    {"kdch1", "\x1b[3~"},
    {"kend", "\x1bOF"},
    {"kent", "\x1bOM"},
    {"kf1", "\x1bOP"},
    {"kf10", "\x1b[21~"},
    {"kf11", "\x1b[23~"},
    {"kf12", "\x1b[24~"},
    {"kf13", "\x1b[1;2P"},
    {"kf14", "\x1b[1;2Q"},
    {"kf15", "\x1b[1;2R"},
    {"kf16", "\x1b[1;2S"},
    {"kf17", "\x1b[15;2~"},
    {"kf18", "\x1b[17;2~"},
    {"kf19", "\x1b[18;2~"},
    {"kf2", "\x1bOQ"},
    {"kf20", "\x1b[19;2~"},
    {"kf21", "\x1b[20;2~"},
    {"kf22", "\x1b[21;2~"},
    {"kf23", "\x1b[23;2~"},
    {"kf24", "\x1b[24;2~"},
    {"kf25", "\x1b[1;5P"},
    {"kf26", "\x1b[1;5Q"},
    {"kf27", "\x1b[1;5R"},
    {"kf28", "\x1b[1;5S"},
    {"kf29", "\x1b[15;5~"},
    {"kf3", "\x1bOR"},
    {"kf30", "\x1b[17;5~"},
    {"kf31", "\x1b[18;5~"},
    {"kf32", "\x1b[19;5~"},
    {"kf33", "\x1b[20;5~"},
    {"kf34", "\x1b[21;5~"},
    {"kf35", "\x1b[23;5~"},
    {"kf36", "\x1b[24;5~"},
    {"kf37", "\x1b[1;6P"},
    {"kf38", "\x1b[1;6Q"},
    {"kf39", "\x1b[1;6R"},
    {"kf4", "\x1bOS"},
    {"kf40", "\x1b[1;6S"},
    {"kf41", "\x1b[15;6~"},
    {"kf42", "\x1b[17;6~"},
    {"kf43", "\x1b[18;6~"},
    {"kf44", "\x1b[19;6~"},
    {"kf45", "\x1b[20;6~"},
    {"kf46", "\x1b[21;6~"},
    {"kf47", "\x1b[23;6~"},
    {"kf48", "\x1b[24;6~"},
    {"kf49", "\x1b[1;3P"},
    {"kf5", "\x1b[15~"},
    {"kf50", "\x1b[1;3Q"},
    {"kf51", "\x1b[1;3R"},
    {"kf52", "\x1b[1;3S"},
    {"kf53", "\x1b[15;3~"},
    {"kf54", "\x1b[17;3~"},
    {"kf55", "\x1b[18;3~"},
    {"kf56", "\x1b[19;3~"},
    {"kf57", "\x1b[20;3~"},
    {"kf58", "\x1b[21;3~"},
    {"kf59", "\x1b[23;3~"},
    {"kf6", "\x1b[17~"},
    {"kf60", "\x1b[24;3~"},
    {"kf61", "\x1b[1;4P"},
    {"kf62", "\x1b[1;4Q"},
    {"kf63", "\x1b[1;4R"},
    {"kf7", "\x1b[18~"},
    {"kf8", "\x1b[19~"},
    {"kf9", "\x1b[20~"},
    {"khome", "\x1bOH"},
    {"kich1", "\x1b[2~"},
    {"kind", "\x1b[1;2B"},
    {"kmous", "\x1b[<"},
    {"knp", "\x1b[6~"},
    {"kp5", "\x1bOE"},
    {"kpADD", "\x1bOk"},
    {"kpCMA", "\x1bOl"},
    {"kpDIV", "\x1bOo"},
    {"kpDOT", "\x1bOn"},
    {"kpMUL", "\x1bOj"},
    {"kpSUB", "\x1bOm"},
    {"kpZRO", "\x1bOp"},
    {"kpp", "\x1b[5~"},
    {"kri", "\x1b[1;2A"},
    {"mc0", "\x1b[i"},
    {"mc4", "\x1b[4i"},
    {"mc5", "\x1b[5i"},
    {"meml", "\x1bl"},
    {"memu", "\x1bm"},
    {"mgc", "\x1b[?69l"},
    {"nel", "\x1b""E"},
    {"oc", "\x1b]104\x07"},
    {"op", "\x1b[39;49m"},
    {"rc", "\x1b""8"},
    {"rep", "%p1%c\x1b[%p2%{1}%-%db"},
    {"rev", "\x1b[7m"},
    {"ri", "\x1bM"},
    {"rin", "\x1b[%p1%dT"},
    {"ritm", "\x1b[23m"},
    {"rmacs", "\x1b(B"},
    {"rmam", "\x1b[?7l"},
    {"rmcup", "\x1b[?1049l\x1b[23;0;0t"},
    {"rmir", "\x1b[4l"},
    {"rmkx", "\x1b[?1l\x1b>"},
    {"rmm", "\x1b[?1034l"},
    {"rmso", "\x1b[27m"},
    {"rmul", "\x1b[24m"},
    {"rmxx", "\x1b[29m"},
    {"rs1", "\x1b""c\x1b]104\x07"},
    {"rs2", "\x1b[!p\x1b[?3;4l\x1b[4l\x1b>"},
    {"sc", "\x1b""7"},
    {"setab", "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"},
    {"setaf", "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m"},
    {"sgr", "%?%p9%t\x1b(0%e\x1b(B%;\x1b[0%?%p6%t;1%;%?%p5%t;2%;%?%p2%t;4%;%?%p1%p3%|%t;7%;%?%p4%t;5%;%?%p7%t;8%;m"},
    {"sgr0", "\x1b(B\x1b[m"},
    {"sitm", "\x1b[3m"},
    {"smacs", "\x1b(0"},
    {"smam", "\x1b[?7h"},
    {"smcup", "\x1b[?1049h\x1b[22;0;0t"},
    {"smglp", "\x1b[?69h\x1b[%i%p1%ds"},
    {"smglr", "\x1b[?69h\x1b[%i%p1%d;%p2%ds"},
    {"smgrp", "\x1b[?69h\x1b[%i;%p1%ds"},
    {"smir", "\x1b[4h"},
    {"smkx", "\x1b[?1h\x1b="},
    {"smm", "\x1b[?1034h"},
    {"smso", "\x1b[7m"},
    {"smul", "\x1b[4m"},
    {"smxx", "\x1b[9m"},
    {"tbc", "\x1b[3g"},
    {"u6", "\x1b[%i%d;%dR"},
    {"u7", "\x1b[6n"},
    {"u8", "\x1b[?%[;0123456789]c"},
    {"u9", "\x1b[c"},
    {"vpa", "\x1b[%i%p1%dd"},
    {"xm", "\x1b[<%i%p3%d;%p1%d;%p2%d;%?%p4%tM%em%;"},
});

// Termcap names xterm also answers to, with the terminfo name they stand for.
constexpr std::array termcap_aliases = std::to_array<TermCap>({
    {"ku", "kcuu1"}, {"kd", "kcud1"}, {"kr", "kcuf1"}, {"kl", "kcub1"}, {"kh", "khome"}, {"@7", "kend"},
    {"kb", "kbs"},   {"kD", "kdch1"}, {"kI", "kich1"}, {"kN", "knp"},   {"kP", "kpp"},   {"kB", "kcbt"},
    {"k1", "kf1"},   {"k2", "kf2"},   {"k3", "kf3"},   {"k4", "kf4"},   {"k5", "kf5"},   {"k6", "kf6"},
    {"k7", "kf7"},   {"k8", "kf8"},   {"k9", "kf9"},   {"k;", "kf10"},  {"F1", "kf11"},  {"F2", "kf12"},
    {"#2", "kHOM"},  {"#4", "kLFT"},  {"%i", "kRIT"},  {"*7", "kEND"},
});

// Wraps a body as ESC P, validity digit, kind, body, ESC \. The kind is $r for DECRQSS and +r for
// XTGETTCAP, so a bold-only SGR report goes out as ESC P 1$r0;1m ESC \. The digit 1 means the
// request was understood, 0 that it was not.
std::string dcs_reply(bool valid, std::string_view kind, std::string_view body)
{
    return fmt::format("\x1bP{}{}{}\x1b\\", valid ? 1 : 0, kind, body);
}

// Appends one colour to an SGR list that already has a first parameter, since the text added
// starts with a semicolon. Base is 30 for foreground and 40 for background; adding 8 gives the
// extended-colour codes 38 and 48.
void append_color(std::string& out, Color c, int base)
{
    // xterm's form: the 16 colours as 30-37 / 90-97 (40-47 / 100-107), others with colon sub-parameters.
    auto sixteen = [&](unsigned i) {
        // Takes an index below 16. With base 30, index 1 gives 31 and index 9 gives 30 + 60 + 9 -
        // 8 = 91; with base 40 the same index 9 gives 101.
        out += fmt::format(";{}", i < 8 ? unsigned(base) + i : unsigned(base) + 60 + i - 8);
    };
    switch (c.kind()) {
    case Color::Kind::Named:
        // Named values from 16 up write nothing: the 0 that opens the SGR report already puts the
        // colours back to their defaults.
        if (uint16_t(c.named()) < 16)
            sixteen(uint16_t(c.named()));
        return;
    case Color::Kind::Indexed:
        // Indexes below 16 take the short form, so palette colour 1 and the named colour 1 report
        // the same 31. Index 200 as a background becomes 48:5:200.
        if (c.index() < 16)
            sixteen(c.index());
        else
            out += fmt::format(";{}:5:{}", base + 8, c.index());
        return;
    case Color::Kind::Direct:
        // The empty field between the two colons is the colour space identifier, left unspecified.
        // A foreground of 255, 128, 0 reads 38:2::255:128:0.
        out += fmt::format(";{}:2::{}:{}:{}", base + 8, c.direct().r, c.direct().g, c.direct().b);
        return;
    }
}

// Encodes capability values for XTGETTCAP, two digits per byte, so control bytes and semicolons in
// a value can't break the reply's framing. ESC [ A becomes 1B5B41.
std::string hex_upper(std::string_view s)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 2);
    // The unsigned type matters: a plain char may be signed, and a byte of 0x80 or more would then
    // shift to a negative index into digits.
    for (unsigned char ch : s) {
        out += digits[ch >> 4];
        out += digits[ch & 15];
    }
    return out;
}

} // namespace

// Works out the status digit of a DECRQM reply for a private mode: 0 unknown, 1 set, 2 reset, 3
// permanently set, 4 permanently reset. Modes with live state are read in the switch; the rest
// fall through to the fixed table, and to 0 if they are not there either.
int Terminal::decrqm_private_mode_state(uint16_t mode) const
{
    auto flag = [&](TermMode m) { return has_mode(m) ? 1 : 2; };
    switch (mode) {
    case 1: return flag(TermMode::AppCursor);
    case 5: return flag(TermMode::ReverseVideo);
    case 6: return flag(TermMode::Origin);
    case 7: return flag(TermMode::LineWrap);
    // Read from the effective cursor style and not from a mode flag. The DECRQSS answer for the
    // cursor style uses the same call, so the two reports agree on blinking.
    case 12: return cursor_style().blinking ? 1 : 2;
    case 13: return m_config.default_cursor_style.blinking ? 3 : 4; // the user's blink setting, read-only
    case 25: return flag(TermMode::ShowCursor);
    // The three alternate screen numbers share one flag, so switching with any of them makes all
    // three report the same state.
    case 47:
    case 1047:
    case 1049: return flag(TermMode::AltScreen);
    case 1048: return 1; // xterm reports save-cursor as set
    case 66: return flag(TermMode::AppKeypad);
    case 69: return flag(TermMode::LeftRightMargins);
    case 1000: return flag(TermMode::MouseReportClick);
    case 1002: return flag(TermMode::MouseDrag);
    case 1003: return flag(TermMode::MouseMotion);
    case 1004: return flag(TermMode::FocusInOut);
    case 1005: return flag(TermMode::Utf8Mouse);
    case 1006: return flag(TermMode::SgrMouse);
    case 1007: return flag(TermMode::AlternateScroll);
    case 1042: return flag(TermMode::UrgencyHints);
    case 2004: return flag(TermMode::BracketedPaste);
    case 2026: return flag(TermMode::SyncUpdate);
    default: break;
    }
    auto it = std::find_if(fixed_private_modes.begin(), fixed_private_modes.end(),
                           [&](const FixedMode& f) { return f.mode == mode; });
    return it == fixed_private_modes.end() ? 0 : it->state;
}

// Builds the SGR sequence, without its CSI, that would recreate the attributes held in the
// cursor's template cell. The leading 0 clears whatever was set before and lets each later part
// begin with a semicolon. Bold with a named red foreground gives 0;1;31m, and no attributes with
// default colours gives 0m.
std::string Terminal::decrqss_sgr() const
{
    const Cell& t = m_cursor.templ;
    // xterm's order: bold, underline, (blink), inverse, invisible, faint, italic, crossed out, double
    // underline; then the colours.
    std::string out = "0";
    if (t.has(CellFlags::Bold))
        out += ";1";
    switch (t.underline()) {
    case UnderlineStyle::None: break;
    case UnderlineStyle::Single: out += ";4"; break;
    // Left out here because it is written as 21 further down, after strikeout, to keep the order
    // described above.
    case UnderlineStyle::Double: break;
    // The enumerator's number goes out as the sub-parameter, so the values of the remaining
    // UnderlineStyle members must match the SGR 4:n numbering. Renumbering that enum would change
    // this report.
    default: out += fmt::format(";4:{}", int(t.underline())); break;
    }
    if (t.has(CellFlags::Inverse))
        out += ";7";
    if (t.has(CellFlags::Hidden))
        out += ";8";
    if (t.has(CellFlags::Dim))
        out += ";2";
    if (t.has(CellFlags::Italic))
        out += ";3";
    if (t.has(CellFlags::Strikeout))
        out += ";9";
    if (t.underline() == UnderlineStyle::Double)
        out += ";21";
    append_color(out, t.fg, 30);
    append_color(out, t.bg, 40);
    return out + "m";
}

// Answers DECRQSS. The request is the intermediate and final characters of the control asked
// about, and the body repeats them after the current parameters, so a program can put CSI in front
// of the body and send it back to restore the setting. An unrecognised request still gets a reply,
// with digit 0 and no body, so the program isn't left waiting.
void Terminal::decrqss_request_setting(std::string_view request)
{
    std::string body;
    if (request == "m") {
        body = decrqss_sgr();
    } else if (request == "r") {
        // The top margin is stored from 0 and reported from 1. The bottom is stored as the line
        // just past the region, which equals its 1-based last line, so it needs no adjustment: 0
        // and 24 become 1;24r.
        body = fmt::format("{};{}r", m_scroll_top + 1, m_scroll_bottom);
    } else if (request == "s") {
        // Same convention as the vertical margins: 0 and 80 become 1;80s.
        body = fmt::format("{};{}s", m_scroll_left + 1, m_scroll_right);
    } else if (request == " q") {
        CursorStyle style = cursor_style();
        // Numbers the shapes as DECSCUSR pairs them: 1 block, 2 underline, 3 beam. Shapes other
        // than underline and beam are reported as a block.
        int shape = style.shape == CursorShape::Underline ? 2 : style.shape == CursorShape::Beam ? 3 : 1;
        // Each shape has an odd code for blinking and the next even one for steady. A blinking
        // block is 1 * 2 - 1 = 1, a steady underline 4, a blinking beam 5 and a steady beam 6.
        body = fmt::format("{} q", shape * 2 - (style.blinking ? 1 : 0));
    } else if (request == "\"q") {
        body = "0\"q"; // no character protection: every cell is erasable
    } else if (request == "\"p") {
        body = "62;1\"p"; // the level DA1 reports, 7-bit controls
    } else if (request == "t") {
        // A 10-line screen is therefore reported as 24t, a 50-line one as 50t.
        body = fmt::format("{}t", std::max<size_t>(screen_lines(), 24)); // DECSLPP starts at 24 lines
    } else {
        send(event::PtyWrite{dcs_reply(false, "$r", "")});
        return;
    }
    send(event::PtyWrite{dcs_reply(true, "$r", body)});
}

// Answers XTGETTCAP. The request is a list of hex-encoded names separated by semicolons; each
// known one is answered as name=value, with the value in hex too. For example 436F (Co) yields
// 436F=323536, the digits of 256.
void Terminal::xtgettcap_request_capabilities(std::string_view request)
{
    // Resolves one decoded name: computed answers first, then aliases, then the mode-dependent
    // keys, then the table. The order matters, since an alias such as ku must become kcuu1 before
    // the key check can see it. It returns an owned string because the name passed in is a
    // temporary that dies with the calling statement.
    auto lookup = [&](std::string_view name) -> std::optional<std::string> {
        if (name == "TN" || name == "name")
            return "xterm-256color";
        if (name == "Co" || name == "colors")
            return "256";
        if (name == "RGB")
            return "8"; // bits per channel of direct colour
        // The loop may run on after a match, since no alias expands to another alias's name.
        for (const auto& a : termcap_aliases)
            if (a.name == name)
                name = a.value;
        // The cursor keys and Home/End send what DECCKM makes them send, not the entry's application form.
        static constexpr std::array<std::pair<std::string_view, char>, 6> cursor_keys{
            {{"kcuu1", 'A'}, {"kcud1", 'B'}, {"kcuf1", 'C'}, {"kcub1", 'D'}, {"khome", 'H'}, {"kend", 'F'}}};
        // These names return here, so their entries in the big table are not used for replies.
        // With application cursor keys on, kcuu1 gives ESC O A, otherwise ESC [ A.
        for (auto [key, final] : cursor_keys)
            if (name == key)
                return std::string(has_mode(TermMode::AppCursor) ? "\x1bO" : "\x1b[") + final;
        for (const auto& c : xterm_256color_strings)
            if (c.name == name)
                return std::string(c.value);
        return std::nullopt;
    };
    // Names are answered in order until the first unknown one, which ends the list (xterm).
    std::string body;
    size_t start = 0;
    // Start may equal the size, which lets an empty request or a trailing semicolon be read as one
    // empty name. That name matches nothing and ends the loop. After the last real name start
    // becomes size + 1, which ends it as well.
    while (start <= request.size()) {
        // Without a further semicolon find returns npos, and min cuts that to the end of the
        // request. Splitting before decoding keeps a name like k; whole, as it arrives as 6B3B.
        size_t end = std::min(request.find(';', start), request.size());
        std::string_view hex_name = request.substr(start, end - start);
        auto bytes = from_hex(hex_name);
        auto value = bytes ? lookup(std::string(bytes->begin(), bytes->end())) : std::nullopt;
        if (!value)
            break;
        // The name is echoed exactly as it was sent, in its original letter case and before alias
        // expansion, so the program can match the answer to its question. Asking for 6B75 (ku) is
        // answered under 6B75, not under kcuu1.
        body += fmt::format("{}={}", hex_name, hex_upper(*value));
        if (end < request.size())
            body += ';';
        start = end + 1;
    }
    // One known name ahead of the first unknown is enough for the digit 1. If the first name
    // fails, the body is empty and the reply is ESC P 0+r ESC \.
    send(event::PtyWrite{dcs_reply(!body.empty(), "+r", body)});
}

} // namespace vh::term
