/*
 * Pins the exact bytes of the messages built by the client text functions, since a misplaced comma
 * or brace would make a message unreadable to a server. The tests go from the initialize request
 * through document requests to notifications and finally replies to server requests. Expected
 * texts are assembled from shared prefixes and tails, and some checks compare just the end of a
 * message where its beginning is covered elsewhere. Member order and spacing therefore matter,
 * even where JSON would treat two texts as equal.
 */
#include "quorv-lsp/client/texts.h"

#include <gtest/gtest.h>

namespace quorv::lsp {
namespace {

// The capabilities we offer, between the dynamic-registration flag and the end of the message.
const std::string capabilities_tail =
    R"(,"relativePatternSupport":true},"semanticTokens":{"refreshSupport":true},)"
    R"("inlayHint":{"refreshSupport":true}},"window":{"workDoneProgress":true},)"
    R"("textDocument":{"publishDiagnostics":{"versionSupport":true,"tagSupport":{"valueSet":[1,2]}},)"
    R"("definition":{"linkSupport":true},"documentSymbol":{"hierarchicalDocumentSymbolSupport":true},)"
    R"("rename":{"prepareSupport":true},"documentHighlight":{},)"
    R"("signatureHelp":{"contextSupport":true,"signatureInformation":{"documentationFormat":)"
    R"(["plaintext","markdown"],"parameterInformation":{"labelOffsetSupport":true},)"
    R"("activeParameterSupport":true}},"codeAction":{"isPreferredSupport":true,)"
    R"("disabledSupport":true,"dataSupport":true,"resolveSupport":{"properties":["edit"]},)"
    R"("codeActionLiteralSupport":{"codeActionKind":{"valueSet":["","quickfix","refactor",)"
    R"("refactor.extract","refactor.inline","refactor.rewrite","source",)"
    R"("source.organizeImports","source.fixAll"]}}},"semanticTokens":{"requests":{"range":true,)"
    R"("full":{"delta":true}},"tokenTypes":["namespace","type","class","enum","interface",)"
    R"("struct","typeParameter","parameter","variable","property","enumMember","event",)"
    R"("function","method","macro","keyword","modifier","comment","string","number","regexp",)"
    R"("operator","decorator"],"tokenModifiers":["declaration","definition","readonly",)"
    R"("static","deprecated","abstract","async","modification","documentation",)"
    R"("defaultLibrary"],"formats":["relative"]},"hover":{"contentFormat":["markdown",)"
    R"("plaintext"]},"inlayHint":{"resolveSupport":{"properties":["tooltip","label.tooltip",)"
    R"("label.location","textEdits"]}},"completion":{"contextSupport":true,"completionItem":)"
    R"({"insertReplaceSupport":true,"labelDetailsSupport":true,"documentationFormat":)"
    R"(["markdown","plaintext"],"resolveSupport":{"properties":["documentation","detail",)"
    R"("additionalTextEdits"]}}}}}}})";

// Splits the expected message into head, watch flag and capabilities, so the cases spell out just
// the parts that depend on the parameters.
TEST(LspTexts, InitializeRequestIsByteExact)
{
    struct Case {
        InitializeParams params;
        std::string head;
        std::string watch;
    };
    // Written out again rather than shared with the implementation, so a change to the offered
    // capabilities has to be made in both places to pass.
    const std::string capabilities_head =
        R"(,"capabilities":{"general":{"positionEncodings":["utf-32","utf-16"]},)"
        R"("workspace":{"workspaceFolders":true,"configuration":true,"applyEdit":true,)"
        R"("workspaceEdit":{"documentChanges":true},"didChangeWatchedFiles":{"dynamicRegistration":)";
    // The first two cases differ in the watch flag alone. The third adds raw options, which must
    // land between the folders and the capabilities. The last has no process id, giving null, and
    // the root directory, whose folder name falls back to the path /.
    const std::vector<Case> cases = {
        {{7, "file:///w/proj", "/w/proj", std::nullopt, true},
         R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"processId":7,)"
         R"("rootUri":"file:///w/proj","workspaceFolders":[{"uri":"file:///w/proj","name":"proj"}])",
         "true"},
        {{7, "file:///w/proj", "/w/proj", std::nullopt, false},
         R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"processId":7,)"
         R"("rootUri":"file:///w/proj","workspaceFolders":[{"uri":"file:///w/proj","name":"proj"}])",
         "false"},
        {{7, "file:///w/proj", "/w/proj", R"({"a":1})", false},
         R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"processId":7,)"
         R"("rootUri":"file:///w/proj","workspaceFolders":[{"uri":"file:///w/proj","name":"proj"}],)"
         R"("initializationOptions":{"a":1})",
         "false"},
        {{std::nullopt, "file:///", "/", std::nullopt, false},
         R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"processId":null,)"
         R"("rootUri":"file:///","workspaceFolders":[{"uri":"file:///","name":"/"}])",
         "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        // The flag sits between the two capability parts without a separator, just as the
        // implementation appends it.
        EXPECT_EQ(lsp_initialize_text(c.params),
                  c.head + capabilities_head + c.watch + capabilities_tail);
    }
}

