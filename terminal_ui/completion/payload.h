// The completion payload: base64 of a small JSON object {line, cursor, cwd, shell, source} that the view builds
// and the sidecar decodes. Inside the program it is decoded only to describe it in debug logs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vh::term_ui {

struct DecodedAutocompletePayload {
    std::optional<std::string> source;
    std::optional<std::string> line;
    std::optional<std::string> shell;
    std::optional<uint64_t> cursor;
};

// Builds the payload text the view sends; `cursor` counts characters of `line`.
std::string encode_autocomplete_payload(std::string_view line, uint64_t cursor, std::optional<std::string_view> cwd,
                                        std::optional<std::string_view> shell);

// The "line" text of a payload, when the payload decodes (base64, then JSON) and has one.
std::optional<std::string> autocomplete_payload_line(std::string_view payload);

// "source=.. shell=.. line_len=.. empty=.. whitespace_only=.. cursor=.. preview=\"..\"", or "decode=error".
// The preview shows typed text, so callers use it at debug level only.
std::string summarize_autocomplete_payload(std::string_view payload);

} // namespace vh::term_ui
