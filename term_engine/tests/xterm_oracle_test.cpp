// Differential test against real xterm: every case's bytes go to an xterm under Xvfb and to the engine, and
// the screen text, the cursor (a CPR appended to each case) and the replies must agree byte for byte. Where the
// engine departs from xterm on purpose, the case says what each side answers, and both are checked.
//
// The same executable is the program xterm runs (`--xterm-probe DIR COUNT`): for each case it resets the
// terminal, writes the bytes, prints the screen through xterm's printer (media copy into a file) and reads the
// replies from the tty up to a tertiary device attributes reply it asks for last.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "term_engine/tests/harness.h"

namespace vh::term {
namespace {

namespace fs = std::filesystem;

constexpr size_t cols = 40;
constexpr size_t rows = 10;
// The probe waits this long for xterm's reply to one case before it gives up on it. Every case is answered (the
// sentinel is), so the limit only ends a broken run; a busy machine can take seconds to start xterm and answer.
constexpr auto reply_timeout = std::chrono::seconds(30);

std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// ---- the probe, run by xterm ----

// The sentinel that ends each case's replies: tertiary DA, which no case asks (cases ask secondary DA). An xterm
// started as a VT220 has no tertiary DA; its cases never ask the operating status, which ends them instead.
bool vt220_probe = false;
std::string sentinel_query = "\x1b[=c";

std::string last_read; // what the last wait read, for the report of a run that failed

// Reads from the tty until the tertiary DA reply (DCS ! | id ST) ends the input; returns what came before it.
std::optional<std::string> read_until_sentinel(int fd)
{
    std::string& buf = last_read;
    buf.clear();
    auto deadline = std::chrono::steady_clock::now() + reply_timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char tmp[4096];
            ssize_t n = read(fd, tmp, sizeof tmp);
            if (n > 0)
                buf.append(tmp, size_t(n));
        }
        if (vt220_probe) {
            if (buf.ends_with("\x1b[0n"))
                return buf.substr(0, buf.size() - 4);
            continue;
        }
        size_t at = buf.rfind("\x1bP!|");
        if (at != std::string::npos && buf.size() > at + 4 && buf.ends_with("\x1b\\"))
            return buf.substr(0, at);
    }
    return std::nullopt;
}

void write_all(int fd, std::string_view s)
{
    while (!s.empty()) {
        ssize_t n = write(fd, s.data(), s.size());
        if (n <= 0)
            return;
        s.remove_prefix(size_t(n));
    }
}

size_t count_newlines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

int probe_main(const fs::path& dir, size_t count)
{
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (fd < 0) {
        write_file(dir / "probe-error", "no terminal: " + std::string(std::strerror(errno)));
        return 2;
    }
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    const fs::path screen = dir / "screen";
    size_t dumped = 0; // bytes of the printer file already handed out
    // The printer stays open for the whole run: xterm opens it for a page print and closes it after, unless it was
    // open before, and closing it can leave xterm in a blocking wait for a child it has already reaped (its child
    // handler then waits on this probe, and the terminal stops answering). Printer controller mode sends one line,
    // which opens it for good.
    write_all(fd, "\x1b[5iopen\n\x1b[4i" + sentinel_query);
    if (!read_until_sentinel(fd)) {
        write_file(dir / "probe-error", "no answer after opening the printer: read [" + last_read + "]");
        return 3;
    }
    for (auto deadline = std::chrono::steady_clock::now() + reply_timeout;
         std::chrono::steady_clock::now() < deadline && read_file(screen).find('\n') == std::string::npos;)
        usleep(2000);
    dumped = read_file(screen).size();
    for (size_t i = 0; i < count; ++i) {
        const std::string bytes = read_file(dir / ("case-" + std::to_string(i)));
        write_all(fd, "\x1b" "c" + sentinel_query);
        if (!read_until_sentinel(fd)) {
            write_file(dir / "probe-error",
                       "no answer to the reset before case " + std::to_string(i) + ": read [" + last_read + "]");
            return 3;
        }
        write_all(fd, bytes);
        // Media copy (the whole page, printerExtent), then the sentinel.
        write_all(fd, "\x1b[i" + sentinel_query);
        auto replies = read_until_sentinel(fd);
        write_file(dir / ("reply-" + std::to_string(i)), replies ? *replies : "<no sentinel>");
        // The printer writes the page's lines, each ended by a newline.
        auto deadline = std::chrono::steady_clock::now() + reply_timeout;
        std::string page;
        while (std::chrono::steady_clock::now() < deadline) {
            std::string all = read_file(screen);
            if (all.size() >= dumped && count_newlines(all.substr(dumped)) >= rows) {
                size_t end = dumped;
                for (size_t n = 0; n < rows; ++n)
                    end = all.find('\n', end) + 1;
                page = all.substr(dumped, end - dumped);
                dumped = end;
                break;
            }
            usleep(2000);
        }
        write_file(dir / ("screen-" + std::to_string(i)), page);
    }
    write_file(dir / "done", "");
    return 0;
}

