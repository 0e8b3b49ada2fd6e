// The engine against what Vim itself does with the same text, cursor and keys. The goldens are
// written by tools/gen_goldens.py running Vim; QUORV_SOURCE_DIR points at the checkout.

#include "quorv-core/text/utf8.h"
#include "quorv-vim/vim/vim_engine.h"
#include "quorv-vim/vim/vim_motion.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::vim {
namespace {

// Just enough JSON for the golden lines: objects, arrays, strings and integers.
struct Json {
    std::string text;
    long long number = 0;
    std::vector<Json> items;
    std::map<std::string, Json> fields;
    const Json& operator[](const std::string& key) const { return fields.at(key); }
};

struct JsonReader {
    std::string_view in;
    std::size_t at = 0;

    void space()
    {
        while (at < in.size() && (in[at] == ' ' || in[at] == '\n' || in[at] == '\t'))
            ++at;
    }
    std::string string()
    {
        std::string out;
        ++at; // opening quote
        while (at < in.size() && in[at] != '"') {
            if (in[at] != '\\') {
                out.push_back(in[at++]);
                continue;
            }
            const char escape = in[at + 1];
            at += 2;
            switch (escape) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case 'u':
                core::utf8_push(out, static_cast<char32_t>(
                                         std::stoul(std::string(in.substr(at, 4)), nullptr, 16)));
                at += 4;
                break;
            default: out.push_back(escape); break;
            }
        }
        ++at;
        return out;
    }
    Json value()
    {
        space();
        Json json;
        if (in[at] == '"') {
            json.text = string();
        } else if (in[at] == '{' || in[at] == '[') {
            const bool object = in[at] == '{';
            ++at;
            for (;;) {
                space();
                if (in[at] == '}' || in[at] == ']') {
                    ++at;
                    break;
                }
                if (in[at] == ',') {
                    ++at;
                    continue;
                }
                if (object) {
                    std::string key = string();
                    space();
                    ++at; // colon
                    json.fields[key] = value();
                } else {
                    json.items.push_back(value());
                }
            }
        } else {
            std::size_t used = 0;
            json.number = std::stoll(std::string(in.substr(at, 24)), &used);
            at += used;
        }
        return json;
    }
};

std::string mode_text(const VimEngine& engine)
{
    if (engine.mode == VimMode::Insert)
        return "i";
    if (!engine.visual)
        return "n";
    switch (*engine.visual) {
    case VisualKind::Char: return "v";
    case VisualKind::Line: return "V";
    case VisualKind::Block: return "\x16";
    }
    return "?";
}

void compare_golden_file(const std::string& name)
{
    const char* root = std::getenv("QUORV_SOURCE_DIR");
    ASSERT_NE(root, nullptr) << "QUORV_SOURCE_DIR must name the checkout";
    std::ifstream file(std::string(root) + "/quorv-vim/testdata/goldens/" + name);
    ASSERT_TRUE(file) << name;
    std::size_t cases = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.empty())
            continue;
        ++cases;
        JsonReader reader{line};
        const Json row = reader.value();
        const Json& input = row["case"];
        const Json& vim = row["vim"];

        // Vim's buffer always ends its last line; so does the document here.
        VimStringDocument doc(input["text"].text + "\n");
        const std::size_t start_line = static_cast<std::size_t>(input["line"].number - 1);
        const std::size_t start = doc.line_to_char(start_line) +
                                  static_cast<std::size_t>(input["col"].number - 1);
        doc.set_selection({start, start});
        VimEngine engine;
        VimShared shared;
        VimOutput out;
        const std::size_t last = vim_last_line(doc);
        // The view of Vim's 80x24 screen: 23 text rows.
        VimContext context{doc, out, 0, std::min<std::size_t>(last, 22)};
        std::string keys;
        for (const Json& chunk : input["keys"].items) {
            keys += chunk.text + " ";
            for (const VimKey& key : vim_key_notation_parse(chunk.text)) {
                vim_begin_typed_key(engine, shared);
                vim_feed_key(engine, shared, context, key);
                vim_run_queued_keys(engine, shared, context);
            }
        }
        const std::size_t cursor = vim_cursor(engine, context);
        const std::size_t cursor_line = vim_line_of(doc, cursor);
        const std::string where = "keys " + keys + "on:\n" + input["text"].text;
        std::string text = doc.text();
        text.pop_back();
        EXPECT_EQ(text, vim["text"].text) << where;
        EXPECT_EQ(cursor_line + 1, static_cast<std::size_t>(vim["line"].number)) << where;
        EXPECT_EQ(cursor - doc.line_to_char(cursor_line) + 1,
                  static_cast<std::size_t>(vim["col"].number))
            << where;
        EXPECT_EQ(mode_text(engine), vim["mode"].text) << where;
    }
    EXPECT_GT(cases, 0u);
}

TEST(VimGolden, MotionsMatchVim)
{
    compare_golden_file("motions.jsonl");
}

} // namespace
} // namespace quorv::vim
