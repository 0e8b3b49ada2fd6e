/*
 * Tests the parsing of server capabilities and the decoders for single protocol values. Capability
 * cases go through caps, which wraps a fragment in an initialize result, while the value tests
 * hand literal JSON to the decoders directly. Both mix good input with wrong types, to fix which
 * mistakes reject a value and which fall back to a default.
 */
#include "quorv-lsp/client/capabilities.h"

#include "quorv-lsp/client/values.h"

#include <gtest/gtest.h>

namespace quorv::lsp {
namespace {

// The fragment becomes the value of "capabilities" and need not be an object, so wrong types can
// be tested too.
std::optional<ServerCapabilities> caps(std::string_view inner)
{
    std::string result = R"({"capabilities":)" + std::string(inner) + "}";
    return parse_server_capabilities(LspJson{result});
}

TEST(ServerCapabilitiesParse, EmptyObjectGivesEveryDefault)
{
    EXPECT_EQ(caps("{}"), ServerCapabilities{});
    // An array in place of the object, and below it a result without the key, reject everything
    // instead of giving defaults.
    EXPECT_FALSE(caps("[]"));
    EXPECT_FALSE(parse_server_capabilities(LspJson{"{}"}));
}

TEST(ServerCapabilitiesParse, EncodingMustBeOneWeOffered)
{
    EXPECT_EQ(caps(R"({"positionEncoding":"utf-32"})")->position_encoding, PositionEncoding::Utf32);
    // A number is not a choice of encoding, so the default holds; the string "utf-8" is a choice,
    // and one that rejects the result.
    EXPECT_EQ(caps(R"({"positionEncoding":16})")->position_encoding, PositionEncoding::Utf16);
    EXPECT_FALSE(caps(R"({"positionEncoding":"utf-8"})"));
}

TEST(ServerCapabilitiesParse, DocumentSynchronisation)
{
    struct Case {
        std::string sync;
        SyncChange change;
        bool open_close;
        // Three outcomes: absent for no didSave, false for didSave without text, true for didSave
        // with text.
        std::optional<bool> save;
    };
    // The first three rows are the bare number form, the rest the object form. In the last row
    // neither 1 for a boolean nor "2" for a number is converted, so both settings stay off.
    const std::vector<Case> cases = {
        {"2", SyncChange::Incremental, true, std::nullopt},
        {"1", SyncChange::Full, true, std::nullopt},
        {"0", SyncChange::None, false, std::nullopt},
        {R"({"change":1})", SyncChange::Full, false, std::nullopt},
        {R"({"openClose":true,"change":2,"save":{}})", SyncChange::Incremental, true, false},
        {R"({"save":{"includeText":true}})", SyncChange::None, false, true},
        {R"({"save":true})", SyncChange::None, false, false},
        {R"({"openClose":1,"change":"2"})", SyncChange::None, false, std::nullopt},
    };
    for (const Case& c : cases) {
        // Adds the row's JSON to a failure message, since all rows share the same checks.
        SCOPED_TRACE(c.sync);
        auto parsed = caps(R"({"textDocumentSync":)" + c.sync + "}");
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->sync_change, c.change);
        EXPECT_EQ(parsed->sync_open_close, c.open_close);
        EXPECT_EQ(parsed->sync_save, c.save);
    }
}

TEST(ServerCapabilitiesParse, ProvidersAndTheirDetails)
{
    auto parsed = caps(R"({
        "hoverProvider": {}, "definitionProvider": false, "referencesProvider": 1,
        "renameProvider": {"prepareProvider": true}, "codeActionProvider": true,
        "executeCommandProvider": {"commands": ["a.fix", "b\u002erun"]},
        "signatureHelpProvider": {}, "inlayHintProvider": true,
        "semanticTokensProvider": {"legend": {"tokenTypes": ["type"], "tokenModifiers": 3},
                                   "full": {"delta": true}},
        "completionProvider": {"triggerCharacters": [".", 1], "resolveProvider": true}})");
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->hover);
    EXPECT_FALSE(parsed->definition);
    EXPECT_FALSE(parsed->references);
    EXPECT_TRUE(parsed->rename && parsed->prepare_rename);
    EXPECT_TRUE(parsed->code_action);
    EXPECT_FALSE(parsed->code_action_resolve);
    EXPECT_TRUE(parsed->execute_command);
    EXPECT_EQ(parsed->execute_commands, (std::vector<std::string>{"a.fix", "b.run"}));
    EXPECT_EQ(parsed->signature_help, SignatureHelpCapability{});
    // Present but false: hints are supported, resolving them is not. An absent value would fail
    // this check.
    EXPECT_EQ(parsed->inline_hints, false);
    // The number given for tokenModifiers becomes an empty list, and the token types survive.
    EXPECT_EQ(parsed->semantic_tokens_legend, (SemanticTokensLegend{{"type"}, {}}));
    EXPECT_TRUE(parsed->semantic_tokens_full && parsed->semantic_tokens_full_delta);
    EXPECT_FALSE(parsed->semantic_tokens_range);
    // The trigger list is empty because its second element is not a string; resolve is still read.
    EXPECT_EQ(parsed->completion, (CompletionCapability{{}, true}));

    // Plain true is not enough for signature help, and full tokens without a legend count for
    // nothing.
    auto bare = caps(R"({"signatureHelpProvider":true,
                         "semanticTokensProvider":{"full":true},"hoverProvider":null})");
    EXPECT_FALSE(bare->signature_help);
    EXPECT_FALSE(bare->semantic_tokens_legend || bare->semantic_tokens_full);
    EXPECT_FALSE(bare->hover);
}

