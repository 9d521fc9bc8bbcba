// libFuzzer target: a snippet's text (synced from the vault, so from another device) through the template parser.
// The fields it yields must lie inside the text it yields.
#include "app/snippets/snippet_template.h"
#include "base/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    vh::app::SnippetTemplate parsed = vh::app::parse_snippet_template(text);
    for (const auto& field : parsed.fields) {
        if (field.start > field.end || field.end > parsed.text.size())
            std::abort();
    }
    return 0;
}
