// The JSON-lines protocol between the program and the completion sidecar: the records on the wire, the four
// encode/decode operations and the classification of a line the sidecar printed. The service and its readers
// (sidecar_service.h) are the only users; the records are defined here and nowhere else.
#pragma once

#include "base/json.h"
#include "base/result.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vh::term_ui {

// Travels as "local" or "ssh" through the JsonEnum table below, so a new value needs an entry
// there as well.
enum class CompletionBackendKind : uint8_t { Local, Ssh };

// What the terminal's back end knows about its shell; the view completes it before a request.
struct AutocompleteContext {
    // An unset kind is treated as local when request_completions picks the backend name.
    std::optional<CompletionBackendKind> kind;
    std::optional<std::string> current_working_directory;
    std::optional<std::string> current_process;
    std::map<std::string, std::string> environment_variables;
    bool generators_supported { false };
    std::optional<std::vector<std::string>> available_commands;
    std::map<std::string, uint64_t> accepted_suggestions;
};

// The "params" of a "complete" message. request_id repeats the envelope's id, so the sidecar can
// return it inside its result.
struct SidecarCompleteParams {
    uint64_t request_id { 0 };
    // The text the view built, copied into the message without being decoded on the way.
    std::string payload;
    AutocompleteContext context;
    std::string specs_dir;
    // True when the request's backend is "ssh", false for a local one.
    bool host_exec { false };
};

// The answer of an executor, and the "result" of an exec reply.
struct TerminalAutocompleteExecResponse {
    // The wire key is plain "stdout"; <cstdio> defines stdout as a macro, which makes it a poor
    // member name.
    std::string stdout_text;
    std::string stderr_text;
    // handle_exec sends 1, with an explanation in stderr_text, when no answer came from an
    // executor.
    int32_t status { 0 };
};

// A command the sidecar asks the program to run. handle_exec passes it unchanged to the executor
// stored with the parent request.
struct TerminalAutocompleteExecRequest {
    std::string command {};
    std::vector<std::string> args {};
    std::optional<std::string> cwd {};
    // Absence has two levels here: no map at all, or a name that maps to no value. Code that reads
    // it has to tell both from an empty string.
    std::optional<std::map<std::string, std::optional<std::string>>> env {};
    // Milliseconds. The stdout reader waits this long plus 1500, so 2000 gives a wait of 3500;
    // without a value it waits 6500.
    std::optional<uint64_t> timeout {};
};

// parent_id names the completion request on whose behalf the command runs. It is looked up among
// the pending requests, and an exec request whose parent is no longer there gets no reply.
struct SidecarExecParams {
    uint64_t parent_id { 0 };
    TerminalAutocompleteExecRequest request;
};

// convert_suggestions copies the two numbers as received into replace_start and replace_end.
struct SidecarReplaceRange {
    uint64_t start { 0 };
    uint64_t end { 0 };
};

// A suggestion as the sidecar writes it. The type is free text at this stage and becomes a
// SuggestionKind during conversion, so an unknown type does not make the whole reply fail.
struct SidecarSuggestion {
    std::optional<std::string> key;
    std::string name;
    std::string value;
    SidecarReplaceRange replace_range;
    std::optional<std::string> description;
    std::optional<std::string> icon;
    std::optional<std::string> type;
    std::vector<std::string> arg_labels;
    bool is_dangerous { false };
};

// request_id serves as the reply's id when the envelope has none, and it is also the id that the
// view gets back on success.
struct SidecarCompleteResult {
    uint64_t request_id { 0 };
    std::vector<SidecarSuggestion> suggestions;
};

// Every line the sidecar prints is read as this record.
struct SidecarResponse {
    // Required for an exec request. A completion reply may leave it out if its result carries a
    // requestId.
    std::optional<uint64_t> id;
    std::optional<std::string> method;
    std::optional<SidecarExecParams> params;
    std::optional<SidecarCompleteResult> result;
    // Takes precedence over result when a line has both.
    std::optional<std::string> error;
};

// Other is the catch-all and has no entry in the table of suggestion_kind.
enum class SuggestionKind : uint8_t { Command, Subcommand, Option, Arg, File, Folder, Other };

