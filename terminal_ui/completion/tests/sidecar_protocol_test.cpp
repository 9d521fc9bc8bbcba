#include "terminal_ui/completion/sidecar_protocol.h"

#include <gtest/gtest.h>

namespace vh::term_ui {
namespace {

constexpr std::string_view suggestion_json =
    R"({"key":"k","name":"checkout","value":"checkout ","replaceRange":{"start":4,"end":6},"type":"subcommand"})";

std::string with_suggestion(std::string_view before, std::string_view after)
{
    return std::string(before) + std::string(suggestion_json) + std::string(after);
}

// What a line becomes: an exec request, a reply for a waiter, or a dropped line with its error text.
struct ClassifyCase {
    std::string name;
    std::string line;
    std::string expected; // "exec <id> parent=<p>", "reply <id> ok <requestId> n=<count>", "reply <id> error <text>",
                          // or "invalid <text>" (any text when empty after "invalid")
};

std::string describe(std::string_view line)
{
    auto decoded = decode_sidecar_line(line);
    if (!decoded)
        return "invalid " + decoded.error().message();
    auto message = classify_sidecar_response(std::move(*decoded));
    if (!message)
        return "invalid " + message.error().message();
    if (auto* exec = std::get_if<ExecRequestMessage>(&*message))
        return "exec " + std::to_string(exec->exec_id) + " parent=" + std::to_string(exec->params.parent_id);
    auto& reply = std::get<CompleteReplyMessage>(*message);
    if (auto* error = std::get_if<std::string>(&reply.outcome))
        return "reply " + std::to_string(reply.request_id) + " error " + *error;
    auto& response = std::get<TerminalAutocompleteResponse>(reply.outcome);
    return "reply " + std::to_string(reply.request_id) + " ok " + std::to_string(response.request_id) +
           " n=" + std::to_string(response.suggestions.size());
}

TEST(SidecarProtocol, ClassifiesLines)
{
    const std::vector<ClassifyCase> cases {
        { "empty result", R"({"id":7,"result":{"requestId":7,"suggestions":[]}})", "reply 7 ok 7 n=0" },
        { "routed by requestId", R"({"result":{"requestId":9,"suggestions":[]}})", "reply 9 ok 9 n=0" },
        { "error wins over result", R"({"id":3,"error":"boom","result":{"requestId":3,"suggestions":[]}})",
          "reply 3 error boom" },
        { "id differs from requestId", R"({"id":4,"result":{"requestId":5,"suggestions":[]}})", "reply 4 ok 5 n=0" },
        { "only an id", R"({"id":5})", "reply 5 error sidecar returned no result" },
        { "only an error", R"({"error":"x"})", "invalid sidecar response did not include an id" },
        { "error not a string", R"({"id":1,"error":{"message":"x"}})", "invalid" },
        { "method hostExec is a reply", R"({"id":2,"method":"hostExec"})", "reply 2 error sidecar returned no result" },
        { "method Exec is a reply", R"({"id":2,"method":"Exec"})", "reply 2 error sidecar returned no result" },
        { "exec request", R"({"id":11,"method":"exec","params":{"parentId":4,"request":{"command":"ls"}}})",
          "exec 11 parent=4" },
        { "exec without id", R"({"method":"exec","params":{"parentId":4,"request":{"command":"ls"}}})",
          "invalid sidecar exec request did not include an id" },
        { "exec with null params", R"({"id":1,"method":"exec","params":null})",
          "invalid sidecar exec request did not include params" },
        { "malformed params in a reply", R"({"id":1,"params":5,"result":{"requestId":1,"suggestions":[]}})",
          "invalid" },
        { "unknown keys at every level",
          with_suggestion(R"({"v":1,"id":8,"result":{"x":[1],"requestId":8,"suggestions":[)", R"(]}})"),
          "reply 8 ok 8 n=1" },
        { "repeated key", R"({"id":1,"id":2})", "invalid" },
        { "empty line", "", "invalid" },
        { "negative requestId", R"({"result":{"requestId":-1,"suggestions":[]}})", "invalid" },
        { "fractional requestId", R"({"result":{"requestId":1.5,"suggestions":[]}})", "invalid" },
        { "trailing text", R"({"id":1} x)", "invalid" },
        { "suggestion without range", R"({"id":1,"result":{"requestId":1,"suggestions":[{"name":"a","value":"a"}]}})",
          "invalid" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = describe(c.line);
        if (c.expected == "invalid")
            EXPECT_TRUE(got.starts_with("invalid ")) << got;
        else
            EXPECT_EQ(got, c.expected);
    }
}

TEST(SidecarProtocol, SuggestionDefaultsAndNulls)
{
    auto read = [](std::string_view suggestion) {
        return json::from_text<SidecarSuggestion>(suggestion);
    };
    auto plain = read(R"({"name":"a","value":"b","replaceRange":{"start":0,"end":1}})");
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(plain->arg_labels.empty());
    EXPECT_FALSE(plain->is_dangerous);
    EXPECT_FALSE(plain->key.has_value());
    EXPECT_FALSE(read(R"({"name":"a","value":"b","replaceRange":{"start":0,"end":1},"argLabels":null})"));
    EXPECT_FALSE(read(R"({"name":"a","value":"b","replaceRange":{"start":0,"end":1},"isDangerous":null})"));
    EXPECT_FALSE(read(R"({"name":null,"value":"b","replaceRange":{"start":0,"end":1}})"));
    auto nulls = read(R"({"name":"a","value":"b","replaceRange":{"start":0,"end":1},"icon":null,"type":null})");
    ASSERT_TRUE(nulls.has_value());
    EXPECT_FALSE(nulls->icon.has_value());
    auto positional = read(R"([null,"a","b",[0,1],null,null,"file"])");
    ASSERT_TRUE(positional.has_value());
    EXPECT_EQ(positional->type, "file");
}

TEST(SidecarProtocol, SuggestionKinds)
{
    const std::vector<std::pair<std::optional<std::string>, SuggestionKind>> cases {
        { "command", SuggestionKind::Command }, { "subcommand", SuggestionKind::Subcommand },
        { "option", SuggestionKind::Option },   { "arg", SuggestionKind::Arg },
        { "file", SuggestionKind::File },       { "folder", SuggestionKind::Folder },
        { "Folder", SuggestionKind::Other },    { "Option", SuggestionKind::Other },
        { "argument", SuggestionKind::Other },  { " file", SuggestionKind::Other },
        { std::nullopt, SuggestionKind::Other },
    };
    for (const auto& [type, kind] : cases) {
        SCOPED_TRACE(type.value_or("(none)"));
        EXPECT_EQ(suggestion_kind(type), kind);
    }
}

TEST(SidecarProtocol, ConvertKeepsEveryValue)
{
    auto reply = decode_sidecar_line(
        R"({"id":1,"result":{"requestId":1,"suggestions":[{"key":"k","name":"n","value":"v","replaceRange":{"start":2,"end":5},"description":"d","icon":"i","type":"folder","argLabels":["a","b"],"isDangerous":true}]}})");
    ASSERT_TRUE(reply.has_value());
    auto converted = convert_suggestions(reply->result->suggestions);
    ASSERT_EQ(converted.size(), 1u);
    TerminalAutocompleteSuggestion expected { .key = "k", .name = "n", .value = "v", .replace_start = 2,
                                              .replace_end = 5, .description = "d", .icon = "i",
                                              .arg_labels = { "a", "b" }, .is_dangerous = true,
                                              .kind = SuggestionKind::Folder };
    EXPECT_EQ(converted[0], expected);
}

TEST(SidecarProtocol, ExecRequestForms)
{
    struct Case {
        std::string name;
        std::string text;
        bool ok;
    };
    const std::vector<Case> cases {
        { "positional with null cwd", R"(["ls",[],null])", true },
        { "positional too short", R"(["ls",[]])", false },
        { "positional too long", R"(["ls",[],null,null,null,1])", false },
        { "object", R"({"command":"ls","args":["-1"],"cwd":"/tmp","env":{"A":"1","B":null},"timeout":1000})", true },
        { "null argument", R"({"command":"ls","args":[null]})", false },
        { "null args", R"({"command":"ls","args":null})", false },
        { "negative timeout", R"({"command":"ls","timeout":-1})", false },
        { "missing command", R"({"args":[]})", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json::from_text<TerminalAutocompleteExecRequest>(c.text).has_value(), c.ok);
    }
    auto positional = json::from_text<TerminalAutocompleteExecRequest>(R"(["ls",[],null])");
    ASSERT_TRUE(positional.has_value());
    EXPECT_EQ(positional->command, "ls");
    EXPECT_TRUE(positional->args.empty());
    EXPECT_FALSE(positional->cwd || positional->env || positional->timeout);
    auto env = json::from_text<TerminalAutocompleteExecRequest>(R"({"command":"x","env":{"B":null}})");
    ASSERT_TRUE(env.has_value());
    ASSERT_TRUE(env->env.has_value());
    EXPECT_FALSE(env->env->at("B").has_value());
}

TEST(SidecarProtocol, WritesRequestsAndReplies)
{
    AutocompleteContext context {};
    context.kind = CompletionBackendKind::Local;
    context.current_working_directory = "/home/u";
    context.environment_variables = { { "PATH", "/bin" }, { "EDITOR", "vi" } };
    context.generators_supported = true;
    context.available_commands = std::vector<std::string> { "git" };
    context.accepted_suggestions = { { "subcommand:checkout", 3 } };
    EXPECT_EQ(encode_complete_request(12, "cGF5", context, "/specs", false),
              R"({"id":12,"method":"complete","params":{"requestId":12,"payload":"cGF5","context":{"kind":"local",)"
              R"("currentWorkingDirectory":"/home/u","currentProcess":null,"environmentVariables":{"EDITOR":"vi","PATH":"/bin"},)"
              R"("generatorsSupported":true,"availableCommands":["git"],"acceptedSuggestions":{"subcommand:checkout":3}},)"
              R"("specsDir":"/specs","hostExec":false}})"
              "\n");
    AutocompleteContext none {};
    auto line = encode_complete_request(1, "", none, "/s", true);
    EXPECT_NE(line.find(R"("kind":null)"), std::string::npos);
    EXPECT_NE(line.find(R"("availableCommands":null)"), std::string::npos);
    EXPECT_NE(line.find(R"("hostExec":true)"), std::string::npos);

    EXPECT_EQ(encode_exec_reply(9, { .stdout_text = "", .stderr_text = "a\"b\n", .status = -1 }),
              R"({"id":9,"result":{"stdout":"","stderr":"a\"b\n","status":-1}})"
              "\n");
}

// The context goes out as the terminal gave it: every variable of the shell's environment, whatever its name.
TEST(SidecarProtocol, EveryEnvironmentVariableIsSent)
{
    AutocompleteContext context {};
    for (int i = 0; i < 40; ++i)
        context.environment_variables["VAR_" + std::to_string(i)] = "value " + std::to_string(i);
    context.environment_variables["path"] = "/lower";
    auto line = encode_complete_request(3, "", context, "/s", false);
    auto sent = json::parse(line.substr(0, line.size() - 1));
    ASSERT_TRUE(sent.has_value());
    const json::Value& vars = sent->at("params").at("context").at("environmentVariables");
    ASSERT_TRUE(vars.is_object());
    EXPECT_EQ(vars.size(), 41u);
    EXPECT_EQ(vars.at("VAR_39").get<std::string>(), "value 39");
    EXPECT_EQ(vars.at("path").get<std::string>(), "/lower");
}

} // namespace
} // namespace vh::term_ui
