/*
 * Turns completion requests and exec answers into single JSON lines for the sidecar, and turns the
 * lines it prints back into typed messages. Incoming text takes two steps: decode_sidecar_line
 * parses it into the loose SidecarResponse, whose members are all optional, and
 * classify_sidecar_response then decides between an exec request and a completion reply.
 * Suggestions inside a reply are converted from their wire record to the record that views use.
 * The functions share no mutable state.
 */
#include "terminal_ui/completion/sidecar_protocol.h"


namespace vh::term_ui {

SuggestionKind suggestion_kind(const std::optional<std::string>& type)
{
    if (!type)
        return SuggestionKind::Other;
    static constexpr std::array<std::pair<std::string_view, SuggestionKind>, 6> kinds { {
        { "command", SuggestionKind::Command },
        { "subcommand", SuggestionKind::Subcommand },
        { "option", SuggestionKind::Option },
        { "arg", SuggestionKind::Arg },
        { "file", SuggestionKind::File },
        { "folder", SuggestionKind::Folder },
    } };
    for (const auto& [text, kind] : kinds) {
        if (text == *type)
            return kind;
    }
    return SuggestionKind::Other;
}

// Takes the vector by value so that its strings can be moved out. Order and count are kept, and
// the nested range is flattened: {start 3, end 7} becomes replace_start 3 and replace_end 7.
std::vector<TerminalAutocompleteSuggestion> convert_suggestions(std::vector<SidecarSuggestion> suggestions)
{
    std::vector<TerminalAutocompleteSuggestion> out;
    out.reserve(suggestions.size());
    for (auto& s : suggestions) {
        out.push_back({
            .key = std::move(s.key),
            .name = std::move(s.name),
            .value = std::move(s.value),
            .replace_start = s.replace_range.start,
            .replace_end = s.replace_range.end,
            .description = std::move(s.description),
            .icon = std::move(s.icon),
            .arg_labels = std::move(s.arg_labels),
            .is_dangerous = s.is_dangerous,
            .kind = suggestion_kind(s.type),
        });
    }
    return out;
}

std::string encode_complete_request(uint64_t request_id, std::string_view payload, const AutocompleteContext& context,
                                    std::string_view specs_dir, bool host_exec)
{
    SidecarCompleteParams params {
        .request_id = request_id,
        .payload = std::string(payload),
        .context = context,
        .specs_dir = std::string(specs_dir),
        .host_exec = host_exec,
    };
    // The id is sent twice, as the envelope's "id" and as "requestId" inside params, and
    // classify_sidecar_response accepts a reply that carries it in either place.
    json::Value message = json::Value::object();
    message["id"] = request_id;
    message["method"] = "complete";
    message["params"] = json::to_value(params);
    std::string line;
    line.reserve(128);
    line += json::write(message);
    // SidecarStdin::write_line counts on this newline being the last byte.
    line += '\n';
    return line;
}

// The id is the sidecar's own exec id handed back, not the id of a completion request.
std::string encode_exec_reply(uint64_t exec_id, const TerminalAutocompleteExecResponse& response)
{
    json::Value message = json::Value::object();
    message["id"] = exec_id;
    message["result"] = json::to_value(response);
    std::string line;
    line.reserve(128);
    line += json::write(message);
    line += '\n';
    return line;
}

Result<SidecarResponse> decode_sidecar_line(std::string_view line)
{
    return json::from_text<SidecarResponse>(line);
}

Result<SidecarMessage> classify_sidecar_response(SidecarResponse response)
{
    // A line with another method, or with none, goes on to be read as a completion reply.
    if (response.method && *response.method == "exec") {
        if (!response.id)
            return fail("sidecar exec request did not include an id", ErrorKind::InvalidInput);
        if (!response.params)
            return fail("sidecar exec request did not include params", ErrorKind::InvalidInput);
        return SidecarMessage(ExecRequestMessage { *response.id, std::move(*response.params) });
    }
    std::optional<uint64_t> id = response.id;
    // The envelope's id wins and the result's id stands in for it. With no "id" but a result whose
    // requestId is 12, the reply is filed under 12.
    if (!id && response.result)
        id = response.result->request_id;
    if (!id)
        return fail("sidecar response did not include an id", ErrorKind::InvalidInput);
    // The outcome starts as an error text, which stays in place when the line has neither an error
    // nor a result.
    CompleteReplyMessage reply { .request_id = *id, .outcome = std::string("sidecar returned no result") };
    // The error is tested first, so a line holding both an error and a result becomes a failure
    // and its suggestions are dropped.
    if (response.error) {
        reply.outcome = std::move(*response.error);
    } else if (response.result) {
        reply.outcome = TerminalAutocompleteResponse {
            .suggestions = convert_suggestions(std::move(response.result->suggestions)),
            .request_id = response.result->request_id,
        };
    }
    return SidecarMessage(std::move(reply));
}

} // namespace vh::term_ui

// The record codecs that sidecar_protocol.h declares extern.
template struct vh::json::Codec<vh::term_ui::CompletionBackendKind>;
// These definitions pair one to one with the extern declarations in the header; one removed here
// leaves the users of that codec without a definition at link time.
template struct vh::json::Codec<vh::term_ui::AutocompleteContext>;
template struct vh::json::Codec<vh::term_ui::SidecarCompleteParams>;
template struct vh::json::Codec<vh::term_ui::TerminalAutocompleteExecResponse>;
template struct vh::json::Codec<vh::term_ui::TerminalAutocompleteExecRequest>;
template struct vh::json::Codec<vh::term_ui::SidecarExecParams>;
template struct vh::json::Codec<vh::term_ui::SidecarReplaceRange>;
template struct vh::json::Codec<vh::term_ui::SidecarSuggestion>;
template struct vh::json::Codec<vh::term_ui::SidecarCompleteResult>;
template struct vh::json::Codec<vh::term_ui::SidecarResponse>;