// ---- cases ----

enum class Check : uint8_t {
    Same,        // screen, cursor and replies byte for byte
    Replies,     // replies only (the screen is not what the case is about)
    Departs,     // each side's replies are given: the engine's answer and xterm's differ on purpose
    ModeReports, // DECRQM for every number: known to both or to neither; kept modes report the same state
    LikeDa1,     // the bytes ask DECID then DA1: each side answers both alike
};

struct Case {
    std::string name;
    std::string bytes;
    Check check = Check::Same;
    std::string engine_reply = {}; // Departs
    std::string xterm_reply = {};  // Departs
    // The xterm compared against: its default level (a VT420 here), or one started as the engine's level, for the
    // reports whose form follows the level.
    bool as_vt220 = false;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string cpr = "\x1b[6n";
const std::string st = "\x1b\\";
std::string rqss(std::string_view what) { return "\x1bP$q" + std::string(what) + st; }
std::string hex(std::string_view s)
{
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : s) {
        out += d[ch >> 4];
        out += d[ch & 15];
    }
    return out;
}
std::string tcap(std::initializer_list<std::string_view> names)
{
    std::string s = "\x1bP+q";
    bool first = true;
    for (auto n : names) {
        if (!first)
            s += ';';
        first = false;
        s += hex(n);
    }
    return s + st;
}

// A string of the xterm-256color entry, as programs get it from terminfo.
// A capability tput gives nothing for (no terminfo entry, no tput) is remembered: its cases would compare nothing.
std::vector<std::string> missing_capabilities;
std::string tput(const std::string& args)
{
    std::string out = testing::command_output("TERM=xterm-256color tput " + args);
    if (out.empty())
        missing_capabilities.push_back(args);
    return out;
}

// Ten numbered lines of text filling the screen, so that every move of a column band shows.
std::string filled()
{
    std::string s;
    for (size_t l = 0; l < rows; ++l) {
        if (l > 0)
            s += "\r\n";
        for (size_t c = 0; c < cols; ++c)
            s += char('A' + (l + c) % 26);
    }
    return s;
}

std::string all_modes(bool dec)
{
    std::string s;
    for (int m = 0; m < 10000; ++m)
        s += (dec ? "\x1b[?" : "\x1b[") + std::to_string(m) + "$p";
    return s;
}

const std::string lr = "\x1b[?69h\x1b[10;30s"; // margins at columns 10..30
const std::string tb = "\x1b[3;8r";          // and rows 3..8