TEST(LspTexts, RequestTexts)
{
    // Starts each call with an empty buffer, so the result is one message and an untouched buffer
    // shows up as an empty string.
    auto text = [](LspRequest request, std::int32_t id = 7) {
        std::string out;
        lsp_append_request_text(out, id, "file:///a.rs", request);
        return out;
    };
    const std::string prefix = R"({"jsonrpc":"2.0","id":7,"method":")";
    // Ends after textDocument is closed but with params and the message open, so each expectation
    // supplies its own members and the final two braces.
    const std::string document = R"(","params":{"textDocument":{"uri":"file:///a.rs"})";
    EXPECT_EQ(text(LspRequest::hover({3, 4})), prefix + "textDocument/hover" + document +
                                                   R"(,"position":{"line":3,"character":4}}})");
    // Document symbols need no further members, so the closing braces follow the document
    // directly.
    EXPECT_EQ(text(LspRequest::document_symbols()),
              prefix + "textDocument/documentSymbol" + document + "}}");

    LspRequest format;
    format.kind = LspRequestKind::Formatting;
    // Relies on the defaults of a fresh request, a tab size of 4 and spaces for indentation.
    EXPECT_EQ(text(format), prefix + "textDocument/formatting" + document +
                                R"(,"options":{"tabSize":4,"insertSpaces":true}}})");
    // Setting a range changes two things at once: the method becomes rangeFormatting and a range
    // member follows the options.
    format.range = LspRange{{0, 0}, {1, 0}};
    EXPECT_EQ(text(format),
              prefix + "textDocument/rangeFormatting" + document +
                  R"(,"options":{"tabSize":4,"insertSpaces":true},"range":)"
                  R"({"start":{"line":0,"character":0},"end":{"line":1,"character":0}}}})");

    LspRequest actions;
    actions.kind = LspRequestKind::CodeAction;
    actions.range = LspRange{};
    // An empty diagnostics list must still be sent as an array.
    EXPECT_TRUE(text(actions).ends_with(R"("context":{"diagnostics":[]}}})"));
    // The source stays unset, so the expected text goes straight from message to code. The code is
    // quoted although it looks like a number, Warning is sent as 2, and both flags give the tags
    // in the order 1, 2.
    LspDiagnostic diagnostic;
    diagnostic.message = "m";
    diagnostic.code = "42";
    diagnostic.severity = DiagnosticSeverity::Warning;
    diagnostic.unnecessary = diagnostic.deprecated = true;
    actions.diagnostics = {diagnostic};
    EXPECT_TRUE(
        text(actions).ends_with(R"("message":"m","code":"42","severity":2,"tags":[1,2]}]}}})"));

    // A trigger by character is kind 2 and brings the character along.
    EXPECT_TRUE(text(LspRequest::completion({0, 1}, CompletionTrigger::Character, "."))
                    .ends_with(R"("context":{"triggerKind":2,"triggerCharacter":"."}}})"));

    LspRequest resolve;
    resolve.kind = LspRequestKind::CompletionItemResolve;
    // Without a stored item nothing may be written, not even the opening of a message.
    EXPECT_EQ(text(resolve), "");
    resolve.stored_json = std::make_shared<const std::string>(R"({"label":"x"})");
    // The stored item becomes the params themselves, with no textDocument around it, and the
    // document URI passed by the helper does not appear.
    EXPECT_EQ(
        text(resolve),
        R"({"jsonrpc":"2.0","id":7,"method":"completionItem/resolve","params":{"label":"x"}})");
}

