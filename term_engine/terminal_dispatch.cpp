// Escape-sequence handling of the Terminal: controls, ESC, CSI, OSC, modes, SGR and the replies.
#include <algorithm>
#include <charconv>
#include <utility>

#include <fmt/format.h>
#include <utf8proc.h>

#include "base/base64.h"
#include "base/hex.h"
#include "term_engine/terminal.h"

namespace vh::term {

namespace {

// Title stack depth and title length: xterm keeps a handful of titles; a hostile stream must not be
// able to park megabytes in them.
constexpr size_t max_title_stack = 64;
// Counts the bytes as received. valid_utf8() runs after the cut and turns a broken byte into
// three, so the stored title can grow to about three times this.
constexpr size_t max_title_bytes = 4096;
// Kitty keyboard flag stack depth per screen (the protocol evicts the oldest beyond its limit).
constexpr size_t max_keyboard_stack = 16;
// DCS requests the engine answers (DECRQSS, XTGETTCAP) are a few names long; a longer one is not kept, so a
// hostile stream cannot park the parser's whole DCS allowance in the terminal.
constexpr size_t max_dcs_request_bytes = 4096;

// The value of a run of hex digits; callers keep the run short enough (at most 4 digits) not to overflow.
std::optional<uint32_t> hex_digits_value(std::string_view d)
{
    // Builds the number from the left: "1a2" gives 1, then 26, then 418. An empty run gives 0
    // rather than an error, so both callers rule out empty channels before they get here.
    uint32_t v = 0;
    for (char ch : d) {
        int h = hex_value(ch);
        if (h < 0)
            return std::nullopt;
        v = v * 16 + uint32_t(h);
    }
    return v;
}

// Reads the two numeric forms a program may send, "rgb:r/g/b" and "#rrggbb"; a colour name or
// anything else gives nullopt and the caller keeps the old colour. The forms treat short channels
// differently: "rgb:f/f/f" is full white (255 each), while "#fff" becomes 240 each.
std::optional<Rgb> parse_hex_channel_color(std::string_view s)
{
    // One channel of 1-4 hex digits, scaled to 8 bits as xterm does.
    auto channel = [](std::string_view d) -> std::optional<uint8_t> {
        if (d.empty() || d.size() > 4)
            return std::nullopt;
        auto v = hex_digits_value(d);
        if (!v)
            return std::nullopt;
        // The largest value this many digits can hold: 15, 255, 4095 or 65535. Adding half of it
        // before the division rounds to nearest: "8" gives (8 * 255 + 7) / 15 = 136, "8000" gives
        // 128. The product stays below 2^24, so 32 bits are enough.
        uint32_t max = (1u << (4 * d.size())) - 1;
        return uint8_t((*v * 255 + max / 2) / max);
    };
    if (s.starts_with("rgb:")) {
        s.remove_prefix(4);
        size_t a = s.find('/');
        // When the first slash is missing, b takes npos from a, so the one test below covers both
        // slashes. Searching from a + 1 in that case would wrap to the start of the string.
        size_t b = a == std::string_view::npos ? a : s.find('/', a + 1);
        if (b == std::string_view::npos)
            return std::nullopt;
        auto r = channel(s.substr(0, a)), g = channel(s.substr(a + 1, b - a - 1)), bl = channel(s.substr(b + 1));
        if (!r || !g || !bl)
            return std::nullopt;
        return Rgb{*r, *g, *bl};
    }
    if (s.starts_with('#')) {
        s.remove_prefix(1);
        // Leaves 3, 6, 9 or 12 digits, so each channel has the same 1 to 4 digits and
        // hex_digits_value() never sees an empty run.
        if (s.empty() || s.size() % 3 != 0 || s.size() > 12)
            return std::nullopt;
        size_t n = s.size() / 3;
        // "#RGB" forms give the high bits of each channel (X11 rules).
        auto high = [](std::string_view d) -> std::optional<uint8_t> {
            auto v = hex_digits_value(d);
            if (!v)
                return std::nullopt;
            // One digit is shifted up (f becomes 0xf0), two are taken as they are, and three or
            // four lose their low bits: 0x123 >> 4 and 0x1234 >> 8 both give 0x12.
            int bits = int(4 * d.size());
            return uint8_t(bits >= 8 ? *v >> (bits - 8) : *v << (8 - bits));
        };
        auto r = high(s.substr(0, n)), g = high(s.substr(n, n)), bl = high(s.substr(2 * n, n));
        if (!r || !g || !bl)
            return std::nullopt;
        return Rgb{*r, *g, *bl};
    }
    return std::nullopt;
}

// Accepts a decimal number only when it fills the whole string. An empty string, a sign, trailing
// text ("4x") or a value too large for size_t gives nullopt, which osc_dispatch() uses to tell
// numbered commands from the rest.
std::optional<size_t> parse_index(std::string_view s)
{
    size_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

// Keeps empty fields and returns at least one element, even for an empty string, so osc_dispatch()
// may read params[0] unchecked. "4;;x" gives "4", "" and "x". The pieces are views into s and must
// not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t p = s.find(sep, start);
        if (p == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, p - start));
        start = p + 1;
    }
}

