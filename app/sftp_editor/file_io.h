// Reading a file for the editor window and writing its text back, on this computer or through a pane's SSH
// session. Both block: the window runs them on the background executor.
#pragma once

#include "base/result.h"
#include "vornhale_core/ssh/session.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vh::app {

inline constexpr uint64_t editor_file_limit = 16 * 1024 * 1024;

namespace editor_text {
inline constexpr const char* binary = "This file looks binary.";
inline constexpr const char* not_utf8 = "This file isn't valid UTF-8.";
// A FIFO, a device or a socket: reading one could block for ever or never end.
inline constexpr const char* not_regular = "Only regular files can be edited.";
} // namespace editor_text

// The file's text, or the message the browser shows: too large, a folder, binary (any NUL byte), not UTF-8, not a
// regular file, or the system's or the engine's own text. The bytes are kept as they are (line endings, BOM).
Result<std::string> open_file_for_edit(const std::optional<core::SshSessionHandle>& session, const std::string& path);

// The bytes' check shared by both reads: NUL first, then UTF-8.
Result<std::string> text_from_bytes(std::string bytes);

// Writes the whole text to the path. A local file is written to a temporary beside it (with the file's mode) and
// renamed over it once complete, through a link to its target, so a failure half-way leaves the file as it was;
// where that would change the file (another owner, several links, a folder we cannot write) it is written in place.
// A remote file is replaced alike through the server's posix-rename, and written in place where the server lacks it.
// `stranded` hears of a remote temporary the save could not remove.
Result<void> save_file_contents(const std::string& path, std::string_view text,
                                const std::optional<core::SshSessionHandle>& session,
                                const core::StrandedSink& stranded = nullptr);

} // namespace vh::app
