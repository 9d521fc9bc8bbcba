/*
 * Turns text into single-quoted shell words and builds the remote command that lists executables.
 * The script builder drops names with control characters, quotes each remaining name, then quotes
 * the finished script again, because the text is parsed by two shells in turn.
 */
#include "app/ssh/shell_quote.h"

#include "terminal_ui/text/text_utils.h"

namespace vh::app {

std::string shell_single_quote(std::string_view text)
{
    if (text.empty())
        return "''";
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        // No escape works inside single quotes, so the word is closed, an escaped quote added and
        // the word reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string shell_quote_path_segments(std::string_view path)
{
    std::string out;
    size_t start = 0;
    bool first = true;
    for (;;) {
        size_t slash = path.find('/', start);
        std::string_view segment = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (!first)
            out += '/';
        first = false;
        // An empty segment adds nothing, which keeps leading and doubled slashes as they were: /a
        // b//c gives /'a b'//'c'.
        if (!segment.empty())
            out += shell_single_quote(segment);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return out;
}

std::string unquote_value(std::string_view text)
{
    std::string_view trimmed = term_ui::trim(text);
    // A lone quote character is both front and back, so a pair needs at least two characters.
    if (trimmed.size() >= 2) {
        char a = trimmed.front();
        char b = trimmed.back();
        if ((a == '\'' && b == '\'') || (a == '"' && b == '"'))
            trimmed = trimmed.substr(1, trimmed.size() - 2);
    }
    return std::string(trimmed);
}

bool is_plain_command_name(std::string_view name)
{
    if (name.empty())
        return false;
    // Read as unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and fall below 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

std::string build_path_commands_script(std::span<const std::string> names)
{
    std::string script
        = "PATH_VALUE=${PATH:-}; OLD_IFS=$IFS; IFS=:; for dir in $PATH_VALUE; do [ -d \"$dir\" ] || continue; "
          "for entry in \"$dir\"/*; do [ -f \"$entry\" ] && [ -x \"$entry\" ] && printf \"%s\\n\" \"${entry##*/}\"; done; done; "
          "IFS=$OLD_IFS";
    std::string loop;
    for (const auto& name : names) {
        // Names come from file names and may hold anything: each one is a single quoted word.
        if (!is_plain_command_name(name))
            continue;
        loop += ' ';
        loop += shell_single_quote(name);
    }
    if (!loop.empty()) {
        script += "; for cmd in";
        script += loop;
        script += "; do command -v \"$cmd\" >/dev/null 2>&1 && printf \"%s\\n\" \"$cmd\"; done";
    }
    // The sort runs outside the quoted script and merges names that both loops print.
    return "sh -lc " + shell_single_quote(script) + " | sort -u";
}

} // namespace vh::app