// Text that leaves the engine (titles, clipboard) is valid UTF-8: broken sequences become U+FFFD.
std::string valid_utf8(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    auto p = reinterpret_cast<const utf8proc_uint8_t*>(in.data());
    utf8proc_ssize_t left = utf8proc_ssize_t(in.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        // A broken sequence is skipped one byte at a time, so decoding picks up again at the next
        // good character. The cut-off pair e2 82 therefore gives two replacement characters.
        // Stepping by at least one byte is also what ends the loop, as the error value is
        // negative.
        if (n <= 0) {
            out += "\xef\xbf\xbd";
            n = 1;
        } else {
            out.append(reinterpret_cast<const char*>(p), size_t(n));
        }
        p += n;
        left -= n;
    }
    return out;
}

// Ends a reply the way the program ended its request, with BEL or with ST (ESC \), so a program
// that waits for its own terminator finds it.
std::string terminator(bool bell) { return bell ? "\x07" : "\x1b\\"; }

} // namespace

// ---- modes ----

void Terminal::sm_set_mode(uint16_t mode, bool on)
{
    TermMode m = TermMode::None;
    if (mode == 4)
        m = TermMode::Insert;
    else if (mode == 20)
        m = TermMode::LineFeedNewLine;
    // Modes other than 4 and 20 are ignored here; decrqm_request_mode() still answers for some of
    // them with a fixed state.
    if (m == TermMode::None)
        return;
    if (on)
        m_mode |= m;
    else
        m_mode &= ~m;
}

void Terminal::decset_private_mode(uint16_t mode, bool on)
{
    auto set = [&](TermMode m) {
        if (on)
            m_mode |= m;
        else
            m_mode &= ~m;
    };
    switch (mode) {
    case 1: set(TermMode::AppCursor); break;
    case 5:
        set(TermMode::ReverseVideo);
        // Reverse video changes how the whole screen is drawn without touching a cell, so no
        // per-line damage would report it.
        m_full_damage = true;
        break;
    case 6:
        set(TermMode::Origin);
        // The flag is held twice: in m_mode for mode queries and in the cursor state, which is
        // copied as a whole when the cursor is saved. Both must change together, as
        // decstr_soft_reset() also does. Changing the mode in either direction homes the cursor.
        m_cursor.origin = on;
        goto_point(0, 0);
        break;
    case 7: set(TermMode::LineWrap); break;
    case 12: {
        // Starts from the style in force, which may be the configured default. Storing the changed
        // copy makes it an override, so from then on the shape is fixed too, until DECSCUSR 0 or a
        // reset drops it. Nothing is stored or sent when the blinking is already as asked.
        CursorStyle style = cursor_style();
        if (style.blinking != on) {
            style.blinking = on;
            m_cursor_style = style;
            send(event::CursorBlinkingChange{});
        }
        break;
    }
    case 25:
        set(TermMode::ShowCursor);
        damage_cursor();
        break;
    case 47: swap_alt_screen(on, false, false); break;
    // 47 switches screens and nothing more; 1047 also asks for a clear, but on the way out, hence
    // !on. 1049 below clears on the way in and handles the cursor as well.
    case 1047: swap_alt_screen(on, false, !on); break;
    case 1049:
        if (on) {
            // A second 1049 while the alternate screen is already showing must not save again:
            // m_cursor then belongs to the alternate screen and would overwrite the main screen's
            // saved position.
            if (!is_alt_screen())
                m_saved_main = m_cursor;
            swap_alt_screen(true, false, true);
        } else {
            swap_alt_screen(false, true, false);
        }
        break;
    case 1048:
        if (on)
            decsc_save_cursor();
        else
            decrc_restore_cursor();
        break;
    case 66: set(TermMode::AppKeypad); break;
    case 69:
        set(TermMode::LeftRightMargins);
        // Margins do not outlive the mode. The mode also decides what CSI s means in
        // csi_dispatch(): set margins while it is on, save the cursor while it is off.
        if (!on)
            reset_left_right_margins();
        break;
    case 1000:
    case 1002:
    case 1003: {
        // The tracking modes replace one another; the latest one set is the one in force.
        TermMode m = mode == 1000 ? TermMode::MouseReportClick
                     : mode == 1002 ? TermMode::MouseDrag
                                    : TermMode::MouseMotion;
        // Only setting clears the other tracking modes; resetting removes just the named one.
        // After 1000 and then 1003 are set, motion tracking alone is on, and resetting 1000 leaves
        // it on. The report encodings (1005, 1006) are separate bits and are not touched.
        if (on)
            m_mode &= ~TermMode::MouseMode;
        set(m);
        send(event::MouseCursorDirty{});
        break;
    }
    case 1004: set(TermMode::FocusInOut); break;
    case 1005: set(TermMode::Utf8Mouse); break;
    case 1006: set(TermMode::SgrMouse); break;
    case 1007: set(TermMode::AlternateScroll); break;
    case 1042: set(TermMode::UrgencyHints); break;
    case 2004: set(TermMode::BracketedPaste); break;
    case 2026:
        // The request makes wants_pause() true, so that the parser can stop here and the Processor
        // can hold back what follows. It is a one-shot flag that take_sync_request() clears, while
        // the mode bit stays until 2026 is reset.
        if (on)
            m_sync_requested = true;
        set(TermMode::SyncUpdate);
        break;
    default:
        break;
    }
}