TEST(LspTexts, NotificationsAndReplies)
{
    std::string settings;
    // Absent settings must appear as null, since the settings member is written either way.
    lsp_append_settings_text(settings, std::nullopt);
    EXPECT_EQ(
        settings,
        R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":null}})");
    std::string reply;
    // The id is raw JSON, so a string id is passed with its quotes and comes back unchanged.
    // Without a failure reason, applied is true and no reason is sent.
    lsp_append_apply_edit_reply(reply, R"("ab")", std::nullopt);
    EXPECT_EQ(reply, R"({"jsonrpc":"2.0","id":"ab","result":{"applied":true}})");
    std::string change;
    // The quote and the newline each turn into a two-character escape, which checks that the rope
    // text is escaped and not copied raw.
    lsp_append_full_change(change, "file:///a", 3, core::Rope("a\"\n"));
    EXPECT_EQ(change, R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":)"
                      R"({"textDocument":{"uri":"file:///a","version":3},"contentChanges":)"
                      R"([{"text":"a\"\n"}]}})");
}

TEST(LspTexts, ServerRequestsAnsweredByTheClient)
{
    // The spaces inside the beta value are deliberate: they show that a section is copied as
    // written and not reformatted.
    const std::optional<std::string> settings = R"({"alpha":{"beta": [1, 2]},"x":1})";
    const std::string folder = R"({"uri":"file:///w","name":"w"})";
    // Leaves the settings unset unless a case passes them, so the same helper covers a client
    // without configuration.
    auto answer = [&](std::string_view id, std::string_view method, std::string_view params,
                      const std::optional<std::string>& with = std::nullopt) {
        return answer_server_request(id, method, LspJson{params}, folder, with);
    };
    // Four items must give four results in order: the alpha object, the nested array, null for the
    // missing gamma, and the whole settings for the item without a section.
    EXPECT_EQ(answer("7", "workspace/configuration",
                     R"({"items":[{"section":"alpha"},{"section":"alpha.beta"},)"
                     R"({"section":"alpha.gamma"},{}]})",
                     settings),
              R"({"jsonrpc":"2.0","id":7,"result":[{"beta": [1, 2]},[1, 2],null,)" + *settings +
                  "]}");
    // Without settings an item still gets its null, so the result keeps one entry per item.
    EXPECT_EQ(answer("7", "workspace/configuration", R"({"items":[{}]})"),
              R"({"jsonrpc":"2.0","id":7,"result":[null]})");
    // Null params contain no items array, so this is an error rather than an empty result.
    EXPECT_EQ(answer("7", "workspace/configuration", "null"),
              R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"Invalid params"}})");
    EXPECT_EQ(answer(R"("a1")", "window/workDoneProgress/create", "{}"),
              R"({"jsonrpc":"2.0","id":"a1","result":null})");
    // The folder text is placed inside an array unchanged, as in the initialize request.
    EXPECT_EQ(answer("7", "workspace/workspaceFolders", "null"),
              R"({"jsonrpc":"2.0","id":7,"result":[)" + folder + "]}");
    // An unknown method gets an error reply that still carries the server's id.
    EXPECT_EQ(answer("7", "x/unknown", "null"),
              R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"Method not found"}})");
}

} // namespace
} // namespace quorv::lsp
