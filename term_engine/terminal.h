// The terminal state: screens (main and alternate), history, cursor, modes, colours, selection and damage.
// The terminal runtime owns one Terminal and one Processor, each behind its own lock (parser lock first).
//
// Use:
//   vh::term::Terminal term(vh::term::Config{.history_lines = 2000}, {.columns = 80, .screen_lines = 24},
//                           [&](vh::term::Event e) { /* called on the feeding thread, under your locks */ });
//   vh::term::Processor proc;
//   proc.advance(term, bytes);                 // parse and apply output of the child
//   if (auto t = proc.sync_timeout()) ...;     // mode 2026: call proc.stop_sync(term) once *t has passed
//   term.grid()[line][column]                  // lines -history_size()..screen_lines()-1 of the active screen
//   term.renderable_content()                  // copy of the viewport for drawing
//   term.renderable_content(damage)            // ...of its damaged rows only
//   term.take_damage()                         // what changed since the last call
//   term.resize({.columns = 100, .screen_lines = 30}); term.scroll_display(+3);  // into the history
//   term.set_selection(Selection(SelectionType::Semantic, point, Side::Left)); term.selection_to_string();
// Replies the engine owes the child (DA, DSR, CPR...) come out as event::PtyWrite; the runtime writes them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "term_engine/cell.h"
#include "term_engine/config.h"
#include "term_engine/event.h"
#include "term_engine/grid.h"
#include "term_engine/parser.h"
#include "term_engine/selection.h"

namespace vh::term {

class Processor;

enum class TermMode : uint32_t {
    None = 0,
    ShowCursor = 1 << 0,        // DECTCEM (25)
    AppCursor = 1 << 1,         // DECCKM (1)
    AppKeypad = 1 << 2,         // DECKPAM / DECNKM (66)
    MouseReportClick = 1 << 3,  // 1000
    MouseDrag = 1 << 4,         // 1002
    MouseMotion = 1 << 5,       // 1003
    FocusInOut = 1 << 6,        // 1004
    Utf8Mouse = 1 << 7,         // 1005
    SgrMouse = 1 << 8,          // 1006
    AlternateScroll = 1 << 9,   // 1007
    LineWrap = 1 << 10,         // DECAWM (7)
    Origin = 1 << 11,           // DECOM (6)
    Insert = 1 << 12,           // IRM (4)
    LineFeedNewLine = 1 << 13,  // LNM (20)
    BracketedPaste = 1 << 14,   // 2004
    AltScreen = 1 << 15,        // 47 / 1047 / 1049
    UrgencyHints = 1 << 16,     // 1042
    ReverseVideo = 1 << 17,     // DECSCNM (5)
    SyncUpdate = 1 << 18,       // 2026 (the held-back bytes live in the Processor)
    LeftRightMargins = 1 << 19, // DECLRMM (69): CSI Pl;Pr s sets the left and right margins

    MouseMode = MouseReportClick | MouseDrag | MouseMotion,
};

// Kitty keyboard protocol progressive-enhancement flags.
enum class KeyboardFlags : uint8_t {
    None = 0,
    DisambiguateEscapeCodes = 1,
    ReportEventTypes = 2,
    ReportAlternateKeys = 4,
    ReportAllKeysAsEscapeCodes = 8,
    ReportAssociatedText = 16,
    All = 31,
};

struct LineDamage {
    size_t line = 0; // screen line
    size_t left = 0;
    size_t right = 0; // inclusive
    friend bool operator==(const LineDamage&, const LineDamage&) = default;
};

struct Damage {
    bool full = false;
    std::vector<LineDamage> lines; // per damaged screen line, top to bottom; empty when full
};

struct RenderableCursor {
    Point point;                 // engine line; on a wide character's spacer, the column to its left
    CursorShape shape = CursorShape::Block; // Hidden when DECTCEM is off
};

struct RenderableCell {
    size_t column = 0;
    size_t line = 0;                 // screen row (engine line plus display offset)
    Cell cell;
    uint32_t zero_width = no_zero_width; // index into RenderableContent::zero_width
    static constexpr uint32_t no_zero_width = UINT32_MAX;
};

struct RenderableContent {
    std::vector<RenderableCell> cells; // row by row, every column of every visible row (or of the damaged ones)
    std::vector<std::u32string> zero_width;
    RenderableCursor cursor;
    size_t display_offset = 0;
    size_t columns = 0;
    size_t screen_lines = 0;
    TermMode mode = TermMode::None;
    bool alt_screen = false;
    std::optional<SelectionRange> selection;
    bool partial = false; // cells hold only the damaged rows
};

enum class Charset : uint8_t { Ascii, DecSpecialGraphics, Uk };

class Terminal final : private Dispatch {
public:
    Terminal(Config config, Size size, EventListener listener);
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    const Config& config() const { return m_config; }
    size_t columns() const { return m_grid->columns(); }
    size_t screen_lines() const { return m_grid->screen_lines(); }
    size_t history_size() const { return m_grid->history_size(); }
    // Lines of the active screen including its history.
    size_t total_lines() const { return m_grid->total_lines(); }