TEST(ProtocolValues, IntegersAndPositions)
{
    auto position = [](std::string_view text) {
        return decode_position(LspJson{text});
    };
    EXPECT_EQ(position(R"({"line":3,"character":0})"), (LspPosition{3, 0}));
    // The integer reader accepts a leading plus, although JSON itself does not allow one.
    EXPECT_EQ(json_read_u64(LspJson{"+3"}), 3u);
    EXPECT_FALSE(position(R"({"line":3.0,"character":0})"));
    EXPECT_FALSE(position(R"({"line":"3","character":0})"));
    // This value is above the 64-bit maximum of about 1.8e19, so it must fail rather than wrap
    // around.
    EXPECT_FALSE(position(R"({"line":123456789012345678901,"character":0})"));
    EXPECT_FALSE(position(R"({"line":-1,"character":0})"));
    // A range whose end lies before its start is returned as it came, so code that uses ranges
    // cannot rely on their order.
    EXPECT_EQ(decode_range(
                  LspJson{R"({"start":{"line":2,"character":0},"end":{"line":1,"character":0}})"}),
              (LspRange{{2, 0}, {1, 0}}));
    EXPECT_EQ(json_read_i32(LspJson{"-5"}), -5);
    // One more than the largest 32-bit signed value, 2147483647.
    EXPECT_FALSE(json_read_i32(LspJson{"2147483648"}));
}

TEST(ProtocolValues, EditsMarkupAndLocations)
{
    const std::string range =
        R"({"start":{"line":0,"character":1},"end":{"line":0,"character":2}})";
    // An edit without newText fails the whole list instead of being skipped.
    EXPECT_FALSE(decode_text_edit_list(LspJson{"[{\"range\":" + range + "}]"}));
    EXPECT_EQ(decode_text_edit_list(LspJson{"[{\"range\":" + range + ",\"newText\":\"x\"}]"}),
              (std::vector<LspTextEdit>{{{{0, 1}, {0, 2}}, "x"}}));

    // When both are given, language wins over kind, and the text is treated as code.
    EXPECT_EQ(decode_markup_text(LspJson{R"({"language":"cpp","kind":"markdown","value":"v"})"}),
              (MarkupText{"v", MarkupFormat::Code, "cpp"}));
    EXPECT_EQ(decode_markup_text(LspJson{R"("plain")"}),
              (MarkupText{"plain", MarkupFormat::PlainText, {}}));
    EXPECT_FALSE(decode_markup_text(LspJson{R"({"kind":"html","value":"v"})"}));

    // The empty originSelectionRange is not a valid range, yet only the origin is lost and the
    // link still decodes.
    std::string link = R"({"targetUri":"file:///a","targetRange":)" + range +
                       R"(,"targetSelectionRange":)" + range + R"(,"originSelectionRange":{}})";
    auto location = decode_location(LspJson{link});
    ASSERT_TRUE(location);
    EXPECT_FALSE(location->origin_range);
    // A plain location has a single range, which fills both range fields of the result.
    EXPECT_EQ(decode_location(LspJson{R"({"uri":"file:///b","range":)" + range + "}"}),
              (LspLocation{"file:///b", {{0, 1}, {0, 2}}, {{0, 1}, {0, 2}}, std::nullopt}));
}

} // namespace
} // namespace quorv::lsp
