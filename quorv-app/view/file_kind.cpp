/*
 * Turns a bare file name into a kind, badge letters and a pair of tints, using two sorted key
 * tables that both point into one style table. file_kind_by_name drives the rest: it lower-cases
 * the name and tries ever more general rules, and the first that fits decides, except that a
 * licence or read-me stem may still replace a document style. The partial lookups answer nullopt
 * on a miss so that the chain can go on. The tables are constant and a result holds its own copy
 * of its letters, so nothing is kept between calls.
 */
#include "quorv-app/view/file_kind.h"

#include "quorv-core/text/utf8.h"
#include "quorv-syntax/language.h"

#include <algorithm>
#include <string>

namespace quorv::app {

namespace {

// One look a file can have. Key tables refer to these rows by position, counted from 0, so a row
// inserted or moved in k_styles silently changes the look of every key that points at or past it.
// Adding at the end, with the array count raised to match, leaves existing keys alone.
struct StyleRow {
    FileKind kind;
    // Filled on Badge rows only. The spelling has to match a row of k_badges in
    // file_kind_icon.cpp, because the letters are what picks the glyph there; letters without a
    // row draw nothing.
    std::string_view badge;
    std::uint32_t dark;
    std::uint32_t light;
};

// Key in lower case and without a leading dot for extensions; whole names keep their dots.
struct KeyRow {
    std::string_view key;
    // Position in k_styles, read without a bounds check, so it must stay below 76. The key "go"
    // holds 59, which is the row with the "GO" badge.
    std::uint16_t style;
};

// clang-format off
constexpr std::array<StyleRow, 76> k_styles{{
    {FileKind::Git, "", 0xF0806A, 0xC4442E},
    {FileKind::Lock, "", 0x80858F, 0x8A8F99},
    {FileKind::Manifest, "", 0xE57373, 0xC03A3A},
    {FileKind::Manifest, "", 0x9AA0AA, 0x5F6570},
    {FileKind::Manifest, "", 0xE79A6C, 0xB4551E},
    {FileKind::Manifest, "", 0x6CC4DC, 0x1C7F99},
    {FileKind::Manifest, "", 0x6CA6E0, 0x2F6FB0},
    {FileKind::Manifest, "", 0xB38BE6, 0x7246B5},
    {FileKind::Manifest, "", 0xE57373, 0xB23A3A},
    {FileKind::Manifest, "", 0xF0845E, 0xC4441E},
    {FileKind::Manifest, "", 0x5CB8E6, 0x1A78A8},
    {FileKind::Manifest, "", 0x7FA8D8, 0x3B6AA0},
    {FileKind::Manifest, "", 0xE0BD6A, 0x93700F},
    {FileKind::Manifest, "", 0x8FA6D6, 0x4A65A0},
    {FileKind::Script, "", 0x8CCB84, 0x3D7F35},
    {FileKind::ConfigFile, "", 0x9AA0AA, 0x5F6570},
    {FileKind::TextDoc, "", 0x8FB3D9, 0x44709E},
    {FileKind::List, "", 0x9AA0AA, 0x5F6570},
    {FileKind::SourceCode, "", 0x5CC6B8, 0x16806F},
    {FileKind::SourceCode, "", 0x5CB8E6, 0x1A78A8},
    {FileKind::SourceCode, "", 0x6C8FE0, 0x2A4FB0},
    {FileKind::SourceCode, "", 0x7CC38A, 0x2E8540},
    {FileKind::SourceCode, "", 0x72A8E0, 0x2F68A8},
    {FileKind::SourceCode, "", 0x7FA8D8, 0x3B6AA0},
    {FileKind::SourceCode, "", 0x8FA6D6, 0x4A65A0},
    {FileKind::SourceCode, "", 0x8F9BD8, 0x4D5AA0},
    {FileKind::SourceCode, "", 0x9B8BE0, 0x5A47B0},
    {FileKind::SourceCode, "", 0x9AA0AA, 0x5F6570},
    {FileKind::SourceCode, "", 0xB38BE6, 0x7246B5},
    {FileKind::SourceCode, "", 0xE0BD6A, 0x93700F},
    {FileKind::SourceCode, "", 0xE6C35C, 0x9A7A0E},
    {FileKind::SourceCode, "", 0xE38AC0, 0xA83E7F},
    {FileKind::SourceCode, "", 0xE68C66, 0xB04F24},
    {FileKind::TextDoc, "", 0x7CC38A, 0x2E8540},
    {FileKind::TextDoc, "", 0x72A8E0, 0x2F68A8},
    {FileKind::TextDoc, "", 0x9AA0AA, 0x5F6570},
    {FileKind::TextDoc, "", 0xE68C66, 0xB04F24},
    {FileKind::TextDoc, "", 0xE57373, 0xB23A3A},
    {FileKind::List, "", 0x5CC6B8, 0x16806F},
    {FileKind::List, "", 0x80858F, 0x8A8F99},
    {FileKind::Script, "", 0x72A8E0, 0x2F68A8},
    {FileKind::Script, "", 0x9AA0AA, 0x5F6570},
    {FileKind::Image, "", 0xB38BE6, 0x7246B5},
    {FileKind::Image, "", 0xE0BD6A, 0x93700F},
    {FileKind::Archive, "", 0xC9A06A, 0x8A6420},
    {FileKind::Audio, "", 0xE38AC0, 0xA83E7F},
    {FileKind::Video, "", 0xE57373, 0xB23A3A},
    {FileKind::Font, "", 0xE57373, 0xB23A3A},
    {FileKind::Binary, "", 0x9AA0AA, 0x5F6570},
    {FileKind::Binary, "", 0xE0BD6A, 0x93700F},
    {FileKind::Lock, "", 0xE0BD6A, 0x93700F},
    {FileKind::Json, "", 0xE0BD6A, 0x93700F},
    {FileKind::ConfigFile, "", 0xD89A6A, 0x9A5A25},
    {FileKind::ConfigFile, "", 0xE57373, 0xB23A3A},
    {FileKind::Markdown, "", 0x8FB3D9, 0x44709E},
    {FileKind::Env, "", 0xE0BD6A, 0x93700F},
    {FileKind::Manifest, "", 0x9B8BE0, 0x5A47B0},
    {FileKind::Spreadsheet, "", 0x7CC38A, 0x2E8540},
    {FileKind::Database, "", 0xE0BD6A, 0x93700F},
    {FileKind::Badge, "GO", 0x6CC4DC, 0x1C7F99},
    {FileKind::Badge, "ETS", 0x6C9FE0, 0x2D62B0},
    {FileKind::Badge, "TS", 0x6C9FE0, 0x2D62B0},
    {FileKind::Badge, "TEX", 0x7CC38A, 0x2E8540},
    {FileKind::Badge, "PY", 0x6CA6E0, 0x2F6FB0},
    {FileKind::Badge, "C", 0x8FA6D6, 0x4A65A0},
    {FileKind::Badge, "C++", 0x8FA6D6, 0x4A65A0},
    {FileKind::Badge, "C#", 0x9B8BE0, 0x5A47B0},
    {FileKind::Badge, "KT", 0xB38BE6, 0x7246B5},
    {FileKind::Badge, "JS", 0xE6C35C, 0x9A7A0E},
    {FileKind::Badge, "RB", 0xE57373, 0xB23A3A},
    {FileKind::Badge, "RS", 0xE79A6C, 0xB4551E},
    {FileKind::Badge, "SW", 0xF0845E, 0xC4441E},
    {FileKind::Badge, "JS", 0x61D0EC, 0x0E8AA8},
    {FileKind::Badge, "TS", 0x61D0EC, 0x0E8AA8},
    {FileKind::Java, "", 0xE08C5A, 0xA9521D},
    {FileKind::ProjectFile, "", 0x6FA3FF, 0x1769FC},
}};

// Full names that beat their extension: "package.json" gets manifest row 2 here, not the Json row
// 51 that "json" would give. find_key searches by halves, so rows must stay in byte order, where
// '-' sorts before '.' and '.' before letters: "package-lock.json", "package.json",
// "packages.lock.json". A misplaced row can make itself or its neighbours unfindable. The count
// must equal the number of rows, since a larger one leaves empty keys at the end, which breaks the
// order.
constexpr std::array<KeyRow, 109> k_whole_names{{
    {".git-blame-ignore-revs", 0}, {".gitattributes", 0}, {".gitconfig", 0}, {".gitignore", 0},
    {".gitkeep", 0}, {".gitmodules", 0}, {".go-version", 15}, {".java-version", 15},
    {".mailmap", 0}, {".node-version", 15}, {".python-version", 15}, {".ruby-version", 15},
    {".terraform-version", 15}, {".terraform.lock.hcl", 1}, {".tool-versions", 15},
    {"authors", 16}, {"brewfile", 14}, {"buck", 14}, {"build", 14}, {"build.bazel", 14},
    {"build.gradle", 7}, {"build.gradle.kts", 7}, {"build.sbt", 7}, {"build.zig.zon", 12},
    {"bun.lock", 1}, {"bun.lockb", 1}, {"cargo.lock", 1}, {"cargo.toml", 4}, {"cartfile", 9},
    {"cartfile.resolved", 1}, {"changelog", 16}, {"changes", 16}, {"cmakelists.txt", 14},
    {"codeowners", 17}, {"composer.json", 7}, {"composer.lock", 1}, {"conan.lock", 1},
    {"conanfile.py", 13}, {"conanfile.txt", 13}, {"configure", 14}, {"constraints.txt", 6},
    {"contributing", 16}, {"deno.json", 3}, {"deno.jsonc", 3}, {"deno.lock", 1}, {"dune", 14},
    {"dune-project", 7}, {"earthfile", 14}, {"flake.lock", 1}, {"gemfile", 8}, {"gemfile.lock", 1},
    {"gnumakefile", 14}, {"go.mod", 5}, {"go.sum", 1}, {"go.work", 5}, {"go.work.sum", 1},
    {"gradle.lockfile", 1}, {"gradlew", 14}, {"history", 16}, {"jenkinsfile", 14},
    {"justfile", 14}, {"makefile", 14}, {"manifest.toml", 1}, {"meson.build", 14},
    {"meson_options.txt", 14}, {"mix.exs", 7}, {"mix.lock", 1}, {"module.bazel", 14}, {"mvnw", 14},
    {"npm-shrinkwrap.json", 1}, {"owners", 17}, {"package-lock.json", 1}, {"package.json", 2},
    {"package.resolved", 1}, {"package.swift", 9}, {"packages.lock.json", 1}, {"pdm.lock", 1},
    {"pipfile", 6}, {"pipfile.lock", 1}, {"pixi.lock", 1}, {"pnpm-lock.yaml", 1}, {"podfile", 8},
    {"podfile.lock", 1}, {"poetry.lock", 1}, {"pom.xml", 7}, {"procfile", 14},
    {"project.toml", 11}, {"pubspec.lock", 1}, {"pubspec.yaml", 10}, {"pyproject.toml", 6},
    {"rakefile", 14}, {"rebar.config", 7}, {"rebar.lock", 1}, {"rust-toolchain", 15},
    {"sconscript", 14}, {"sconstruct", 14}, {"settings.gradle", 7}, {"settings.gradle.kts", 7},
    {"setup.cfg", 6}, {"setup.py", 6}, {"shard.lock", 1}, {"shard.yml", 12}, {"tiltfile", 14},
    {"uv.lock", 1}, {"vagrantfile", 14}, {"vcpkg.json", 13}, {"workspace", 14},
    {"workspace.bazel", 14}, {"yarn.lock", 1},
}};

// Extensions, and also the names of dot files without their dot, such as "bashrc" and
// "editorconfig", because extension_of strips it. The order rule of k_whole_names holds here too:
// a shorter key comes before a longer one it begins, and digits come before letters, as in "h",
// "h5", "haml". Were a key listed twice, only the first row would ever be found.
constexpr std::array<KeyRow, 514> k_extensions{{
    {"3gp", 46}, {"7z", 44}, {"a", 48}, {"aab", 44}, {"aac", 45}, {"ada", 21}, {"adb", 21},
    {"adoc", 16}, {"ads", 21}, {"ahk", 41}, {"ai", 43}, {"aif", 45}, {"aiff", 45}, {"apk", 44},
    {"apng", 42}, {"appimage", 44}, {"applescript", 41}, {"arb", 38}, {"arrow", 49}, {"asc", 50},
    {"asciidoc", 16}, {"asm", 27}, {"astro", 32}, {"atom", 32}, {"avi", 46}, {"avif", 42},
    {"avro", 49}, {"awk", 22}, {"axaml", 32}, {"babelrc", 15}, {"bash", 14}, {"bash_profile", 14},
    {"bashrc", 14}, {"bat", 40}, {"beam", 48}, {"bib", 16}, {"bicep", 28}, {"bin", 48},
    {"bmp", 42}, {"br", 44}, {"browserslistrc", 15}, {"bz2", 44}, {"c", 64}, {"cab", 44},
    {"cabal", 7}, {"caf", 45}, {"cairo", 27}, {"capnp", 18}, {"cbl", 22}, {"cc", 65}, {"cer", 50},
    {"cfg", 15}, {"cj", 29}, {"cjs", 68}, {"class", 48}, {"clj", 21}, {"cljc", 21}, {"cljs", 21},
    {"cls", 62}, {"cmake", 14}, {"cmd", 40}, {"cnf", 15}, {"cob", 22}, {"code-workspace", 75},
    {"coffee", 29}, {"conf", 15}, {"config", 15}, {"cpp", 65}, {"cpy", 22}, {"cr", 29},
    {"cr2", 42}, {"crate", 44}, {"crl", 50}, {"crt", 50}, {"cs", 66}, {"csh", 14}, {"cshtml", 32},
    {"csproj", 56}, {"csr", 50}, {"css", 22}, {"csv", 57}, {"csx", 66}, {"cts", 61}, {"cu", 65},
    {"cur", 42}, {"cxx", 65}, {"d", 29}, {"d2", 18}, {"dart", 19}, {"dat", 48}, {"db", 58},
    {"deb", 44}, {"der", 50}, {"desktop", 15}, {"dhall", 28}, {"dib", 42}, {"diff", 33},
    {"dll", 48}, {"dmg", 44}, {"dng", 42}, {"doc", 34}, {"docx", 34}, {"dot", 18}, {"dpr", 29},
    {"drawio", 43}, {"dts", 18}, {"dtsi", 18}, {"dtx", 62}, {"duckdb", 58}, {"dylib", 48},
    {"ear", 44}, {"editorconfig", 15}, {"edn", 21}, {"egg", 44}, {"ejs", 32}, {"el", 21},
    {"elc", 48}, {"elf", 48}, {"elm", 28}, {"entitlements", 15}, {"env", 55}, {"envrc", 14},
    {"eot", 47}, {"eps", 43}, {"epub", 34}, {"erb", 69}, {"erl", 28}, {"eslintrc", 15},
    {"ets", 60}, {"ex", 28}, {"excalidraw", 43}, {"exe", 48}, {"exr", 42}, {"exs", 28}, {"f", 22},
    {"f03", 22}, {"f08", 22}, {"f77", 22}, {"f90", 22}, {"f95", 22}, {"fbs", 18}, {"feather", 49},
    {"fig", 43}, {"fish", 14}, {"flac", 45}, {"flv", 46}, {"for", 22}, {"frag", 18}, {"fs", 26},
    {"fsproj", 56}, {"fsx", 26}, {"ftl", 38}, {"gd", 18}, {"gdshader", 18}, {"gem", 44},
    {"gemspec", 69}, {"geojson", 51}, {"gif", 42}, {"gleam", 28}, {"glsl", 18}, {"go", 59},
    {"godot", 15}, {"gohtml", 32}, {"gpg", 50}, {"gpx", 32}, {"gql", 31}, {"gradle", 28},
    {"graphql", 31}, {"groovy", 28}, {"gv", 18}, {"gz", 44}, {"h", 64}, {"h5", 49}, {"haml", 32},
    {"handlebars", 32}, {"har", 51}, {"hbs", 32}, {"hcl", 28}, {"hdf5", 49}, {"hdr", 42},
    {"heex", 28}, {"heic", 42}, {"heif", 42}, {"hh", 65}, {"hlsl", 18}, {"hpp", 65}, {"hrl", 28},
    {"hs", 28}, {"htaccess", 15}, {"htm", 32}, {"html", 32}, {"hx", 32}, {"hxx", 65}, {"icns", 42},
    {"ico", 42}, {"img", 44}, {"ini", 15}, {"ino", 65}, {"ipa", 44}, {"ipr", 75}, {"ipynb", 63},
    {"iso", 44}, {"j2", 32}, {"jade", 32}, {"jai", 29}, {"jar", 44}, {"java", 74}, {"jfif", 42},
    {"jinja", 32}, {"jinja2", 32}, {"jks", 50}, {"jl", 23}, {"jmod", 48}, {"jpe", 42},
    {"jpeg", 42}, {"jpg", 42}, {"js", 68}, {"json", 51}, {"json5", 51}, {"jsonc", 51},
    {"jsonl", 51}, {"jsonld", 51}, {"jsx", 72}, {"just", 14}, {"jxl", 42}, {"kdbx", 50},
    {"keep", 39}, {"key", 50}, {"keystore", 50}, {"kml", 32}, {"ko", 48}, {"ksh", 14}, {"kt", 67},
    {"kts", 67}, {"less", 22}, {"lha", 44}, {"lhs", 28}, {"lib", 48}, {"liquid", 32}, {"lisp", 21},
    {"litcoffee", 29}, {"lock", 1}, {"lockb", 1}, {"log", 35}, {"lpr", 29}, {"ltx", 62},
    {"lua", 20}, {"luau", 20}, {"lz", 44}, {"lz4", 44}, {"lzh", 44}, {"lzma", 44}, {"m", 24},
    {"m4a", 45}, {"m4v", 46}, {"mak", 14}, {"manifest", 32}, {"markdown", 54}, {"md", 54},
    {"mdb", 58}, {"mdx", 54}, {"mermaid", 18}, {"metal", 18}, {"mid", 45}, {"midi", 45},
    {"mjs", 68}, {"mk", 14}, {"mkv", 46}, {"ml", 28}, {"mli", 28}, {"mm", 24}, {"mmd", 18},
    {"mo", 38}, {"mov", 46}, {"move", 27}, {"mp3", 45}, {"mp4", 46}, {"mpeg", 46}, {"mpg", 46},
    {"msi", 44}, {"mts", 61}, {"mustache", 32}, {"mysql", 58}, {"ndjson", 51}, {"nef", 42},
    {"nfo", 35}, {"nim", 29}, {"nimble", 7}, {"nix", 28}, {"njk", 32}, {"node", 48}, {"npmrc", 15},
    {"npy", 49}, {"npz", 49}, {"nu", 14}, {"numbers", 57}, {"nunjucks", 32}, {"nupkg", 44},
    {"nuspec", 56}, {"nvmrc", 15}, {"o", 48}, {"obj", 48}, {"odin", 29}, {"odp", 36}, {"ods", 57},
    {"odt", 34}, {"oga", 45}, {"ogg", 45}, {"ogv", 46}, {"opam", 7}, {"opus", 45}, {"orc", 49},
    {"org", 16}, {"otf", 47}, {"out", 35}, {"p12", 50}, {"p7b", 50}, {"p7c", 50}, {"pages", 34},
    {"parquet", 49}, {"pas", 29}, {"patch", 33}, {"pbxproj", 9}, {"pcss", 22}, {"pdb", 48},
    {"pdf", 37}, {"pem", 50}, {"pfb", 47}, {"pfx", 50}, {"pgsql", 58}, {"php", 25}, {"phtml", 25},
    {"pickle", 49}, {"pkg", 44}, {"pkl", 49}, {"pl", 22}, {"plantuml", 18}, {"plist", 32},
    {"pm", 22}, {"png", 42}, {"po", 38}, {"podspec", 8}, {"pot", 38}, {"pp", 29}, {"ppt", 36},
    {"pptx", 36}, {"prettierrc", 15}, {"prisma", 31}, {"profile", 14}, {"properties", 15},
    {"props", 32}, {"proto", 18}, {"ps1", 40}, {"psd", 42}, {"psd1", 40}, {"psm1", 40},
    {"psql", 58}, {"psv", 57}, {"pub", 50}, {"pug", 32}, {"puml", 18}, {"purs", 28}, {"py", 63},
    {"pyc", 48}, {"pyd", 48}, {"pyi", 63}, {"pyo", 48}, {"pyw", 63}, {"pyx", 63}, {"qmd", 54},
    {"qoi", 42}, {"quorv-project", 75}, {"r", 23}, {"rake", 69}, {"rar", 44}, {"raw", 42},
    {"razor", 32}, {"rb", 69}, {"re", 28}, {"reg", 15}, {"res", 28}, {"resx", 38}, {"rkt", 21},
    {"rlib", 48}, {"rmd", 23}, {"rmeta", 48}, {"rpm", 44}, {"rs", 70}, {"rss", 32}, {"rst", 16},
    {"rtf", 35}, {"s", 27}, {"sass", 22}, {"sc", 28}, {"scala", 28}, {"scm", 21}, {"scpt", 41},
    {"scss", 22}, {"sed", 22}, {"service", 15}, {"sh", 14}, {"shader", 18}, {"sig", 50},
    {"sketch", 43}, {"slim", 32}, {"sln", 56}, {"snap", 44}, {"so", 48}, {"sol", 27}, {"sql", 58},
    {"sqlite", 58}, {"sqlite3", 58}, {"storyboard", 32}, {"strings", 38}, {"stringsdict", 38},
    {"sty", 62}, {"styl", 22}, {"stylelintrc", 15}, {"sublime-project", 75}, {"sv", 18},
    {"svelte", 32}, {"svg", 43}, {"svgz", 43}, {"svh", 18}, {"swift", 71}, {"tar", 44},
    {"targets", 32}, {"tbz", 44}, {"tbz2", 44}, {"tcl", 22}, {"tex", 62}, {"text", 35}, {"tf", 28},
    {"tfvars", 28}, {"tga", 42}, {"tgz", 44}, {"thrift", 18}, {"tif", 42}, {"tiff", 42},
    {"tmpl", 32}, {"toml", 52}, {"topojson", 51}, {"tpl", 32}, {"tres", 15}, {"ts", 61},
    {"tscn", 15}, {"tsv", 57}, {"tsx", 73}, {"ttc", 47}, {"ttf", 47}, {"twig", 32}, {"txt", 35},
    {"txz", 44}, {"typ", 16}, {"tzst", 44}, {"v", 18}, {"vb", 26}, {"vbe", 40}, {"vbproj", 56},
    {"vbs", 40}, {"vert", 18}, {"vh", 18}, {"vhd", 18}, {"vhdl", 18}, {"vim", 21}, {"vimrc", 21},
    {"vsix", 44}, {"vue", 32}, {"war", 44}, {"wasm", 48}, {"wav", 45}, {"webm", 46},
    {"webmanifest", 51}, {"webp", 42}, {"wgsl", 18}, {"whl", 44}, {"wma", 45}, {"wmv", 46},
    {"woff", 47}, {"woff2", 47}, {"wsdl", 32}, {"wsf", 40}, {"wxml", 32}, {"wxs", 30},
    {"wxss", 22}, {"xaml", 32}, {"xcconfig", 15}, {"xcf", 43}, {"xcscheme", 32}, {"xcstrings", 38},
    {"xcworkspacedata", 32}, {"xhtml", 32}, {"xib", 32}, {"xlf", 38}, {"xliff", 38}, {"xls", 57},
    {"xlsx", 57}, {"xml", 32}, {"xpi", 44}, {"xsd", 32}, {"xsl", 32}, {"xslt", 32}, {"xz", 44},
    {"yaml", 53}, {"yarnrc", 15}, {"yml", 53}, {"z", 44}, {"zig", 29}, {"zip", 44},
    {"zprofile", 14}, {"zsh", 14}, {"zshrc", 14}, {"zst", 44}, {"zstd", 44},
}};

// clang-format on

constexpr std::uint32_t k_grey_dark = 0x9AA0AA;
// The grey pair repeats the tints of the grey SourceCode row 27 for styles built in code, so
// changing one place does not change the other.
constexpr std::uint32_t k_grey_light = 0x5F6570;
// The document pair equals the Markdown row 54, so "readme.md" and "guide.md" share their tints
// although their kinds differ.
constexpr std::uint32_t k_doc_dark = 0x8FB3D9;
constexpr std::uint32_t k_doc_light = 0x44709E;
// The gold pair equals the Env row 55. ".env" gets its tints from that row and ".env.local" from
// these constants, so the two must change together to keep matching.
constexpr std::uint32_t k_gold_dark = 0xE0BD6A;
constexpr std::uint32_t k_gold_light = 0x93700F;

// Binary search for an exact key, built into a style through file_kind_style. It takes about seven
// comparisons for the whole names and nine or ten for the extensions, and gives nullopt when the
// key is absent.
template <std::size_t N>
std::optional<FileKindStyle> find_key(const std::array<KeyRow, N>& rows, std::string_view key)
{
    const auto it =
        std::lower_bound(rows.begin(), rows.end(), key,
                         [](const KeyRow& row, std::string_view k) { return row.key < k; });
    // lower_bound stops at the first key not below the one sought, which need not be equal: "tsw"
    // stops at "tsx". The end test has to come first, since a key above the last row gives an
    // iterator that must not be read.
    if (it == rows.end() || it->key != key)
        return std::nullopt;
    const StyleRow& style = k_styles[it->style];
    return file_kind_style(style.kind, style.badge, style.dark, style.light);
}

// Expects both arguments in lower case, with `stem` being the part of `name` before its first dot.
bool is_docker_name(std::string_view name, std::string_view stem)
{
    if (name == "dockerfile" || name == "containerfile" || name == ".dockerignore")
        return true;
    // Takes variants on either side, such as "dockerfile.dev" and "web.dockerfile".
    if (name.size() > 10 && (name.starts_with("dockerfile.") || name.ends_with(".dockerfile")))
        return true;
    // Only the first and last parts are tested, so "docker-compose.prod.yml" and
    // "compose.override.yaml" count while "compose.json" does not.
    return (stem == "compose" || stem == "docker-compose") &&
           (name.ends_with(".yml") || name.ends_with(".yaml"));
}

/// The extension looked up for a name: a dot file's rest when it holds no further dot, else
/// what follows the last dot, else the whole name.
std::string_view extension_of(std::string_view name)
{
    // ".npmrc" gives "npmrc", which has its own row. The search for a second dot starts at 1 to
    // pass over the leading one; ".eslintrc.json" has a second, so it falls through and gives
    // "json".
    if (name.starts_with('.') && name.find('.', 1) == std::string_view::npos)
        return name.substr(1);
    // Only the last part counts, so "a.tar.gz" gives "gz". A name without a dot is looked up
    // whole, which lets a file called just "bashrc" find its row. A trailing dot gives an empty
    // view, which matches no key.
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

} // namespace

// Every style made in this file passes through here, so the limit on letters is kept in one place.
FileKindStyle file_kind_style(FileKind kind, std::string_view badge, std::uint32_t dark,
                              std::uint32_t light)
{
    FileKindStyle style;
    style.kind = kind;
    style.letter_count = static_cast<std::uint8_t>(std::min<std::size_t>(badge.size(), 3));
    // Copies the letters, so the style stays valid after the text behind `badge` is gone. Unused
    // places remain zero, which the member-wise == of FileKindStyle relies on to find equal badges
    // equal.
    std::copy_n(badge.begin(), style.letter_count, style.letters.begin());
    style.dark = dark;
    style.light = light;
    return style;
}

// A dot in any position counts, so ".gitignore" gives true.
bool text_contains_dot(std::string_view text)
{
    return text.find('.') != std::string_view::npos;
}

// Wants the bare extension: "PNG" and ".png" both miss, while "png" finds the Image row 42.
std::optional<FileKindStyle> file_kind_by_extension(std::string_view extension)
{
    return find_key(k_extensions, extension);
}

// Asks the syntax registry when the extension table has no answer, then goes back to that table
// with the language's own first extension, so that a file recognised by other means looks like its
// usual siblings.
std::optional<FileKindStyle> file_kind_by_language(std::string_view name)
{
    const syntax::LanguageDef& language = syntax::syntax_language_by_name(name);
    // Compares addresses, not contents: this works as long as the registry answers with the very
    // object that plain_text_language returns. Plain text counts as no answer, which leaves the
    // stem rules and the default their turn.
    if (&language == &syntax::plain_text_language())
        return std::nullopt;
    // The list may be empty, so its first element is read only after this test. An extension
    // without a row in k_extensions is no failure; it drops to the grey source style below.
    if (!language.extensions.empty()) {
        if (std::optional<FileKindStyle> style =
                file_kind_by_extension(*language.extensions.begin()))
            return style;
    }
    return file_kind_style(FileKind::SourceCode, {}, k_grey_dark, k_grey_light);
}

// Expects a lower-case stem. Licence and read-me names match by prefix, so "license-mit" and
// "readme_old" count, whereas "copying" and "notice" must match exactly and "notices" does not.
std::optional<FileKindStyle> file_kind_by_stem(std::string_view stem)
{
    if ((stem.size() >= 7 && (stem.starts_with("license") || stem.starts_with("licence"))) ||
        stem == "copying")
        return file_kind_style(FileKind::License, {}, k_gold_dark, k_gold_light);
    if (stem == "notice")
        return file_kind_style(FileKind::TextDoc, {}, k_doc_dark, k_doc_light);
    if (stem.starts_with("readme"))
        return file_kind_style(FileKind::Readme, {}, k_doc_dark, k_doc_light);
    return std::nullopt;
}

// The order of the steps is the rule: each early return hides all the later ones, so a new special
// case belongs above the general rule it is meant to beat.
FileKindStyle file_kind_by_name(std::string_view original)
{
    // Owns the lower-cased text that `name` and `stem` view, so it has to outlive both. The
    // language lookup below is the one step given the original spelling.
    const std::string lowered = core::ascii_lower(original);
    const std::string_view name = lowered;
    // Without a dot the stem is the whole name. A dot file has an empty stem, so ".readme" never
    // matches a stem rule.
    const std::string_view stem = name.substr(0, name.find('.'));

    // Runs before the extension lookup, which would show "docker-compose.yml" as an ordinary yml
    // file and "dockerfile.py" with a "PY" badge.
    if (is_docker_name(name, stem))
        return file_kind_style(FileKind::Docker, {}, 0x5AA9E6, 0x1D63B8);
    if (std::optional<FileKindStyle> whole = find_key(k_whole_names, name))
        return *whole;
    // Catches the variants a fixed list cannot hold, such as "requirements-dev.txt" and
    // "requirements.in". The tints repeat manifest row 6, which "pyproject.toml" uses, so both
    // need the same change.
    if (stem.starts_with("requirements") && stem.size() >= 12 &&
        (name.ends_with(".txt") || name.ends_with(".in")))
        return file_kind_style(FileKind::Manifest, {}, 0x6CA6E0, 0x2F6FB0);
    // In ".env.local" the last part is "local", which says nothing about the kind, so the prefix
    // decides. Plain ".env" is not caught here and finds the "env" key instead.
    if (name.starts_with(".env."))
        return file_kind_style(FileKind::Env, {}, k_gold_dark, k_gold_light);

    // The table is asked before the registry, so a row in k_extensions overrides whatever language
    // the registry would name.
    std::optional<FileKindStyle> style = file_kind_by_extension(extension_of(name));
    if (!style)
        style = file_kind_by_language(original);
    // The stem may replace only a missing style or a document one. "license.md" turns from
    // Markdown into License and "readme.txt" from TextDoc into Readme, but "license.py" keeps its
    // "PY" badge, since a source file that merely has such a name is still source.
    if (!style || style->kind == FileKind::TextDoc || style->kind == FileKind::Markdown) {
        if (std::optional<FileKindStyle> by_stem = file_kind_by_stem(stem))
            style = by_stem;
    }
    // The default has a light tint of its own, 0x6B707A, and not k_grey_light, so an unknown file
    // differs slightly from grey source code in light themes.
    return style.value_or(file_kind_style(FileKind::File, {}, k_grey_dark, 0x6B707A));
}

} // namespace quorv::app