std::vector<Case> cases()
{
    const std::string f = filled();
    std::vector<Case> v = {
        // Left and right margins.
        {"slrm_homes", f + "\x1b[5;5H" + lr + "x"},
        {"slrm_without_mode_saves_cursor", f + "\x1b[5;5H\x1b[10;30s\x1b[1;1H\x1b[uX"},
        {"slrm_bare_with_mode", f + lr + "\x1b[5;5H\x1b[s\x1b[1;1H\x1b[uX" + rqss("s")},
        {"slrm_invalid_kept", f + lr + "\x1b[20;10s\x1b[5;5s\x1b[30;99s" + rqss("s")},
        {"slrm_single_column", f + "\x1b[?69h\x1b[12;12s" + rqss("s")},
        {"slrm_right_only", f + "\x1b[?69h\x1b[;20s" + rqss("s")},
        {"mode_69_reset_clears", f + lr + "\x1b[?69l" + rqss("s") + "\x1b[?69h" + rqss("s")},
        {"mode_69_query", "\x1b[?69$p\x1b[?69h\x1b[?69$p\x1b[?69l\x1b[?69$p"},
        {"autowrap_inside", f + lr + "\x1b[4;25H0123456789abcdef"},
        {"autowrap_outside_right", f + lr + "\x1b[4;35H0123456789abcdef"},
        {"autowrap_outside_left", f + lr + "\x1b[4;3H0123456789abcdef"},
        {"autowrap_bottom_scrolls_band", f + lr + tb + "\x1b[8;25H0123456789abcdef"},
        {"autowrap_screen_bottom", f + lr + "\x1b[10;25H0123456789abcdef"},
        {"no_autowrap_inside", f + lr + "\x1b[?7l\x1b[4;25H0123456789abcdef"},
        {"cr_inside", f + lr + "\x1b[4;20H\rx"},
        {"cr_left_of_margin", f + lr + "\x1b[4;5H\rx"},
        {"cr_right_of_margin", f + lr + "\x1b[4;35H\rx"},
        {"cr_origin", f + lr + "\x1b[?6h\x1b[2;5H\rx"},
        {"cuf_cub_inside", f + lr + "\x1b[4;20H\x1b[50Cx\x1b[50Dy"},
        {"cuf_cub_outside", f + lr + "\x1b[4;35H\x1b[50Cx\x1b[4;5H\x1b[50Dy\x1b[4;3H\x1b[3Cz"},
        {"bs_at_left_margin", f + lr + "\x1b[4;10H\bx\x1b[5;11H\b\bq"},
        {"cup_origin", f + lr + tb + "\x1b[?6h\x1b[1;1Ha\x1b[99;99Hb\x1b[3;5Hc"},
        {"cup_no_origin", f + lr + tb + "\x1b[1;1Ha\x1b[99;99Hb"},
        {"hvp_origin", f + lr + tb + "\x1b[?6h\x1b[2;3fz"},
        {"cha_vpa_origin", f + lr + tb + "\x1b[?6h\x1b[2;2H\x1b[5Gq\x1b[99Gr\x1b[4ds\x1b[99dt"},
        {"cha_vpa_no_origin", f + lr + tb + "\x1b[5;15H\x1b[5Gq\x1b[4ds"},
        {"hpa_hpr_vpr", f + lr + tb + "\x1b[?6h\x1b[3`a\x1b[50ab\x1b[50ec"},
        {"cnl_cpl", f + lr + tb + "\x1b[5;20H\x1b[Ex\x1b[2Fy\x1b[5;5H\x1b[Ez"},
        {"ind_bottom_inside", f + lr + tb + "\x1b[8;15H\x1b" "Dx"},
        {"ind_bottom_outside", f + lr + tb + "\x1b[8;5H\x1b" "Dx"},
        {"lf_bottom_inside", f + lr + tb + "\x1b[8;15H\nx"},
        {"lf_bottom_outside_right", f + lr + tb + "\x1b[8;35H\nx"},
        {"ri_top_inside", f + lr + tb + "\x1b[3;15H\x1bMx"},
        {"ri_top_outside", f + lr + tb + "\x1b[3;5H\x1bMx"},
        {"nel_inside", f + lr + tb + "\x1b[8;15H\x1b" "Ex"},
        {"nel_outside", f + lr + tb + "\x1b[6;5H\x1b" "Ex"},
        {"il_inside", f + lr + tb + "\x1b[4;15H\x1b[2Lx"},
        {"il_outside", f + lr + tb + "\x1b[4;5H\x1b[2Lx"},
        {"dl_inside", f + lr + tb + "\x1b[4;15H\x1b[2Mx"},
        {"dl_outside", f + lr + tb + "\x1b[4;35H\x1b[2Mx"},
        {"il_dl_many", f + lr + tb + "\x1b[5;15H\x1b[99L\x1b[4;12H\x1b[99M"},
        {"ich_inside", f + lr + "\x1b[4;15H\x1b[3@x"},
        {"ich_outside", f + lr + "\x1b[4;5H\x1b[3@x\x1b[5;35H\x1b[3@y"},
        {"ich_many", f + lr + "\x1b[4;15H\x1b[99@"},
        {"dch_inside", f + lr + "\x1b[4;15H\x1b[3Px"},
        {"dch_outside", f + lr + "\x1b[4;5H\x1b[3Px\x1b[5;35H\x1b[3Py"},
        {"dch_many", f + lr + "\x1b[4;15H\x1b[99P"},
        {"ech_inside_and_across", f + lr + "\x1b[4;25H\x1b[10X\x1b[5;5H\x1b[3X"},
        {"irm_inside", f + lr + "\x1b[4h\x1b[4;25Hxyz"},
        {"irm_outside", f + lr + "\x1b[4h\x1b[4;5Hxyz\x1b[5;35Hxyz"},
        {"irm_at_margin_wraps", f + lr + "\x1b[4h\x1b[4;29Hxyz"},
        {"su_sd_band", f + lr + tb + "\x1b[2S\x1b[5;5H\x1b[1T"},
        {"su_many", f + lr + tb + "\x1b[99S"},
        {"sd_many_no_tb", f + lr + "\x1b[3T"},
        {"su_full_width_margins", f + "\x1b[?69h\x1b[1;40s" + tb + "\x1b[2S"},
        {"tab_inside", f + lr + "\x1b[4;12H\t\t\t\tx\x1b[5;35H\ty"},
        {"cbt_inside", f + lr + "\x1b[4;28H\x1b[5Zx"},
        {"decstbm_homes_origin", f + lr + "\x1b[?6h" + tb + "x"},
        {"decstbm_homes_no_origin", f + lr + "\x1b[5;5H" + tb + "x"},
        {"origin_set_homes", f + lr + tb + "\x1b[5;20H\x1b[?6hx"},
        {"cpr_origin", f + lr + tb + "\x1b[?6h\x1b[2;4H"},
        {"decxcpr_origin", f + lr + tb + "\x1b[?6h\x1b[2;4H\x1b[?6n", Check::Same, {}, {}, true},
        {"decsc_decrc_margins", f + lr + tb + "\x1b[?6h\x1b[2;4H\x1b" "7\x1b[?6l\x1b[1;1H\x1b" "8x"},
        {"decaln_resets_margins", f + lr + tb + "\x1b[?6h\x1b#8x" + rqss("s") + rqss("r")},
        {"decstr_resets_margins", f + lr + tb + "\x1b[?6h\x1b[!p" + rqss("s") + "\x1b[?69$p"},
        {"ris_resets_margins", f + lr + "\x1b" "c" + rqss("s") + "\x1b[?69$p"},
        {"ed_el_ignore_margins", f + lr + "\x1b[4;15H\x1b[K\x1b[6;20H\x1b[1K\x1b[8;25H\x1b[J"},
        {"rep_wraps_in_band", f + lr + "\x1b[4;28Hq\x1b[6b"},
        {"text_band_scrolls", f + lr + tb + "\x1b[?6h\x1b[6;1H" + "one\r\ntwo\r\nthree\r\nfour\r\nfive"},
        {"alt_screen_keeps_margins", f + lr + "\x1b[?1049h" + rqss("s") + "\x1b[?1049l"},
        {"wide_at_right_margin", f + lr + "\x1b[4;29H\xe4\xb8\xad\xe6\x96\x87"},
        {"wide_cut_by_band_scroll", "\x1b[2;9H\xe4\xb8\xad\x1b[3;29H\xe6\x96\x87" + lr + "\x1b[1S"},
        {"wide_cut_by_right_margin_band_scroll", "\x1b[3;30H\xe6\x96\x87" + lr + "\x1b[1S\x1b[1T\x1b[1T"},
        {"wide_cut_by_right_margin_dch", "\x1b[3;30H\xe6\x96\x87" + lr + "\x1b[3;15H\x1b[2P"},
        {"wide_split_by_dch", "\x1b[3;20H\xe6\x96\x87\x1b[3;25Hx" + lr + "\x1b[3;20H\x1b[1P"},
        {"dch_first_half_of_wide", "a\xe4\xb8\xad\xe6\x96\x87" "b\x1b[1;2H\x1b[1P"},
        {"wide_split_by_ich", "\x1b[3;15H\xe6\x96\x87\x1b[3;18Hx" + lr + "\x1b[3;16H\x1b[2@"},
        {"slrm_homes_origin", f + "\x1b[?6h" + tb + lr + "x"},
        {"mode_69_set_keeps_cursor", f + "\x1b[5;25H\x1b[?69hx"},
        {"pending_wrap_at_margin", f + lr + "\x1b[4;25H012345\rA\x1b[5;25H012345\bB\x1b[6;25H012345\x1b[CC"},
        {"lnm_with_margins", f + lr + "\x1b[20h\x1b[4;15Hab\ncd\x1b[20l"},
        {"origin_band_ops", f + lr + tb + "\x1b[?6h\x1b[6;1H\x1b" "D\x1b" "Dx\x1b[1;1H\x1bMy\x1b[3;3H\x1b[L\x1b[2M\x1b[2@\x1b[P"},
        {"origin_cuu_cud_stop", f + lr + tb + "\x1b[?6h\x1b[3;3H\x1b[9Aa\x1b[9Bb\x1b[9Cc\x1b[9Dd"},
        {"ind_below_region", f + lr + tb + "\x1b[10;15H\x1b" "Dx\x1b[1;15H\x1bMy"},
        {"su_sd_with_cursor_outside", f + lr + tb + "\x1b[1;1H\x1b[2S\x1b[10;40H\x1b[T"},
        {"ech_beyond_margin", f + lr + "\x1b[4;28H\x1b[9X"},
        {"irm_wide_in_band", f + lr + "\x1b[4h\x1b[4;20H\xe4\xb8\xad"},
        {"decslrm_ignored_without_mode", f + "\x1b[10;30s\x1b[4;35Hxyzxyzxyz" + rqss("s")},
        {"tput_band_drawing", f + tput("smglr 9 29") + tput("csr 2 7") + tput("cup 2 9") + "in the band" +
                                  tput("indn 2") + tput("cup 4 12") + tput("ich 3") + "ins" + tput("il 1") +
                                  tput("dch 2") + tput("rin 1") + tput("cup 7 20") + "wraps inside the band" +
                                  tput("mgc") + tput("csr 0 9") + tput("cup 9 0") + "after"},
        {"tput_one_sided_margins", f + tput("smglp 4") + tput("cup 3 0") + "\r>" + tput("smgrp 35") + "\x1b[1S" +
                                       rqss("s")},

        // Mode reports.
        {"decrqm_ansi", all_modes(false), Check::ModeReports},
        {"decrqm_dec", all_modes(true), Check::ModeReports},
        {"decrqm_states", "\x1b[4h\x1b[20h\x1b[?1h\x1b[?5h\x1b[?6h\x1b[?7l\x1b[?25l\x1b[?1000h\x1b[?1006h\x1b[?2004h"
                          "\x1b[4$p\x1b[20$p\x1b[?1$p\x1b[?5$p\x1b[?6$p\x1b[?7$p\x1b[?25$p\x1b[?1000$p\x1b[?1006$p"
                          "\x1b[?2004$p\x1b[?1048l\x1b[?1048$p\x1b[?1049h\x1b[?1049$p\x1b[?47$p\x1b[?1049l",
         Check::Replies},
        {"decrqm_2026", "\x1b[?2026$p", Check::Departs, "\x1b[?2026;2$y", "\x1b[?2026;0$y"},

        // DECRQSS.
        {"rqss_sgr_default", rqss("m"), Check::Replies},
        {"rqss_sgr_flags", "\x1b[1;2;3;4;7;8;9m" + rqss("m"), Check::Replies},
        {"rqss_sgr_each", "\x1b[2m" + rqss("m") + "\x1b[0;21m" + rqss("m") + "\x1b[0;9;21;2;1m" + rqss("m") + "\x1b[0;3;9m" + rqss("m") + "\x1b[0;7;8m" +
                              rqss("m"),
         Check::Replies},
        {"rqss_sgr_colors", "\x1b[31;42m" + rqss("m") + "\x1b[0;95;106m" + rqss("m") + "\x1b[0;38;5;200;48;5;17m" +
                                rqss("m") + "\x1b[0;38;2;1;2;3;48:2::250:251:252m" + rqss("m"),
         Check::Replies},
        {"rqss_sgr_low_indexed", "\x1b[38;5;3;48;5;12m" + rqss("m"), Check::Replies},
        {"rqss_stbm", rqss("r") + "\x1b[3;7r" + rqss("r") + "\x1b[r" + rqss("r"), Check::Replies},
        {"rqss_slrm", rqss("s") + lr + rqss("s"), Check::Replies},
        {"rqss_scusr", rqss(" q") + "\x1b[3 q" + rqss(" q") + "\x1b[6 q" + rqss(" q") + "\x1b[1 q" + rqss(" q"),
         Check::Replies},
        {"rqss_scusr_0", "\x1b[0 q" + rqss(" q"), Check::Departs, "\x1bP1$r2 q" + st, "\x1bP1$r1 q" + st},
        {"rqss_sca", rqss("\"q"), Check::Replies},
        {"rqss_scl", "\x1b[c" + rqss("\"p"), Check::Departs, "\x1b[?62;22c\x1bP1$r62;1\"p" + st,
         "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c\x1bP1$r64;1\"p" + st},
        {"rqss_slpp", rqss("t"), Check::Replies},
        // The engine keeps no blinking text, nor a page width of its own.
        {"rqss_sgr_blink", "\x1b[1;5m" + rqss("m"), Check::Departs, "\x1bP1$r0;1m" + st, "\x1bP1$r0;1;5m" + st},
        {"rqss_scpp", rqss("$|"), Check::Departs, "\x1bP0$r" + st, "\x1bP1$r80$|" + st},
        {"rqss_unknown", rqss("x") + rqss("") + rqss("mm") + rqss("$}"), Check::Replies},
        {"rqss_8bit_st", "\x1bP$qm\x9c", Check::Replies},
        {"rqss_long", "\x1bP$q" + std::string(100000, 'm') + st + rqss("m"), Check::Replies},

        // XTGETTCAP.
        {"tcap_names", tcap({"TN"}) + tcap({"name"}) + tcap({"Co"}) + tcap({"colors"}) + tcap({"RGB"}), Check::Replies},
        {"tcap_keys", tcap({"kcuu1"}) + tcap({"kf1"}) + tcap({"kf12"}) + tcap({"kbs"}) + tcap({"khome"}) +
                          tcap({"kend"}) + tcap({"kdch1"}) + tcap({"knp"}) + tcap({"kpp"}) + tcap({"kich1"}) +
                          tcap({"kDC"}) + tcap({"ku"}) + tcap({"k1"}),
         Check::Replies},
        {"tcap_app_cursor", "\x1b[?1h" + tcap({"kcuu1"}) + tcap({"kcub1"}) + tcap({"khome"}) + "\x1b[?1l" +
                                tcap({"kcuf1"}) + tcap({"kend"}),
         Check::Replies},
        {"tcap_more_keys", tcap({"kLFT"}) + tcap({"kUP5"}) + tcap({"kcbt"}) + tcap({"kf10"}) + tcap({"F1"}),
         Check::Replies},
        // Shifted function keys: the entry's strings (what the view sends), not xterm's VT220 numbers.
        {"tcap_kf13", tcap({"kf13"}), Check::Departs, "\x1bP1+r" + hex("kf13") + "=" + hex("\x1b[1;2P") + st,
         "\x1bP1+r" + hex("kf13") + "=" + hex("\x1b[25~") + st},
        // What vim asks (termcap names), one request each, once the version says xterm.
        {"tcap_vim_asks", tcap({"Co"}) + tcap({"ku"}) + tcap({"kd"}) + tcap({"kr"}) + tcap({"kl"}) + tcap({"#2"}) +
                              tcap({"#4"}) + tcap({"%i"}) + tcap({"*7"}) + tcap({"k1"}) + tcap({"k;"}) + tcap({"F2"}) +
                              tcap({"kb"}) + tcap({"kI"}) + tcap({"kD"}) + tcap({"kh"}) + tcap({"@7"}) + tcap({"kP"}) +
                              tcap({"kN"}) + tcap({"kB"}),
         Check::Replies},
        // Help, undo and the keypad's keys, which the entry has not (or only in their application form): the
        // engine leaves them to the program's terminfo; xterm answers what its keys send now.
        {"tcap_vim_asks_unanswered", tcap({"%1"}) + tcap({"&8"}) + tcap({"K1"}) + tcap({"K3"}) + tcap({"K4"}) +
                                         tcap({"K5"}),
         Check::Departs, "\x1bP0+r" + st + "\x1bP0+r" + st + "\x1bP0+r" + st + "\x1bP0+r" + st + "\x1bP0+r" + st +
                             "\x1bP0+r" + st,
         "\x1bP1+r" + hex("%1") + "=" + hex("\x1b[28~") + st + "\x1bP1+r" + hex("&8") + "=" + st + "\x1bP1+r" +
             hex("K1") + "=" + hex("\x1b[H") + st + "\x1bP1+r" + hex("K3") + "=" + hex("\x1b[5~") + st + "\x1bP1+r" +
             hex("K4") + "=" + hex("\x1b[F") + st + "\x1bP1+r" + hex("K5") + "=" + hex("\x1b[6~") + st},
        {"tcap_lists", tcap({"kf1", "kf2"}) + tcap({"kf1", "nope", "kf2"}) + tcap({"nope", "kf1"}), Check::Replies},
        {"tcap_unknown", tcap({"nope"}) + tcap({""}) + "\x1bP+qZZ" + st + "\x1bP+q123" + st, Check::Replies},
        {"tcap_lowercase_hex", "\x1bP+q544e" + st, Check::Replies},
        {"tcap_string_cap", tcap({"smcup"}) + tcap({"bel"}), Check::Departs,
         "\x1bP1+r" + hex("smcup") + "=" + hex("\x1b[?1049h\x1b[22;0;0t") + st + "\x1bP1+r" + hex("bel") + "=07" + st,
         "\x1bP0+r" + st + "\x1bP0+r" + st},

        // DECDSR and DECID.
        {"dsr_dec", "\x1b[?15n\x1b[?25n\x1b[?56n\x1b[?62n\x1b[?63n\x1b[?63;7n\x1b[?75n\x1b[?85n\x1b[?5n"
                    "\x1b[?99n\x1b[5n\x1b[1c",
         Check::Replies},
        {"dsr_locator", "\x1b[?53n\x1b[?55n", Check::Departs, "\x1b[?50n\x1b[?50n", "\x1b[?53n\x1b[?53n"},
        {"decid", "\x1bZ\x1b[c", Check::LikeDa1},
        // The engine is a VT220 (as its DA1 says) with this xterm's patch level, which programs read to learn what
        // the terminal offers; xterm here is a VT420.
        {"da2", "\x1b[>c\x1b[>0c", Check::Departs, "\x1b[>1;379;0c\x1b[>1;379;0c", "\x1b[>41;379;0c\x1b[>41;379;0c"},
        // The reports whose form follows the level answer as an xterm started as a VT220 does: the level it
        // reports (secondary DA), the cursor position report without a page and the keyboard status without the
        // later levels' fields, so that a program that reads the one finds the other as it expects.
        {"level_reports_vt220", "\x1b[>c\x1b[?6n\x1b[?26n\x1b[6n\x1b[2;5H\x1b[?6n", Check::Replies, {}, {}, true},
        // U+009A is not DECID in UTF-8 (only DA1 answers); the two sides' DA1 differ (rqss_scl).
        {"decid_c1_ignored", "\xc2\x9a\x1b[c", Check::Departs, "\x1b[?62;22c", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"},

        // Title reports stay refused.
        {"title_reports", "\x1b]2;secret\x07\x1b[20t\x1b[21t", Check::Replies},
    };
    for (auto& c : v)
        if (c.check == Check::Same)
            c.bytes += cpr;
    return v;
}

// ---- running xterm once for all cases ----

struct XtermResult {
    std::string replies;
    std::vector<std::string> lines;
};

std::string self_path()
{
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).string();
}