void Terminal::decrqm_request_mode(uint16_t mode, bool private_marker)
{
    // Reply values: 1 set, 2 reset, 3 permanently set, 4 permanently reset, 0 not recognised.
    if (private_marker) {
        send(event::PtyWrite{fmt::format("\x1b[?{};{}$y", mode, decrqm_private_mode_state(mode))});
        return;
    }
    // A mode that no case below names keeps 0 and is still answered, so a program that waits for
    // the reply does not hang.
    int state = 0;
    switch (mode) {
    case 4: state = has_mode(TermMode::Insert) ? 1 : 2; break;
    case 20: state = has_mode(TermMode::LineFeedNewLine) ? 1 : 2; break;
    case 12: state = 3; break; // SRM: never echoes locally
    // KAM (the keyboard is never locked), CRM (controls are never shown) and the ISO modes a video
    // terminal does not offer: GATM, SRTM, VEM, HEM, PUM, FEAM, FETM, MATM, TTM, SATM, TSM, EBM.
    case 1: case 2: case 3: case 5: case 7: case 10: case 11:
    case 13: case 14: case 15: case 16: case 17: case 18: case 19: state = 4; break;
    default: break;
    }
    send(event::PtyWrite{fmt::format("\x1b[{};{}$y", mode, state)});
}

void Terminal::dsr_device_status(uint16_t kind, bool private_marker)
{
    if (kind == 5) {
        send(event::PtyWrite{private_marker ? "\x1b[?0n" : "\x1b[0n"});
    } else if (kind == 6) {
        int64_t line = m_cursor.point.line;
        int64_t column = int64_t(m_cursor.point.column);
        if (m_cursor.origin) {
            line -= int64_t(m_scroll_top);
            column -= int64_t(m_scroll_left);
        }
        // DECXCPR as a VT220 answers it (the level DA1 and DA2 report): without the page that later levels add.
        send(event::PtyWrite{fmt::format("\x1b[{}{};{}R", private_marker ? "?" : "", line + 1, column + 1)});
    }
}

void Terminal::decdsr_device_status(const Params& params)
{
    // The private DSR requests. 5 and 6 share dsr_device_status() with the plain form and differ
    // by the '?' in the reply; the others get fixed answers that say the feature is absent or
    // idle.
    switch (params.raw(0)) {
    case 5:
    case 6: dsr_device_status(params.raw(0), true); break;
    case 15: send(event::PtyWrite{"\x1b[?13n"}); break;         // no printer
    case 25: send(event::PtyWrite{"\x1b[?20n"}); break;         // user-defined keys unlocked
    case 26: send(event::PtyWrite{"\x1b[?27;1n"}); break;       // North American keyboard (a VT220's fields)
    case 53:
    case 55: send(event::PtyWrite{"\x1b[?50n"}); break;         // no DEC locator (mouse reports are xterm's)
    case 56: send(event::PtyWrite{"\x1b[?57;0n"}); break;       // locator type: none
    case 62: send(event::PtyWrite{"\x1b[0000*{"}); break;       // no macro space
    case 63:                                                   // memory checksum of no macros
        // The second parameter is the program's own request number, sent back so that it can match
        // the reply to the question.
        send(event::PtyWrite{fmt::format("\x1bP{}!~0000\x1b\\", params.raw(1))});
        break;
    case 75: send(event::PtyWrite{"\x1b[?70n"}); break;         // data integrity: no errors
    case 85: send(event::PtyWrite{"\x1b[?83n"}); break;         // not set up for sessions
    default: break;
    }
}

void Terminal::da_device_attributes(uint8_t private_marker)
{
    if (private_marker == 0)
        send(event::PtyWrite{"\x1b[?62;22c"}); // VT220 with ANSI colour
    else if (private_marker == '>')
        // xterm's answer as a VT220 (what DA1 says) of the patch level it is compared against: programs read the
        // version to learn what an xterm offers (vim asks the cursor shape from 279 on, key strings from 141).
        send(event::PtyWrite{"\x1b[>1;379;0c"});
}

void Terminal::decscusr_cursor_style(uint16_t style)
{
    CursorStyle old = cursor_style();
    // 0 drops the override, so cursor_style() falls back to the configured default.
    if (style == 0) {
        m_cursor_style.reset();
    } else {
        CursorStyle s;
        // Styles come in pairs, the odd one blinking: 1 and 2 are block, 3 and 4 underline, 5 and
        // 6 beam. Style 4 gives (4 + 1) / 2 = 2 and steady. From 7 on the default case returns
        // before anything is stored.
        s.blinking = style % 2 == 1;
        switch ((style + 1) / 2) {
        case 1: s.shape = CursorShape::Block; break;
        case 2: s.shape = CursorShape::Underline; break;
        case 3: s.shape = CursorShape::Beam; break;
        default: return;
        }
        m_cursor_style = s;
    }
    // Compares the styles in force, not the stored ones, because dropping the override may or may
    // not change the blinking, depending on the default.
    if (cursor_style().blinking != old.blinking)
        send(event::CursorBlinkingChange{});
    damage_cursor();
}