    // The active screen (main or alternate) and its history; lines -history_size() .. screen_lines()-1.
    const Grid& grid() const { return *m_grid; }
    Grid& grid() { return *m_grid; }
    bool is_alt_screen() const { return any(m_mode & TermMode::AltScreen); }

    TermMode mode() const { return m_mode; }
    bool has_mode(TermMode m) const { return any(m_mode & m); }
    KeyboardFlags keyboard_flags() const;

    Point cursor_point() const { return m_cursor.point; }
    CursorStyle cursor_style() const { return m_cursor_style.value_or(m_config.default_cursor_style); }
    bool cursor_visible() const { return has_mode(TermMode::ShowCursor); }
    // Moves the cursor to a line of the screen (column kept); used by the runtime's clear.
    void set_cursor_line(int32_t line);

    const std::string& title() const { return m_title; }

    // Display offset: how many lines the view is scrolled back into the history.
    size_t display_offset() const { return m_display_offset; }
    // Positive delta scrolls towards the history. Returns whether the display moved.
    bool scroll_display(int64_t delta);
    void scroll_to_bottom() { scroll_display(-int64_t(m_display_offset)); }
    void scroll_to_top() { scroll_display(int64_t(history_size())); }

    // Resizes both screens; the main screen's lines are rewrapped to the new width.
    void resize(Size size);
    const Size& size() const { return m_size; }

    // Drops the history (display offset back to 0) and a selection that reached into it.
    void clear_history();
    // Blanks a screen line with the default cell.
    void clear_line(int32_t line);
    // Copies one line's cells over another (both on the active screen or its history).
    void copy_line(int32_t from, int32_t to);

    // Colour table: an entry is set when a program (or the view's theme) changed that colour.
    const std::array<std::optional<Rgb>, color_table_size>& colors() const { return m_colors; }
    void set_color(size_t index, std::optional<Rgb> value);

    // Selection. Lines in points are engine lines.
    const std::optional<Selection>& selection() const { return m_selection; }
    void set_selection(std::optional<Selection> selection);
    void clear_selection() { set_selection(std::nullopt); }
    // Extends the current selection (no-op without one).
    void update_selection(Point point, Side side);
    // Selects all lines of history and screen.
    void select_all();
    std::optional<SelectionRange> selection_range() const;
    std::optional<std::string> selection_to_string() const;
    // Text between two points (inclusive); block selects the same columns on every line.
    std::string bounds_to_string(Point start, Point end, bool block = false) const;
    // Word bounds around a point, as semantic selection uses them.
    Point semantic_search_left(Point p) const;
    Point semantic_search_right(Point p) const;

    // Damage since the last call; resets it.
    Damage take_damage();
    void mark_fully_damaged() { m_full_damage = true; }

    // Copy of the viewport for drawing.
    RenderableContent renderable_content() const;
    // The same with only the rows `damage` (as take_damage() gave it) says changed, for a reader that keeps
    // the other rows from its last copy; every row when the damage is full.
    RenderableContent renderable_content(const Damage& damage) const;

    // The child has ended: posts event::Exit.
    void exit();

    // For tests: off sends every printable ASCII character through the per-character path, so that
    // the run-at-a-time path can be compared with it.
    void set_ascii_fast_path(bool on) { m_ascii_fast_path = on; }

private:
    friend class Processor;

    // Dispatch.
    void print_ascii(const uint8_t* bytes, size_t n) override;
    void print(char32_t c) override;
    void execute(uint32_t control) override;
    void csi_dispatch(const Params& params, const Intermediates& im, uint8_t private_marker, uint8_t final) override;
    void esc_dispatch(const Intermediates& im, uint8_t final) override;
    void osc_dispatch(std::string_view data, bool bell_terminated) override;
    void dcs_hook(const Params& params, const Intermediates& im, uint8_t private_marker, uint8_t final) override;
    void dcs_put(uint8_t byte) override;
    void dcs_unhook() override;
    bool wants_pause() const override { return m_sync_requested; }
    bool take_sync_request() { bool r = m_sync_requested; m_sync_requested = false; return r; }