// Exact, case-sensitive; anything else (or nothing) is Other.
SuggestionKind suggestion_kind(const std::optional<std::string>& type);

// The form that views use, with the range flattened and the type text resolved to a kind. It owns
// its strings and so does not depend on the reply it came from.
struct TerminalAutocompleteSuggestion {
    std::optional<std::string> key;
    std::string name;
    std::string value;
    uint64_t replace_start { 0 };
    uint64_t replace_end { 0 };
    std::optional<std::string> description;
    std::optional<std::string> icon;
    std::vector<std::string> arg_labels;
    bool is_dangerous { false };
    SuggestionKind kind { SuggestionKind::Other };

    // Compares every member, so two suggestions that differ just in icon or description are
    // unequal.
    bool operator==(const TerminalAutocompleteSuggestion&) const = default;
};

// Consumes its argument; pass it with std::move to avoid copying the strings.
std::vector<TerminalAutocompleteSuggestion> convert_suggestions(std::vector<SidecarSuggestion> suggestions);

// The answer a view receives: on success the result's "requestId", on any failure the request's own id.
struct TerminalAutocompleteResponse {
    std::vector<TerminalAutocompleteSuggestion> suggestions;
    uint64_t request_id { 0 };
};

// One line each, ending in "\n". The context's environment is narrowed to the completion variables.
std::string encode_complete_request(uint64_t request_id, std::string_view payload, const AutocompleteContext& context,
                                    std::string_view specs_dir, bool host_exec);
// exec_id has to be the id that came with the sidecar's exec request, which handle_exec takes from
// ExecRequestMessage.
std::string encode_exec_reply(uint64_t exec_id, const TerminalAutocompleteExecResponse& response);

// Covers the JSON and the shape of the record. Whether the ids and parts that a message needs are
// present is left to classify_sidecar_response.
Result<SidecarResponse> decode_sidecar_line(std::string_view line);

struct ExecRequestMessage {
    // The sidecar's number for this one command, separate from params.parent_id, which names the
    // completion request it serves.
    uint64_t exec_id { 0 };
    SidecarExecParams params;
};
struct CompleteReplyMessage {
    // The key used to find the waiter in SidecarPending::entries. It comes from the envelope when
    // that has an id, so it can differ from the id inside the outcome.
    uint64_t request_id { 0 };
    // The suggestions and the result's own "requestId", or the error text for the waiter.
    std::variant<TerminalAutocompleteResponse, std::string> outcome;
};
using SidecarMessage = std::variant<ExecRequestMessage, CompleteReplyMessage>;

// An error here is a protocol error text: the line is dropped as an invalid response.
Result<SidecarMessage> classify_sidecar_response(SidecarResponse response);

} // namespace vh::term_ui

