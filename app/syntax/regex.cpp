#define PCRE2_CODE_UNIT_WIDTH 8
#include "app/syntax/regex.h"

#include <pcre2.h>

#include <string>

namespace vh::app {
namespace {

// Backtracking steps and nesting allowed per search: far above what a line of code needs, low enough that a
// pathological pattern on a megabyte line gives up within milliseconds.
constexpr uint32_t match_limit = 200'000;
constexpr uint32_t depth_limit = 2'000;

struct MatchContext {
    pcre2_match_context* context = nullptr;
    MatchContext()
    {
        context = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(context, match_limit);
        pcre2_set_depth_limit(context, depth_limit);
    }
    ~MatchContext() { pcre2_match_context_free(context); }
};

pcre2_match_context* shared_match_context()
{
    // Read-only after creation, so every thread may use it.
    static MatchContext context;
    return context.context;
}

} // namespace

struct Regex::Compiled {
    pcre2_code* code = nullptr;
    ~Compiled() { pcre2_code_free(code); }
};

Regex::Regex(std::unique_ptr<Compiled> compiled) : m_compiled(std::move(compiled)) {}
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

Result<Regex> Regex::compile(std::string_view pattern)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
    if (!code) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(error, buffer, sizeof buffer);
        return fail(std::string(reinterpret_cast<const char*>(buffer)) + " at offset " + std::to_string(offset),
                    ErrorKind::InvalidInput);
    }
    // JIT is much faster on the hot predicates; without it the interpreter does the same work.
    (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    auto compiled = std::make_unique<Compiled>();
    compiled->code = code;
    return Regex(std::move(compiled));
}

bool Regex::search(std::string_view text) const
{
    // Only whether it matches counts: one pair of offsets is enough (a zero result still means a match).
    struct MatchData {
        pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
        ~MatchData() { pcre2_match_data_free(data); }
    };
    thread_local MatchData match;
    int rc = pcre2_match(m_compiled->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, match.data,
                         shared_match_context());
    return rc >= 0;
}

} // namespace vh::app
