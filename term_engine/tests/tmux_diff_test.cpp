// Differential test: the same byte streams through tmux (a real terminal) and through the engine;
// the visible screen text and the cursor must match. Left out on purpose, because tmux departs from
// xterm there: CHT, HPR and VPR (tmux lacks them), IL/DL with the cursor outside the scroll region
// (xterm ignores them, tmux does not), BS with a wrap pending (tmux moves from the column past the
// edge), writing or erasing from the right half of a wide character, deleting half of one (tmux
// deletes the whole character, xterm one cell and blanks the other half), and DEC graphics
// (capture-pane prints the raw letters).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "term_engine/tests/harness.h"

namespace vh::term {
namespace {

namespace fs = std::filesystem;

// Used for both the tmux session and the engine; different sizes would wrap differently and make
// each comparison meaningless. Several streams also count on a width of 40.
constexpr size_t cols = 40;
constexpr size_t rows = 10;

std::string quote(const std::string& s) { return "'" + s + "'"; }

struct Stream {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::string bytes;
};

// googletest finds this by the type's namespace and prints the name in place of the object's raw
// bytes.
void PrintTo(const Stream& s, std::ostream* os) { *os << s.name; }

// Gives each test its own directory and, through a socket in it, its own tmux server, so tests
// share no sessions and do not touch a server the user is running.
class TmuxDiff : public ::testing::TestWithParam<Stream> {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp at once, but TearDown still runs, with m_dir empty.
        if (std::system("command -v tmux >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "tmux is not installed";
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/vh-term-tmux-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        // The stream is a temporary, so the file is closed and complete before tmux reads it. The
        // status line is off because it would take a row from the screen.
        std::ofstream(m_dir / "conf") << "set -g status off\nset -g history-limit 100\n";
        m_tmux = "tmux -S " + quote((m_dir / "sock").string()) + " -f " + quote((m_dir / "conf").string());
    }

    void TearDown() override
    {
        if (!m_dir.empty()) {
            (void)std::system((m_tmux + " kill-server >/dev/null 2>&1").c_str());
            // Comes after kill-server, as the server's socket lies in this directory.
            fs::remove_all(m_dir);
        }
    }

    // Screen lines (trailing blanks trimmed) and cursor "x,y" as tmux shows them after the stream.
    std::pair<std::vector<std::string>, std::string> through_tmux(const std::string& name, const std::string& bytes)
    {
        fs::path file = m_dir / (name + ".bin");
        // The bytes go through a file, so the shell never sees the control characters.
        std::ofstream(file, std::ios::binary) << bytes;
        // Without -opost the tty would turn each line feed into CR LF, and streams that rely on a
        // bare line feed keeping its column would fail. The signal is sent once cat is done, and
        // the sleep keeps the session open for the capture.
        std::string inner = "stty -opost -echo; cat " + file.string() + "; " + m_tmux + " wait-for -S " + name +
                            "; exec sleep 60";
        std::string start = m_tmux + " new-session -d -s " + name + " -x " + std::to_string(cols) + " -y " +
                            std::to_string(rows) + " " + quote("sh -c \"" + inner + "\"");
        EXPECT_EQ(std::system(start.c_str()), 0);
        // Waits for that signal before looking at the screen; if it does not come within 10
        // seconds, timeout returns an error and the check fails.
        EXPECT_EQ(std::system(("timeout 10 " + m_tmux + " wait-for " + name).c_str()), 0);
        std::string text = testing::command_output(m_tmux + " capture-pane -p -t " + name);
        std::string cursor = testing::command_output(m_tmux + " display -p -t " + name + " '#{cursor_x},#{cursor_y}'");
        (void)std::system((m_tmux + " kill-session -t " + name).c_str());
        std::vector<std::string> lines;
        size_t start_pos = 0;
        while (start_pos < text.size()) {
            size_t nl = text.find('\n', start_pos);
            if (nl == std::string::npos)
                nl = text.size();
            std::string l = text.substr(start_pos, nl - start_pos);
            while (!l.empty() && l.back() == ' ')
                l.pop_back();
            lines.push_back(l);
            start_pos = nl + 1;
        }
        // Pads missing rows with empty strings, so the caller may index each row even when tmux
        // printed less.
        lines.resize(rows);
        if (!cursor.empty() && cursor.back() == '\n')
            cursor.pop_back();
        return {lines, cursor};
    }

    // Empty until the directory exists, which tells TearDown whether there is anything to remove.
    fs::path m_dir;
    // The start of each tmux command, with the socket and the configuration already given.
    std::string m_tmux;
};

// Each line has 54 characters or more and so takes two rows of 40 columns: 30 lines make 60 rows
// and scroll a 10-row screen many times.
std::string many_lines(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "line " + std::to_string(i) + " with some text to wrap around the forty columns\r\n";
    return s;
}

// Lengths are chosen around the edge. In "wide_wraps_at_edge" 39 dots leave one cell, too few for
// 中, which wraps; 38 commas leave two, so 中 fits and 文 wraps.
const std::vector<Stream> streams = {
    {"text", "hello world\r\nsecond line\r\n"},
    {"wrap", std::string(95, 'x') + "\r\nafter"},
    {"scroll", many_lines(30)},
    {"cup_erase", "\x1b[2J\x1b[5;10Hmid\x1b[1;1Htop\x1b[10;35Hend\x1b[5;11H\x1b[K\x1b[3;1H"},
    {"ed_variants", many_lines(8) + "\x1b[4;5H\x1b[1J\x1b[7;3H\x1b[0J"},
    {"insert_delete_chars", "abcdefghij\x1b[1;3H\x1b[4@XY\x1b[2;1Hklmnopqrst\x1b[2;2H\x1b[3P\x1b[3;1Huvwxyz\x1b[3;2H\x1b[2X"},
    {"insert_delete_lines", "1\r\n2\r\n3\r\n4\r\n5\r\n6\x1b[2;1H\x1b[2L\x1b[5;1H\x1b[1M"},
    {"scroll_region", "\x1b[3;7r\x1b[7;1H" + many_lines(6) + "\x1b[r\x1b[10;1Hbottom"},
    {"region_ri", "\x1b[3;6r\x1b[3;1Hfirst\x1bM\x1bMup\x1b[r"},
    {"su_sd", many_lines(10) + "\x1b[3S\x1b[2T"},
    {"tabs", "a\tb\tc\td\te\r\n\x1b[3g\x1b[1;5H\x1bH\x1b[2;1Hx\ty\tz\r\n\tq\x1b[2Zw"},
    {"wide_chars", "中文字符测试 mixed 한국어 テスト\r\n0123456789012345678901234567890123456789中\r\n€uro"},
    {"alt_screen", "main text\x1b[?1049h\x1b[2J\x1b[Halt text\x1b[?1049l after"},
    {"alt_screen_shown", "main\x1b[?1049h\x1b[Hon alt\r\nline 2"},
    {"save_restore", "abc\x1b" "7\x1b[5;5Hdef\x1b" "8ghi\x1b[s\x1b[8;8Hjkl\x1b[uxyz"},
    {"origin_mode", "\x1b[3;8r\x1b[?6h\x1b[1;1Horigin\x1b[20;1Hlow\x1b[?6l\x1b[r"},
    {"no_autowrap", "\x1b[?7l" + std::string(50, 'a') + "b\r\n\x1b[?7hxyz"},
    {"cursor_moves", "\x1b[5;5H\x1b[2Aup\x1b[3Bdown\x1b[10Cright\x1b[20Dleft\x1b[2Ethere\x1b[Fback\x1b[30Gcol\x1b[7dvpa"},
    {"backspace_cr", "abcdef\b\b\bXY\rZ\r\n" + std::string(39, '-') + "\b*"},
    {"rep", "ab\x1b[5bc\x1b[3b"},
    {"combining", "cafe\xcc\x81 e\xcc\x88x n\xcc\x83"},
    {"decaln", "\x1b#8\x1b[3;3Hhi"},
    {"ich_wide_edge", "0123456789012345678901234567890123456789\x1b[1;38H\x1b[1@"},
    {"sgr_heavy", "\x1b[1;31;42mbold\x1b[0m \x1b[38;5;200mpink\x1b[38:2::10:20:30m rgb\x1b[m plain"},
    {"lf_at_bottom_keeps_column", many_lines(12) + "abc\ndef\ngh"},
    {"wrap_then_cr_lf", std::string(40, 'w') + "\r\n" + std::string(41, 'v') + "\r\nend"},
    {"region_autowrap", "\x1b[2;5r\x1b[5;1H" + std::string(130, 'r') + "\x1b[r"},
    {"esc_ind_nel_ri", "a\x1b" "Db\x1b" "Ec\x1b[10;1H\x1b" "D\x1b" "Dz\x1b[1;1H\x1bM\x1bMtop"},
    {"el_through_wide", "中文中文中文\x1b[1;4H\x1b[1K\r\n中文中文中文\x1b[2;7H\x1b[K"},
    {"dch_ich_wide", "a中文b\x1b[1;1H\x1b[1P\r\n中文中文\x1b[2;1H\x1b[1@"},
    {"ech_with_background", "abcdefghij\x1b[44m\x1b[1;3H\x1b[4X\x1b[0m"},
    {"il_dl_in_region", "1\r\n2\r\n3\r\n4\r\n5\r\n6\x1b[3;5r\x1b[3;1H\x1b[2L\x1b[5;1H\x1b[M\x1b[4;1H\x1b[L"},
    {"invalid_region_ignored", many_lines(5) + "\x1b[8;3r\x1b[10;1H\n\nafter"},
    {"tab_set_clear", "\x1b[1;3H\x1bH\x1b[1;12H\x1bH\r\ta\tb\x1b[1;3H\x1b[g\r\tc"},
    {"alt_1047_47", "main\x1b[?1047h\x1b[Halt\x1b[?1047l\x1b[?47h\x1b[2;1Hsecond"},
    {"wide_wraps_at_edge", std::string(39, '.') + "中文\r\n" + std::string(38, ',') + "中文"},
    {"vpa_hpa", "\x1b[5d\x1b[7`x\x1b[2;3fy"},
    {"su_in_region", many_lines(9) + "\x1b[3;6r\x1b[2S\x1b[1T\x1b[r"},
    {"cup_origin_clamp", "\x1b[4;6r\x1b[?6h\x1b[99;99Hx\x1b[1;1Hy\x1b[?6l\x1b[r"},
    {"ed_inside_line", "0123456789\r\nabcdefghij\x1b[1;5H\x1b[0J\x1b[2;3H\x1b[1J"},
};

TEST_P(TmuxDiff, VisibleScreenMatches)
{
    const Stream& s = GetParam();
    // The session name can be the same in each test because each has its own server.
    auto [tmux_lines, tmux_cursor] = through_tmux("s", s.bytes);
    testing::Harness h(cols, rows);
    h.feed(s.bytes);
    for (size_t l = 0; l < rows; ++l) {
        SCOPED_TRACE("line " + std::to_string(l));
        EXPECT_EQ(h.line(int32_t(l)), tmux_lines[l]);
    }
    Point p = h.term.cursor_point();
    // tmux gives the column first. For "rep", ab and five more b's, then c and three more c's,
    // make 11 cells, so both sides should say "11,0".
    EXPECT_EQ(std::to_string(p.column) + "," + std::to_string(p.line), tmux_cursor);
}

// Has to stay below the definition of streams, since globals in one file are initialized in order
// and the values are read from it here.
INSTANTIATE_TEST_SUITE_P(Streams, TmuxDiff, ::testing::ValuesIn(streams),
                         [](const ::testing::TestParamInfo<Stream>& i) { return std::string(i.param.name); });

} // namespace
} // namespace vh::term