namespace vh::json {

// This specialization and the ones below must be declared before the codecs that use them are
// instantiated, which is why the extern declarations come last.
template<>
struct JsonEnum<term_ui::CompletionBackendKind> {
    static constexpr std::array variants {
        std::pair { term_ui::CompletionBackendKind::Local, std::string_view("local") },
        std::pair { term_ui::CompletionBackendKind::Ssh, std::string_view("ssh") },
    };
};

template<>
struct JsonRecord<term_ui::AutocompleteContext> {
    using R = term_ui::AutocompleteContext;
    static constexpr std::string_view name = "AutocompleteContext";
    // The strings are the names on the wire, and changing one changes the protocol. A member can
    // be renamed without that effect as long as its key string stays. The same holds for the other
    // records below.
    static constexpr auto fields = std::make_tuple(
        field("kind", &R::kind), field("currentWorkingDirectory", &R::current_working_directory),
        field("currentProcess", &R::current_process), field("environmentVariables", &R::environment_variables),
        field("generatorsSupported", &R::generators_supported), field("availableCommands", &R::available_commands),
        field("acceptedSuggestions", &R::accepted_suggestions));
};

template<>
struct JsonRecord<term_ui::SidecarCompleteParams> {
    using R = term_ui::SidecarCompleteParams;
    static constexpr std::string_view name = "SidecarCompleteParams";
    static constexpr auto fields = std::make_tuple(field("requestId", &R::request_id), field("payload", &R::payload),
                                                   field("context", &R::context), field("specsDir", &R::specs_dir),
                                                   field("hostExec", &R::host_exec));
};

template<>
struct JsonRecord<term_ui::TerminalAutocompleteExecResponse> {
    using R = term_ui::TerminalAutocompleteExecResponse;
    static constexpr std::string_view name = "TerminalAutocompleteExecResponse";
    static constexpr auto fields = std::make_tuple(field("stdout", &R::stdout_text), field("stderr", &R::stderr_text),
                                                   field("status", &R::status));
};

template<>
struct JsonRecord<term_ui::TerminalAutocompleteExecRequest> {
    using R = term_ui::TerminalAutocompleteExecRequest;
    static constexpr std::string_view name = "TerminalAutocompleteExecRequest";
    static constexpr auto fields = std::make_tuple(
        field("command", &R::command), field("args", &R::args, Missing::Default), field("cwd", &R::cwd),
        field("env", &R::env, Missing::Default), field("timeout", &R::timeout, Missing::Default));
};

template<>
struct JsonRecord<term_ui::SidecarExecParams> {
    using R = term_ui::SidecarExecParams;
    static constexpr std::string_view name = "SidecarExecParams";
    static constexpr auto fields = std::make_tuple(field("parentId", &R::parent_id), field("request", &R::request));
};

template<>
struct JsonRecord<term_ui::SidecarReplaceRange> {
    using R = term_ui::SidecarReplaceRange;
    static constexpr std::string_view name = "SidecarReplaceRange";
    static constexpr auto fields = std::make_tuple(field("start", &R::start), field("end", &R::end));
};

template<>
struct JsonRecord<term_ui::SidecarSuggestion> {
    using R = term_ui::SidecarSuggestion;
    static constexpr std::string_view name = "SidecarSuggestion";
    static constexpr auto fields = std::make_tuple(
        field("key", &R::key), field("name", &R::name), field("value", &R::value),
        field("replaceRange", &R::replace_range), field("description", &R::description), field("icon", &R::icon),
        field("type", &R::type), field("argLabels", &R::arg_labels, Missing::Default),
        field("isDangerous", &R::is_dangerous, Missing::Default));
};

template<>
struct JsonRecord<term_ui::SidecarCompleteResult> {
    using R = term_ui::SidecarCompleteResult;
    static constexpr std::string_view name = "SidecarCompleteResult";
    static constexpr auto fields =
        std::make_tuple(field("requestId", &R::request_id), field("suggestions", &R::suggestions));
};

// One record covers both directions of the talk: {"id":5,"method":"exec","params":{..}} asks the
// program to run something, while {"id":5,"result":{..}} or {"id":5,"error":".."} answers a
// completion request.
template<>
struct JsonRecord<term_ui::SidecarResponse> {
    using R = term_ui::SidecarResponse;
    static constexpr std::string_view name = "SidecarResponse";
    static constexpr auto fields = std::make_tuple(field("id", &R::id), field("method", &R::method),
                                                   field("params", &R::params), field("result", &R::result),
                                                   field("error", &R::error));
};

} // namespace vh::json

// The codecs of these records are compiled once, in sidecar_protocol.cpp.
extern template struct vh::json::Codec<vh::term_ui::CompletionBackendKind>;
// extern keeps each including source from instantiating the codec itself. A record added here also
// needs its definition in sidecar_protocol.cpp.
extern template struct vh::json::Codec<vh::term_ui::AutocompleteContext>;
extern template struct vh::json::Codec<vh::term_ui::SidecarCompleteParams>;
extern template struct vh::json::Codec<vh::term_ui::TerminalAutocompleteExecResponse>;
extern template struct vh::json::Codec<vh::term_ui::TerminalAutocompleteExecRequest>;
extern template struct vh::json::Codec<vh::term_ui::SidecarExecParams>;
extern template struct vh::json::Codec<vh::term_ui::SidecarReplaceRange>;
extern template struct vh::json::Codec<vh::term_ui::SidecarSuggestion>;
extern template struct vh::json::Codec<vh::term_ui::SidecarCompleteResult>;
extern template struct vh::json::Codec<vh::term_ui::SidecarResponse>;