class XtermRun {
public:
    static XtermRun& get(bool as_vt220)
    {
        static XtermRun vt420(false);
        static XtermRun vt220(true);
        return as_vt220 ? vt220 : vt420;
    }
    std::string skip_reason;
    std::string error;
    std::map<std::string, XtermResult> results;

private:
    explicit XtermRun(bool as_vt220)
    {
        if (std::system("command -v xterm >/dev/null 2>&1 && command -v Xvfb >/dev/null 2>&1") != 0) {
            skip_reason = "xterm or Xvfb is not installed";
            return;
        }
        char tmpl[] = "/tmp/vh-term-xterm-XXXXXX";
        if (!mkdtemp(tmpl)) {
            error = "mkdtemp failed";
            return;
        }
        fs::path dir = tmpl;
        auto list = cases();
        std::erase_if(list, [&](const Case& c) { return c.as_vt220 != as_vt220; });
        for (size_t i = 0; i < list.size(); ++i)
            write_file(dir / ("case-" + std::to_string(i)), list[i].bytes);
        std::string q = "'" + dir.string();
        std::string cmd =
            "LC_ALL=C.UTF-8 timeout 120 bash '" VH_SOURCE_DIR "/ui/tests/xvfb_server.sh' '-screen 0 1280x1024x24' xterm -tn xterm-256color -geometry " + std::to_string(cols) + "x" +
            std::to_string(rows) +
            " -xrm 'XTerm*printerCommand: cat >> " + (dir / "screen").string() +
            "' -xrm 'XTerm*printAttributes: 0' -xrm 'XTerm*printerExtent: true'"
            // Bold is not turned into bright colours in xterm's state, as the engine keeps them apart; key strings
            // are answered (this xterm's build refuses XTGETTCAP by default).
            " -xrm 'XTerm*boldColors: false' -xrm 'XTerm*allowTcapOps: true'" +
            std::string(as_vt220 ? " -ti vt220" : "") +
            " -e '" + self_path() + "' --xterm-probe " + q + "' " + std::to_string(list.size()) +
            (as_vt220 ? " vt220" : "") + " >" +
            (dir / "xterm.log").string() + " 2>&1";
        int rc = std::system(cmd.c_str());
        if (!fs::exists(dir / "done")) {
            error = "xterm run failed (" + std::to_string(rc) + "): " + read_file(dir / "xterm.log") +
                    (fs::exists(dir / "probe-error") ? read_file(dir / "probe-error") : "the probe never finished");
            fs::remove_all(dir);
            return;
        }
        for (size_t i = 0; i < list.size(); ++i) {
            XtermResult r;
            r.replies = read_file(dir / ("reply-" + std::to_string(i)));
            std::string page = read_file(dir / ("screen-" + std::to_string(i)));
            size_t start = 0;
            while (r.lines.size() < rows && start < page.size()) {
                size_t nl = page.find('\n', start);
                if (nl == std::string::npos)
                    nl = page.size();
                std::string line = page.substr(start, nl - start);
                // The printer writes U+FFFF for the right half of a double-width character.
                for (size_t at; (at = line.find("\xef\xbf\xbf")) != std::string::npos;)
                    line.erase(at, 3);
                // Cells a program wrote spaces into print as spaces; the engine's lines drop trailing blanks.
                while (!line.empty() && line.back() == ' ')
                    line.pop_back();
                r.lines.push_back(line);
                start = nl + 1;
            }
            r.lines.resize(rows);
            results[list[i].name] = std::move(r);
        }
        fs::remove_all(dir);
    }
};