    // Handlers, named after their mnemonics.
    void write_char(char32_t c, int width);
    void rep_repeat_char(size_t n);
    void wrapline();
    void linefeed();
    void carriage_return();
    void backspace();
    void put_tab(int64_t count);
    void ind_index();
    void ri_reverse_index();
    void nel_next_line();
    void hts_set_tab();
    void goto_point(int64_t line, int64_t column);
    void goto_line(int64_t line);
    void goto_column(int64_t column);
    void move_up(size_t n);
    void move_down(size_t n);
    void move_forward(size_t n);
    void move_backward(size_t n);
    void ich_insert_blank(size_t n);
    void dch_delete_chars(size_t n);
    void ech_erase_chars(size_t n);
    void il_insert_lines(size_t n);
    void dl_delete_lines(size_t n);
    void su_scroll_up(size_t n);
    void sd_scroll_down(size_t n);
    void ed_erase_display(uint16_t mode);
    void el_erase_line(uint16_t mode);
    void tbc_clear_tabs(uint16_t mode);
    void sgr_set_attributes(const Params& params);
    void sm_set_mode(uint16_t mode, bool on);
    void decset_private_mode(uint16_t mode, bool on);
    void decstbm_set_margins(size_t top, size_t bottom);
    void decslrm_set_left_right_margins(size_t left, size_t right);
    void reset_left_right_margins();
    void decsc_save_cursor();
    void decrc_restore_cursor();
    void decaln_screen_alignment();
    void dsr_device_status(uint16_t kind, bool private_marker);
    void da_device_attributes(uint8_t private_marker);
    void decdsr_device_status(const Params& params);
    void decrqm_request_mode(uint16_t mode, bool private_marker);
    int decrqm_private_mode_state(uint16_t mode) const;
    void decrqss_request_setting(std::string_view request);
    std::string decrqss_sgr() const;
    void xtgettcap_request_capabilities(std::string_view request);
    void decscusr_cursor_style(uint16_t style);
    void decstr_soft_reset();
    void ris_reset();
    void xtwinops_window_ops(const Params& params);
    void kitty_keyboard(uint8_t private_marker, const Params& params);
    void swap_alt_screen(bool enter, bool save_restore_cursor, bool clear);
    void osc_color(size_t index, std::string_view spec, std::string_view prefix, bool bell);
    void osc_52_clipboard(std::string_view selector, std::string_view data, bool bell);

    // Scrolling helpers. With left and right margins the region is the band between them.
    void scroll_region_up(size_t n);
    void scroll_region_down(size_t n);
    void scroll_band(size_t top, size_t n, bool up);
    bool has_side_margins() const { return m_scroll_left != 0 || m_scroll_right != columns(); }
    bool in_side_margins() const
    {
        return m_cursor.point.column >= m_scroll_left && m_cursor.point.column < m_scroll_right;
    }
    bool in_margins() const
    {
        return in_side_margins() && size_t(m_cursor.point.line) >= m_scroll_top &&
               size_t(m_cursor.point.line) < m_scroll_bottom;
    }
    // The column after the last one that text written at the cursor may reach before it wraps.
    size_t right_edge() const { return m_cursor.point.column < m_scroll_right ? m_scroll_right : columns(); }
    void damage_line(size_t line, size_t left, size_t right);
    void damage_cursor();
    void clear_cells(Row& row, size_t from, size_t to);
    void fix_wide_at(Row& row, size_t column);
    Cell blank_cell() const;
    void send(Event e) const;
    void reset_tabs();
    void rotate_selection(int32_t top, int32_t bottom, int32_t delta);
    RenderableContent render_header() const;
    void render_row(RenderableContent& out, size_t row) const;
    std::string line_to_string(int32_t line, size_t from, size_t to, bool include_wrap_newline) const;
    bool is_word_separator(char32_t c) const;

    struct CursorState {
        Point point;                  // line 0..screen_lines-1
        Cell templ;                   // colours and SGR flags for new characters
        bool input_needs_wrap = false;
        std::array<Charset, 4> charsets{Charset::Ascii, Charset::Ascii, Charset::Ascii, Charset::Ascii};
        uint8_t active_charset = 0;   // index of GL
        bool origin = false;
    };

    Config m_config;
    Size m_size;
    EventListener m_listener;
    Grid m_main;
    Grid m_alt;
    Grid* m_grid;
    TermMode m_mode;
    CursorState m_cursor;
    std::optional<CursorState> m_saved_main;
    std::optional<CursorState> m_saved_alt;
    std::optional<CursorStyle> m_cursor_style;
    int8_t m_single_shift = -1;       // SS2/SS3: charset index for the next character
    size_t m_scroll_top = 0;
    size_t m_scroll_bottom = 0;       // exclusive
    size_t m_scroll_left = 0;
    size_t m_scroll_right = 0;        // exclusive
    // DCS request being received (DECRQSS, XTGETTCAP); others are dropped.
    enum class DcsRequest : uint8_t { None, Decrqss, Xtgettcap };
    DcsRequest m_dcs_request = DcsRequest::None;
    std::string m_dcs_data;
    bool m_dcs_overflow = false;
    std::vector<bool> m_tabs;
    std::string m_title;
    std::vector<std::string> m_title_stack;
    std::array<std::optional<Rgb>, color_table_size> m_colors{};
    std::optional<Selection> m_selection;
    size_t m_display_offset = 0;
    std::vector<uint8_t> m_keyboard_main; // kitty keyboard flag stacks, one per screen
    std::vector<uint8_t> m_keyboard_alt;
    char32_t m_last_char = 0;         // for REP
    bool m_sync_requested = false;
    bool m_ascii_fast_path = true;
    // Damage: per screen line [left, right]; left > right means undamaged.
    std::vector<std::pair<uint32_t, uint32_t>> m_damage;
    bool m_full_damage = true;
    Point m_last_cursor;              // cursor as of the previous take_damage
};

} // namespace vh::term