// Brings modes, margins, colours and character sets back to their defaults and forgets both saved
// cursors. Unlike ris_reset() it leaves the text, the cursor position, the tab stops, the title
// and the colour table alone.
void Terminal::decstr_soft_reset()
{
    m_mode &= ~(TermMode::Insert | TermMode::Origin | TermMode::AppCursor | TermMode::AppKeypad |
                TermMode::LeftRightMargins);
    m_mode |= TermMode::ShowCursor | TermMode::LineWrap;
    m_scroll_top = 0;
    m_scroll_bottom = screen_lines();
    reset_left_right_margins();
    m_cursor.templ = Cell{};
    m_cursor.origin = false;
    m_cursor.charsets = {Charset::Ascii, Charset::Ascii, Charset::Ascii, Charset::Ascii};
    m_cursor.active_charset = 0;
    m_saved_main.reset();
    m_saved_alt.reset();
}

void Terminal::ris_reset()
{
    // Comes first so that the main screen is the active one before the rest is rebuilt. The mode
    // bits are overwritten further down, so the switch has to happen while AltScreen still tells
    // which screen is showing.
    swap_alt_screen(false, false, false);
    m_main.clear_history();
    // Both screens have the same size, so one loop blanks them. The rows are written directly,
    // without damage_line(), which is why full damage is set at the end.
    for (int32_t l = 0; l < int32_t(screen_lines()); ++l) {
        m_main[l].reset(Cell{});
        m_alt[l].reset(Cell{});
    }
    // An assignment, not a mask: mouse tracking, bracketed paste, margins and all other modes go
    // off at once.
    m_mode = TermMode::ShowCursor | TermMode::LineWrap;
    m_cursor = CursorState{};
    m_saved_main.reset();
    m_saved_alt.reset();
    m_scroll_top = 0;
    m_scroll_bottom = screen_lines();
    reset_left_right_margins();
    m_cursor_style.reset();
    m_single_shift = -1;
    reset_tabs();
    m_title_stack.clear();
    m_title.clear();
    m_colors.fill(std::nullopt);
    m_selection.reset();
    m_display_offset = 0;
    m_keyboard_main.clear();
    m_keyboard_alt.clear();
    m_full_damage = true;
    send(event::ResetTitle{});
}

void Terminal::kitty_keyboard(uint8_t private_marker, const Params& params)
{
    // With the protocol disabled even the query stays unanswered, which is how a program learns
    // that it is not supported.
    if (!m_config.kitty_keyboard)
        return;
    // Each screen has its own stack, so what a full-screen program pushes on the alternate screen
    // does not change the keys of the shell on the main one.
    auto& stack = is_alt_screen() ? m_keyboard_alt : m_keyboard_main;
    const uint8_t all = uint8_t(KeyboardFlags::All);
    switch (private_marker) {
    case '?':
        send(event::PtyWrite{fmt::format("\x1b[?{}u", stack.empty() ? 0 : stack.back())});
        break;
    case '>':
        // A full stack loses its oldest entry, so a push still takes effect at the limit.
        if (stack.size() >= max_keyboard_stack)
            stack.erase(stack.begin());
        stack.push_back(uint8_t(params.raw(0) & all));
        break;
    case '<': {
        size_t n = params.get(0, 1);
        // Popping more entries than there are empties the stack; without the min() the unsigned
        // subtraction would wrap. An empty stack counts as flags 0.
        stack.resize(stack.size() - std::min(n, stack.size()));
        break;
    }
    case '=': {
        uint8_t flags = uint8_t(params.raw(0) & all);
        uint8_t cur = stack.empty() ? 0 : stack.back();
        // The second parameter says how to combine: 1 replaces, 2 adds, 3 removes. With 5 in
        // force, adding 2 gives 7 and removing 1 gives 4. Another value leaves the stack as it
        // was.
        switch (params.get(1, 1)) {
        case 1: cur = flags; break;
        case 2: cur |= flags; break;
        case 3: cur &= uint8_t(~flags); break;
        default: return;
        }
        // Setting flags on an empty stack creates an entry, so a later pop removes it and returns
        // to 0.
        if (stack.empty())
            stack.push_back(cur);
        else
            stack.back() = cur;
        break;
    }
    default:
        break;
    }
}

void Terminal::xtwinops_window_ops(const Params& params)
{
    switch (params.raw(0)) {
    case 14:
        // The engine knows rows and columns but not pixels, so the request carries a function that
        // builds the reply once the cell size is supplied. Height goes first: 24 rows of 17 pixels
        // give 408.
        send(event::TextAreaSizeRequest{[](TextAreaSize s) {
            return fmt::format("\x1b[4;{};{}t", uint16_t(s.rows * s.cell_height), uint16_t(s.columns * s.cell_width));
        }});
        break;
    case 18:
        send(event::PtyWrite{fmt::format("\x1b[8;{};{}t", screen_lines(), columns())});
        break;
    case 22: // push title (0: both, 2: window title)
        // A request for the icon name alone (1) is ignored, since no icon name is kept. At the
        // limit the oldest title is dropped.
        if (params.raw(1) == 0 || params.raw(1) == 2) {
            if (m_title_stack.size() >= max_title_stack)
                m_title_stack.erase(m_title_stack.begin());
            m_title_stack.push_back(m_title);
        }
        break;
    case 23:
        // With nothing pushed the title stays as it is and no event is sent.
        if ((params.raw(1) == 0 || params.raw(1) == 2) && !m_title_stack.empty()) {
            m_title = std::move(m_title_stack.back());
            m_title_stack.pop_back();
            send(event::Title{m_title});
        }
        break;
    default:
        break;
    }
}

// ---- SGR ----