std::string visible(const std::string& s)
{
    std::string out;
    for (unsigned char ch : s) {
        if (ch == 0x1b)
            out += "\\e";
        else if (ch < 0x20 || ch >= 0x7f) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", ch);
            out += b;
        } else
            out += char(ch);
    }
    return out;
}

// DECRPM replies of one stream, by mode number.
std::map<int, int> mode_reports(const std::string& replies)
{
    std::map<int, int> out;
    size_t p = 0;
    while ((p = replies.find("\x1b[", p)) != std::string::npos) {
        p += 2;
        if (p < replies.size() && replies[p] == '?')
            ++p;
        int mode = 0, value = 0;
        if (std::sscanf(replies.c_str() + p, "%d;%d$y", &mode, &value) == 2)
            out[mode] = value;
    }
    return out;
}

class XtermOracle : public ::testing::TestWithParam<Case> {};

TEST_P(XtermOracle, EngineAnswersAsXterm)
{
    const Case& c = GetParam();
    auto& run = XtermRun::get(c.as_vt220);
    if (!run.skip_reason.empty())
        GTEST_SKIP() << run.skip_reason;
    ASSERT_TRUE(run.error.empty()) << run.error;
    const XtermResult& x = run.results.at(c.name);

    testing::Harness h(cols, rows);
    h.feed(c.bytes);
    const std::string mine = h.replies();

    switch (c.check) {
    case Check::Same:
        for (size_t l = 0; l < rows; ++l) {
            SCOPED_TRACE("line " + std::to_string(l + 1));
            EXPECT_EQ(h.line(int32_t(l)), x.lines[l]);
        }
        [[fallthrough]];
    case Check::Replies:
        EXPECT_EQ(visible(mine), visible(x.replies));
        break;
    case Check::Departs:
        EXPECT_EQ(visible(mine), visible(c.engine_reply));
        EXPECT_EQ(visible(x.replies), visible(c.xterm_reply)) << "xterm no longer answers as this case says";
        break;
    case Check::ModeReports: {
        auto engine = mode_reports(mine), xterm = mode_reports(x.replies);
        ASSERT_EQ(engine.size(), 10000u);
        ASSERT_EQ(xterm.size(), 10000u);
        for (auto [mode, e] : engine) {
            const int xv = xterm[mode];
            SCOPED_TRACE("mode " + std::to_string(mode) + ": engine " + std::to_string(e) + ", xterm " +
                         std::to_string(xv));
            if (mode == 2026 && c.name == "decrqm_dec")
                continue; // synchronized updates: kept by the engine, unknown to this xterm (decrqm_2026)
            EXPECT_EQ(e == 0, xv == 0);
            if (e == 1 || e == 2) {
                EXPECT_EQ(e, xv) << "a mode the engine keeps starts as xterm's does";
            }
        }
        break;
    }
    case Check::LikeDa1: {
        auto halves_match = [](const std::string& r) {
            return r.size() % 2 == 0 && !r.empty() && r.substr(0, r.size() / 2) == r.substr(r.size() / 2);
        };
        EXPECT_TRUE(halves_match(mine)) << visible(mine);
        EXPECT_TRUE(halves_match(x.replies)) << visible(x.replies);
        break;
    }
    }
}

TEST(XtermOracleCases, TerminfoGivesEveryCapabilityTheCasesUse)
{
    missing_capabilities.clear();
    (void)cases();
    std::string missing;
    for (const auto& args : missing_capabilities)
        missing += " '" + args + "'";
    EXPECT_TRUE(missing.empty()) << "tput gave nothing for:" << missing;
}

INSTANTIATE_TEST_SUITE_P(Cases, XtermOracle, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

} // namespace
} // namespace vh::term

int main(int argc, char** argv)
{
    if ((argc == 4 || argc == 5) && std::string_view(argv[1]) == "--xterm-probe") {
        if (argc == 5 && std::string_view(argv[4]) == "vt220") {
            vh::term::vt220_probe = true;
            vh::term::sentinel_query = "\x1b[5n";
        }
        return vh::term::probe_main(argv[2], std::stoul(argv[3]));
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