void Terminal::sgr_set_attributes(const Params& params)
{
    // The attributes go into the cursor's template cell, so they affect characters written from
    // now on and not those on the screen.
    Cell& t = m_cursor.templ;
    auto set_underline = [&](UnderlineStyle s) {
        // The underline style is a small number held in several bits, so the old value is cleared
        // first; or-ing a new style over it would mix the two.
        t.flags = (t.flags & ~CellFlags::UnderlineMask) | CellFlags(uint16_t(s) << underline_shift);
    };
    // Extended colour starting at parameter i (38/48/58); returns the colour and advances i past it.
    auto extended = [&](size_t& i) -> std::optional<Color> {
        if (params.has_sub(i)) {
            // Colon form: one group of sub-parameters.
            size_t end = i;
            while (params.has_sub(end))
                ++end;
            // The group size tells the two RGB layouts apart. 38:2:10:20:30 has 5 members and red
            // at i + 2; 38:2::10:20:30 has 6, with the colour space (here empty) in between, so
            // red is at i + 3. Components above 255 are capped.
            size_t n = end - i + 1; // group size including the 38
            std::optional<Color> c;
            uint16_t kind = params.raw(i + 1);
            if (kind == 5 && n >= 3)
                c = Color::indexed(uint8_t(std::min<uint16_t>(params.raw(i + 2), 255)));
            else if (kind == 2 && n >= 5) {
                // 38:2:r:g:b or 38:2:colourspace:r:g:b
                size_t base = n >= 6 ? i + 3 : i + 2;
                c = Color::rgb(uint8_t(std::min<uint16_t>(params.raw(base), 255)),
                               uint8_t(std::min<uint16_t>(params.raw(base + 1), 255)),
                               uint8_t(std::min<uint16_t>(params.raw(base + 2), 255)));
            }
            // Left on the last member of the group, because the main loop adds one. This happens
            // even when no colour was recognised, so a bad colon group costs only itself and later
            // attributes still apply.
            i = end;
            return c;
        }
        uint16_t kind = params.raw(i + 1);
        if (kind == 5 && i + 2 < params.size()) {
            auto c = Color::indexed(uint8_t(std::min<uint16_t>(params.raw(i + 2), 255)));
            // Also stops on the last argument used. For 38;5;196;1 the index moves from 0 to 2,
            // and the loop goes on with 1 (bold).
            i += 2;
            return c;
        }
        if (kind == 2 && i + 4 < params.size()) {
            auto c = Color::rgb(uint8_t(std::min<uint16_t>(params.raw(i + 2), 255)),
                                uint8_t(std::min<uint16_t>(params.raw(i + 3), 255)),
                                uint8_t(std::min<uint16_t>(params.raw(i + 4), 255)));
            i += 4;
            return c;
        }
        // Without colons nothing marks where the bad colour ends, and reading on could take its
        // arguments for attributes.
        i = params.size(); // malformed: the rest of the sequence is meaningless
        return std::nullopt;
    };

    // CSI m without parameters means the same as 0; the loop below would not run for it.
    if (params.empty()) {
        t.fg = NamedColor::Foreground;
        t.bg = NamedColor::Background;
        t.flags = CellFlags::None;
        return;
    }
    for (size_t i = 0; i < params.size(); ++i) {
        uint16_t p = params.raw(i);
        switch (p) {
        case 0:
            t.fg = NamedColor::Foreground;
            t.bg = NamedColor::Background;
            t.flags = CellFlags::None;
            break;
        case 1: t.flags |= CellFlags::Bold; break;
        case 2: t.flags |= CellFlags::Dim; break;
        case 3: t.flags |= CellFlags::Italic; break;
        case 4:
            // 4:3 picks a style by sub-parameter, whereas 4;3 is underline followed by italic. A
            // style above 5 falls back to a single underline, and the remaining sub-parameters are
            // skipped so they are not read as attributes.
            if (params.has_sub(i)) {
                uint16_t s = params.raw(i + 1);
                set_underline(s <= 5 ? UnderlineStyle(s) : UnderlineStyle::Single);
                while (params.has_sub(i))
                    ++i;
            } else {
                set_underline(UnderlineStyle::Single);
            }
            break;
        case 7: t.flags |= CellFlags::Inverse; break;
        case 8: t.flags |= CellFlags::Hidden; break;
        case 9: t.flags |= CellFlags::Strikeout; break;
        case 21: set_underline(UnderlineStyle::Double); break;
        // Bold and dim share one off code, so both are cleared; 21 is a double underline here and
        // does not end bold.
        case 22: t.flags &= ~(CellFlags::Bold | CellFlags::Dim); break;
        case 23: t.flags &= ~CellFlags::Italic; break;
        case 24: set_underline(UnderlineStyle::None); break;
        case 27: t.flags &= ~CellFlags::Inverse; break;
        case 28: t.flags &= ~CellFlags::Hidden; break;
        case 29: t.flags &= ~CellFlags::Strikeout; break;
        case 38:
            if (auto c = extended(i))
                t.fg = *c;
            break;
        case 39: t.fg = NamedColor::Foreground; break;
        case 48:
            if (auto c = extended(i))
                t.bg = *c;
            break;
        case 49: t.bg = NamedColor::Background; break;
        case 58:
            (void)extended(i); // underline colour: parsed so its arguments are skipped, not drawn
            break;
        default:
            // NamedColor starts with the sixteen palette colours in order, normal and then bright:
            // 31 gives 1 and 91 gives 9.
            if (p >= 30 && p <= 37)
                t.fg = NamedColor(p - 30);
            else if (p >= 40 && p <= 47)
                t.bg = NamedColor(p - 40);
            else if (p >= 90 && p <= 97)
                t.fg = NamedColor(p - 90 + 8);
            else if (p >= 100 && p <= 107)
                t.bg = NamedColor(p - 100 + 8);
            // Skip the sub-parameters of anything we do not know.
            while (params.has_sub(i))
                ++i;
            break;
        }
    }
}

// ---- dispatch ----

void Terminal::execute(uint32_t c)
{
    switch (c) {
    case 0x07: send(event::Bell{}); break;
    case 0x08: backspace(); break;
    case 0x09: put_tab(1); break;
    // Line feed, vertical tab and form feed all act as a line feed. In new-line mode the cursor
    // also goes back to the start of the line.
    case 0x0a:
    case 0x0b:
    case 0x0c:
        linefeed();
        if (has_mode(TermMode::LineFeedNewLine))
            carriage_return();
        break;
    case 0x0d: carriage_return(); break;
    case 0x0e: m_cursor.active_charset = 1; break; // SO
    case 0x0f: m_cursor.active_charset = 0; break; // SI
    case 0x84: ind_index(); break;
    case 0x85: nel_next_line(); break;
    case 0x88: hts_set_tab(); break;
    case 0x8d: ri_reverse_index(); break;
    // A single shift applies to the next character only, so it is kept apart from active_charset,
    // which SO and SI change until further notice.
    case 0x8e: m_single_shift = 2; break;
    case 0x8f: m_single_shift = 3; break;
    default: break;
    }
}

void Terminal::esc_dispatch(const Intermediates& im, uint8_t final)
{
    if (im.count == 1 && (im[0] == '(' || im[0] == ')' || im[0] == '*' || im[0] == '+')) {
        size_t slot = size_t(im[0] == '(' ? 0 : im[0] == ')' ? 1 : im[0] == '*' ? 2 : 3);
        // Three sets are known; any other designation selects ASCII, so an unsupported national
        // set leaves plain text readable.
        Charset cs = final == '0' ? Charset::DecSpecialGraphics : final == 'A' ? Charset::Uk : Charset::Ascii;
        m_cursor.charsets[slot] = cs;
        return;
    }
    if (im.count == 1 && im[0] == '#') {
        if (final == '8')
            decaln_screen_alignment();
        return;
    }
    // Sequences with other intermediates end here, so that their final byte is not taken for one
    // of the plain ESC commands below.
    if (!im.empty())
        return;
    switch (final) {
    case 'D': ind_index(); break;
    case 'E': nel_next_line(); break;
    case 'H': hts_set_tab(); break;
    case 'M': ri_reverse_index(); break;
    case 'Z': da_device_attributes(0); break; // DECID
    case 'N': m_single_shift = 2; break;
    case 'O': m_single_shift = 3; break;
    case '7': decsc_save_cursor(); break;
    case '8': decrc_restore_cursor(); break;
    case 'c': ris_reset(); break;
    // The same bit as private mode 66, so either way of setting it can be undone by the other.
    case '=': m_mode |= TermMode::AppKeypad; break;
    case '>': m_mode &= ~TermMode::AppKeypad; break;
    default: break;
    }
}

void Terminal::csi_dispatch(const Params& params, const Intermediates& im, uint8_t pm, uint8_t final)
{
    // Supplies 1 where a count or position is left out. Handlers for which 0 has a meaning of its
    // own, such as the erase modes, get the raw value instead.
    auto arg = [&](size_t i) { return params.get(i, 1); };
    // The sequence is sorted by intermediates first, then by private marker, and each stage
    // returns. This keeps look-alikes apart: CSI > 4 ; 2 m must not reach the SGR handler, where
    // it would turn on underline and dim.
    if (!im.empty()) {
        if (im.count == 1 && im[0] == ' ' && final == 'q' && pm == 0)
            decscusr_cursor_style(params.raw(0));
        else if (im.count == 1 && im[0] == '!' && final == 'p' && pm == 0)
            decstr_soft_reset();
        else if (im.count == 1 && im[0] == '$' && final == 'p' && (pm == 0 || pm == '?'))
            decrqm_request_mode(params.raw(0), pm == '?');
        return;
    }
    if (pm == '?') {
        switch (final) {
        case 'h':
        case 'l':
            // One sequence may list several modes; they are applied from left to right, so for a
            // repeated or conflicting mode the last one counts.
            for (size_t i = 0; i < params.size(); ++i)
                decset_private_mode(params.raw(i), final == 'h');
            return;
        case 'n': decdsr_device_status(params); return;
        case 'u': kitty_keyboard('?', params); return;
        case 'J': ed_erase_display(params.raw(0)); return; // DECSED: no protected cells, so as ED
        case 'K': el_erase_line(params.raw(0)); return;
        default: return;
        }
    }
    if (pm == '>' || pm == '<' || pm == '=') {
        if (final == 'u')
            kitty_keyboard(pm, params);
        else if (final == 'c' && pm == '>')
            da_device_attributes('>');
        return;
    }
    if (pm != 0)
        return;
    switch (final) {
    case '@': ich_insert_blank(arg(0)); break;
    case 'A': move_up(arg(0)); break;
    case 'B':
    case 'e': move_down(arg(0)); break;
    case 'C':
    case 'a': move_forward(arg(0)); break;
    case 'D': move_backward(arg(0)); break;
    case 'E':
        move_down(arg(0));
        carriage_return();
        break;
    case 'F':
        move_up(arg(0));
        carriage_return();
        break;
    case 'G':
    // Positions count from 1 on the wire and from 0 in the engine. The signed conversion comes
    // before the subtraction, so it cannot wrap.
    case '`': goto_column(int64_t(arg(0)) - 1); break;
    case 'H':
    case 'f': goto_point(int64_t(arg(0)) - 1, int64_t(arg(1)) - 1); break;
    case 'I': put_tab(arg(0)); break;
    case 'J': ed_erase_display(params.raw(0)); break;
    case 'K': el_erase_line(params.raw(0)); break;
    case 'L': il_insert_lines(arg(0)); break;
    case 'M': dl_delete_lines(arg(0)); break;
    case 'P': dch_delete_chars(arg(0)); break;
    case 'S': su_scroll_up(arg(0)); break;
    case 'T':
        if (params.size() <= 1) // with more parameters it is xterm's mouse highlight tracking
            sd_scroll_down(arg(0));
        break;
    case 'X': ech_erase_chars(arg(0)); break;
    // Back-tab is the same handler with a negative count.
    case 'Z': put_tab(-int64_t(arg(0))); break;
    case 'b': rep_repeat_char(arg(0)); break;
    case 'c':
        if (params.raw(0) == 0)
            da_device_attributes(0);
        break;
    case 'd': goto_line(int64_t(arg(0)) - 1); break;
    case 'g': tbc_clear_tabs(params.raw(0)); break;
    case 'h':
    case 'l':
        for (size_t i = 0; i < params.size(); ++i)
            sm_set_mode(params.raw(i), final == 'h');
        break;
    case 'm': sgr_set_attributes(params); break;
    case 'n': dsr_device_status(params.raw(0), false); break;
    case 'r': decstbm_set_margins(params.raw(0), params.raw(1)); break;
    case 's':
        // With DECLRMM set, CSI s is DECSLRM even without parameters (xterm).
        if (has_mode(TermMode::LeftRightMargins))
            decslrm_set_left_right_margins(params.raw(0), params.raw(1));
        else
            decsc_save_cursor();
        break;
    case 't': xtwinops_window_ops(params); break;
    case 'u':
        // With parameters this is not the cursor restore, so it is ignored.
        if (params.empty())
            decrc_restore_cursor();
        break;
    default: break;
    }
}

void Terminal::osc_dispatch(std::string_view data, bool bell)
{
    auto params = split(data, ';');
    // Passes commands the engine does not handle to the listener. The fields are copied into the
    // event, because params only views the parser's data.
    auto unhandled = [&] {
        event::UnhandledOsc e;
        e.bell_terminated = bell;
        for (auto p : params)
            e.params.emplace_back(p);
        send(std::move(e));
    };
    auto code = parse_index(params[0]);
    if (!code) {
        unhandled();
        return;
    }
    switch (*code) {
    case 0:
    case 2:
        // Two fields mean that there is a semicolon after the number, so the substr() below starts
        // within the data: "0;a;b" gives "a;b".
        if (params.size() >= 2) {
            // The title may itself contain ';'.
            std::string_view title = data.substr(params[0].size() + 1);
            if (title.size() > max_title_bytes) {
                title = title.substr(0, max_title_bytes);
                // Cut at a character boundary.
                while (!title.empty() && (uint8_t(title.back()) & 0xc0) == 0x80)
                    title.remove_suffix(1);
                // Removes the lead byte whose continuation bytes were just taken off. A cut that
                // ends in e2 82 loses 82 in the loop above and e2 here, so no half character is
                // left to become U+FFFD.
                if (!title.empty() && uint8_t(title.back()) >= 0xc0)
                    title.remove_suffix(1);
            }
            m_title = valid_utf8(title);
            send(event::Title{m_title});
        }
        return;
    case 1:
        return; // icon name: not shown
    case 4:
        // Index and colour come in pairs. An index without a colour at the end is ignored, and a
        // bad index skips only its own pair.
        for (size_t i = 1; i + 1 < params.size(); i += 2) {
            auto idx = parse_index(params[i]);
            if (!idx || *idx > 255)
                continue;
            osc_color(*idx, params[i + 1], fmt::format("4;{}", *idx), bell);
        }
        return;
    // The foreground, background and cursor colours follow the palette in the table, at 256, 257
    // and 258. Each further value moves one command on, and a query is answered under its own
    // number: in 10;a;? the second value asks for 11 at index 257. Values past 12 are ignored.
    case 10:
    case 11:
    case 12:
        // OSC 10;a;b sets 10 and 11 in turn (xterm).
        for (size_t i = 1; i < params.size() && *code + i - 1 <= 12; ++i)
            osc_color(256 + (*code - 10) + (i - 1), params[i], fmt::format("{}", *code + i - 1), bell);
        return;
    case 104:
        // Without an index the whole palette is reset, but not entries 256 and up, which have
        // their own commands (110 to 112).
        if (params.size() == 1 || (params.size() == 2 && params[1].empty())) {
            for (size_t i = 0; i < 256; ++i)
                m_colors[i].reset();
        } else {
            for (size_t i = 1; i < params.size(); ++i)
                if (auto idx = parse_index(params[i]); idx && *idx < 256)
                    m_colors[*idx].reset();
        }
        m_full_damage = true;
        return;
    case 110:
    case 111:
    case 112:
        m_colors[256 + (*code - 110)].reset();
        m_full_damage = true;
        return;
    case 52:
        if (params.size() >= 3)
            osc_52_clipboard(params[1], params[2], bell);
        return;
    case 8:
        return; // hyperlinks: the view finds links itself
    default:
        unhandled();
        return;
    }
}

void Terminal::osc_color(size_t index, std::string_view spec, std::string_view prefix, bool bell)
{
    if (spec == "?") {
        // The reply is built later, after the caller's temporary string behind prefix is gone, so
        // the function keeps its own copy.
        std::string pre(prefix);
        send(event::ColorRequest{index, [pre, bell](Rgb c) {
                                     // Replies carry 16 bits per channel, made by writing the byte
                                     // twice: 1e becomes 1e1e. That maps ff to ffff, and
                                     // parse_hex_channel_color() turns the result back into the
                                     // same byte.
                                     return fmt::format("\x1b]{};rgb:{:02x}{:02x}/{:02x}{:02x}/{:02x}{:02x}{}", pre,
                                                        c.r, c.r, c.g, c.g, c.b, c.b, terminator(bell));
                                 }});
        return;
    }
    // A colour that cannot be read is ignored: the old one stays and nothing is redrawn.
    if (auto rgb = parse_hex_channel_color(spec)) {
        m_colors[index] = *rgb;
        m_full_damage = true;
    }
}

void Terminal::osc_52_clipboard(std::string_view selector, std::string_view data, bool bell)
{
    ClipboardKind kind = ClipboardKind::Clipboard;
    char sel_char = 'c';
    // The first letter known here decides, and others are passed over: "pc" means the selection.
    // An empty or unknown selector means the clipboard. The letter is kept because the reply has
    // to name the same target.
    for (char ch : selector) {
        if (ch == 'c') {
            kind = ClipboardKind::Clipboard;
            sel_char = ch;
            break;
        }
        if (ch == 'p' || ch == 's') {
            kind = ClipboardKind::Selection;
            sel_char = ch;
            break;
        }
    }
    if (data == "?") {
        // Reading and writing are allowed separately. Here the program wants to read the
        // clipboard, which needs one of the paste settings; otherwise the request is dropped
        // without a reply.
        if (m_config.osc52 != Osc52::OnlyPaste && m_config.osc52 != Osc52::CopyPaste)
            return;
        send(event::ClipboardLoad{kind, [sel_char, bell](std::string_view text) {
                                      return fmt::format("\x1b]52;{};{}{}", sel_char, base64_encode(text),
                                                         terminator(bell));
                                  }});
        return;
    }
    if (m_config.osc52 != Osc52::OnlyCopy && m_config.osc52 != Osc52::CopyPaste)
        return;
    // Padded to whole groups, as terminals write it; stray bits in the last character are let pass.
    if (auto bytes = base64_decode(data, { .padding_required = true, .canonical = false }))
        send(event::ClipboardStore{kind, valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))});
}

// Only the requests answered below are kept; their texts are a few bytes.
void Terminal::dcs_hook(const Params& params, const Intermediates& im, uint8_t private_marker, uint8_t final)
{
    // Clears whatever an earlier request left before deciding, so a request that is not accepted
    // cannot collect bytes under the old kind.
    m_dcs_request = DcsRequest::None;
    m_dcs_data.clear();
    m_dcs_overflow = false;
    if (final != 'q' || private_marker != 0 || !params.empty() || im.count != 1)
        return;
    if (im[0] == '$')
        m_dcs_request = DcsRequest::Decrqss;
    else if (im[0] == '+')
        m_dcs_request = DcsRequest::Xtgettcap;
}

void Terminal::dcs_put(uint8_t byte)
{
    if (m_dcs_request == DcsRequest::None)
        return;
    // The first 4096 bytes are kept. One more sets the flag, and dcs_unhook() then refuses the
    // request as a whole instead of answering a shortened one.
    if (m_dcs_data.size() < max_dcs_request_bytes)
        m_dcs_data.push_back(char(byte));
    else
        m_dcs_overflow = true;
}

void Terminal::dcs_unhook()
{
    // Takes the kind and clears it in one step, so bytes that arrive before the next accepted hook
    // are not collected.
    DcsRequest request = std::exchange(m_dcs_request, DcsRequest::None);
    // A request too long to be one is refused, as xterm refuses it.
    if (request == DcsRequest::Decrqss)
        m_dcs_overflow ? send(event::PtyWrite{"\x1bP0$r\x1b\\"}) : decrqss_request_setting(m_dcs_data);
    else if (request == DcsRequest::Xtgettcap)
        m_dcs_overflow ? send(event::PtyWrite{"\x1bP0+r\x1b\\"}) : xtgettcap_request_capabilities(m_dcs_data);
    m_dcs_data.clear();
    // clear() keeps the memory, and a growing string may reserve more than the limit. The excess
    // is given back, while a small buffer stays for the next request.
    if (m_dcs_data.capacity() > max_dcs_request_bytes)
        m_dcs_data.shrink_to_fit();
}

} // namespace vh::term
