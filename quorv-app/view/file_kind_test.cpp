/*
 * Checks the lookups that turn a file name, an extension or a language match into a kind, badge
 * letters and two tints. Two tables hold the expected styles, each group packing its keys into one
 * string that for_each_key splits and counts. The first test runs every key through the lookups
 * and compares the totals. The other two cover names that need more than a table entry: which rule
 * wins when several could apply, and the fallback to the language registry.
 */
#include "quorv-app/view/file_kind.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

/// One group of the listed names or extensions, all sharing a kind and tints.
struct ListedGroup {
    FileKind kind;
    // Empty except in the Badge groups, where it holds the one to three letters to draw. Two
    // groups may share letters and differ in tint, as JS does for js and for jsx.
    std::string_view badge;
    std::uint32_t dark;
    std::uint32_t light;
    // Lower-case keys with one space between them and none in front: a leading or doubled space
    // would hand an empty key to the checks. Text split over several literals is joined by the
    // compiler without a separator, so each literal but the last must end in a space, or "mmd" and
    // "plantuml" would become "mmdplantuml".
    std::string_view keys;
};

// clang-format off
const ListedGroup k_listed_names[] = {
    {FileKind::Git, "", 0xF0806A, 0xC4442E,
     ".git-blame-ignore-revs .gitattributes .gitconfig .gitignore .gitkeep "
     ".gitmodules .mailmap"},
    {FileKind::Lock, "", 0x80858F, 0x8A8F99,
     ".terraform.lock.hcl bun.lock bun.lockb cargo.lock cartfile.resolved "
     "composer.lock conan.lock deno.lock flake.lock gemfile.lock go.sum go.work.sum "
     "gradle.lockfile manifest.toml mix.lock npm-shrinkwrap.json package-lock.json "
     "package.resolved packages.lock.json pdm.lock pipfile.lock pixi.lock "
     "pnpm-lock.yaml podfile.lock poetry.lock pubspec.lock rebar.lock shard.lock "
     "uv.lock yarn.lock"},
    {FileKind::Manifest, "", 0xE57373, 0xC03A3A,
     "package.json"},
    {FileKind::Manifest, "", 0x9AA0AA, 0x5F6570,
     "deno.json deno.jsonc"},
    {FileKind::Manifest, "", 0xE79A6C, 0xB4551E,
     "cargo.toml"},
    {FileKind::Manifest, "", 0x6CC4DC, 0x1C7F99,
     "go.mod go.work"},
    {FileKind::Manifest, "", 0x6CA6E0, 0x2F6FB0,
     "constraints.txt pipfile pyproject.toml setup.cfg setup.py"},
    {FileKind::Manifest, "", 0xB38BE6, 0x7246B5,
     "build.gradle build.gradle.kts build.sbt composer.json dune-project mix.exs "
     "pom.xml rebar.config settings.gradle settings.gradle.kts"},
    {FileKind::Manifest, "", 0xE57373, 0xB23A3A,
     "gemfile podfile"},
    {FileKind::Manifest, "", 0xF0845E, 0xC4441E,
     "cartfile package.swift"},
    {FileKind::Manifest, "", 0x5CB8E6, 0x1A78A8,
     "pubspec.yaml"},
    {FileKind::Manifest, "", 0x7FA8D8, 0x3B6AA0,
     "project.toml"},
    {FileKind::Manifest, "", 0xE0BD6A, 0x93700F,
     "build.zig.zon shard.yml"},
    {FileKind::Manifest, "", 0x8FA6D6, 0x4A65A0,
     "conanfile.py conanfile.txt vcpkg.json"},
    {FileKind::Script, "", 0x8CCB84, 0x3D7F35,
     "brewfile buck build build.bazel cmakelists.txt configure dune earthfile "
     "gnumakefile gradlew jenkinsfile justfile makefile meson.build meson_options.txt "
     "module.bazel mvnw procfile rakefile sconscript sconstruct tiltfile vagrantfile "
     "workspace workspace.bazel"},
    {FileKind::ConfigFile, "", 0x9AA0AA, 0x5F6570,
     ".go-version .java-version .node-version .python-version .ruby-version "
     ".terraform-version .tool-versions rust-toolchain"},
    {FileKind::TextDoc, "", 0x8FB3D9, 0x44709E,
     "authors changelog changes contributing history"},
    {FileKind::List, "", 0x9AA0AA, 0x5F6570,
     "codeowners owners"},
};

// Extensions are written without the dot. Each may stand under one style only: the lookup returns
// a single style, so a key listed with two would fail for one of them. Some entries are dot-file
// names less their dot, such as bashrc, whose style the second test expects for .bashrc.
const ListedGroup k_listed_extensions[] = {
    {FileKind::SourceCode, "", 0x5CC6B8, 0x16806F,
     "capnp d2 dot dts dtsi fbs frag gd gdshader glsl gv hlsl mermaid metal mmd "
     "plantuml proto puml shader sv svh thrift v vert vh vhd vhdl wgsl"},
    {FileKind::SourceCode, "", 0x5CB8E6, 0x1A78A8,
     "dart"},
    {FileKind::SourceCode, "", 0x6C8FE0, 0x2A4FB0,
     "lua luau"},
    {FileKind::SourceCode, "", 0x7CC38A, 0x2E8540,
     "ada adb ads clj cljc cljs edn el lisp rkt scm vim vimrc"},
    {FileKind::SourceCode, "", 0x72A8E0, 0x2F68A8,
     "awk cbl cob cpy css f f03 f08 f77 f90 f95 for less pcss pl pm sass scss sed "
     "styl tcl wxss"},
    {FileKind::SourceCode, "", 0x7FA8D8, 0x3B6AA0,
     "jl r rmd"},
    {FileKind::SourceCode, "", 0x8FA6D6, 0x4A65A0,
     "m mm"},
    {FileKind::SourceCode, "", 0x8F9BD8, 0x4D5AA0,
     "php phtml"},
    {FileKind::SourceCode, "", 0x9B8BE0, 0x5A47B0,
     "fs fsx vb"},
    {FileKind::SourceCode, "", 0x9AA0AA, 0x5F6570,
     "asm cairo move s sol"},
    {FileKind::SourceCode, "", 0xB38BE6, 0x7246B5,
     "bicep dhall elm erl ex exs gleam gradle groovy hcl heex hrl hs lhs ml mli nix "
     "purs re res sc scala tf tfvars"},
    {FileKind::SourceCode, "", 0xE0BD6A, 0x93700F,
     "cj coffee cr d dpr jai litcoffee lpr nim odin pas pp zig"},
    {FileKind::SourceCode, "", 0xE6C35C, 0x9A7A0E,
     "wxs"},
    {FileKind::SourceCode, "", 0xE38AC0, 0xA83E7F,
     "gql graphql prisma"},
    {FileKind::SourceCode, "", 0xE68C66, 0xB04F24,
     "astro atom axaml cshtml ejs gohtml gpx haml handlebars hbs htm html hx j2 jade "
     "jinja jinja2 kml liquid manifest mustache njk nunjucks plist props pug razor "
     "rss slim storyboard svelte targets tmpl tpl twig vue wsdl wxml xaml xcscheme "
     "xcworkspacedata xhtml xib xml xsd xsl xslt"},
    {FileKind::TextDoc, "", 0x7CC38A, 0x2E8540,
     "diff patch"},
    {FileKind::TextDoc, "", 0x72A8E0, 0x2F68A8,
     "doc docx epub odt pages"},
    {FileKind::TextDoc, "", 0x8FB3D9, 0x44709E,
     "adoc asciidoc bib org rst typ"},
    {FileKind::TextDoc, "", 0x9AA0AA, 0x5F6570,
     "log nfo out rtf text txt"},
    {FileKind::TextDoc, "", 0xE68C66, 0xB04F24,
     "odp ppt pptx"},
    {FileKind::TextDoc, "", 0xE57373, 0xB23A3A,
     "pdf"},
    {FileKind::List, "", 0x5CC6B8, 0x16806F,
     "arb ftl mo po pot resx strings stringsdict xcstrings xlf xliff"},
    {FileKind::List, "", 0x80858F, 0x8A8F99,
     "keep"},
    {FileKind::Script, "", 0x72A8E0, 0x2F68A8,
     "bat cmd ps1 psd1 psm1 vbe vbs wsf"},
    {FileKind::Script, "", 0x8CCB84, 0x3D7F35,
     "bash bash_profile bashrc cmake csh envrc fish just ksh mak mk nu profile sh "
     "zprofile zsh zshrc"},
    {FileKind::Script, "", 0x9AA0AA, 0x5F6570,
     "ahk applescript scpt"},
    {FileKind::Image, "", 0xB38BE6, 0x7246B5,
     "apng avif bmp cr2 cur dib dng exr gif hdr heic heif icns ico jfif jpe jpeg jpg "
     "jxl nef png psd qoi raw tga tif tiff webp"},
    {FileKind::Image, "", 0xE0BD6A, 0x93700F,
     "ai drawio eps excalidraw fig sketch svg svgz xcf"},
    {FileKind::Archive, "", 0xC9A06A, 0x8A6420,
     "7z aab apk appimage br bz2 cab crate deb dmg ear egg gem gz img ipa iso jar lha "
     "lz lz4 lzh lzma msi nupkg pkg rar rpm snap tar tbz tbz2 tgz txz tzst vsix war "
     "whl xpi xz z zip zst zstd"},
    {FileKind::Audio, "", 0xE38AC0, 0xA83E7F,
     "aac aif aiff caf flac m4a mid midi mp3 oga ogg opus wav wma"},
    {FileKind::Video, "", 0xE57373, 0xB23A3A,
     "3gp avi flv m4v mkv mov mp4 mpeg mpg ogv webm wmv"},
    {FileKind::Font, "", 0xE57373, 0xB23A3A,
     "eot otf pfb ttc ttf woff woff2"},
    {FileKind::Binary, "", 0x9AA0AA, 0x5F6570,
     "a beam bin class dat dll dylib elc elf exe jmod ko lib node o obj pdb pyc pyd "
     "pyo rlib rmeta so wasm"},
    {FileKind::Binary, "", 0xE0BD6A, 0x93700F,
     "arrow avro feather h5 hdf5 npy npz orc parquet pickle pkl"},
    {FileKind::Lock, "", 0x80858F, 0x8A8F99,
     "lock lockb"},
    {FileKind::Lock, "", 0xE0BD6A, 0x93700F,
     "asc cer crl crt csr der gpg jks kdbx key keystore p12 p7b p7c pem pfx pub sig"},
    {FileKind::Json, "", 0xE0BD6A, 0x93700F,
     "geojson har json json5 jsonc jsonl jsonld ndjson topojson webmanifest"},
    {FileKind::ConfigFile, "", 0x9AA0AA, 0x5F6570,
     "babelrc browserslistrc cfg cnf conf config desktop editorconfig entitlements "
     "eslintrc godot htaccess ini npmrc nvmrc prettierrc properties reg service "
     "stylelintrc tres tscn xcconfig yarnrc"},
    {FileKind::ConfigFile, "", 0xD89A6A, 0x9A5A25,
     "toml"},
    {FileKind::ConfigFile, "", 0xE57373, 0xB23A3A,
     "yaml yml"},
    {FileKind::Markdown, "", 0x8FB3D9, 0x44709E,
     "markdown md mdx qmd"},
    {FileKind::Env, "", 0xE0BD6A, 0x93700F,
     "env"},
    {FileKind::Manifest, "", 0x9B8BE0, 0x5A47B0,
     "csproj fsproj nuspec sln vbproj"},
    {FileKind::Manifest, "", 0xB38BE6, 0x7246B5,
     "cabal nimble opam"},
    {FileKind::Manifest, "", 0xE57373, 0xB23A3A,
     "podspec"},
    {FileKind::Manifest, "", 0xF0845E, 0xC4441E,
     "pbxproj"},
    {FileKind::Spreadsheet, "", 0x7CC38A, 0x2E8540,
     "csv numbers ods psv tsv xls xlsx"},
    {FileKind::Database, "", 0xE0BD6A, 0x93700F,
     "db duckdb mdb mysql pgsql psql sql sqlite sqlite3"},
    {FileKind::Badge, "GO", 0x6CC4DC, 0x1C7F99,
     "go"},
    {FileKind::Badge, "ETS", 0x6C9FE0, 0x2D62B0,
     "ets"},
    {FileKind::Badge, "TS", 0x6C9FE0, 0x2D62B0,
     "cts mts ts"},
    {FileKind::Badge, "TEX", 0x7CC38A, 0x2E8540,
     "cls dtx ltx sty tex"},
    {FileKind::Badge, "PY", 0x6CA6E0, 0x2F6FB0,
     "ipynb py pyi pyw pyx"},
    {FileKind::Badge, "C", 0x8FA6D6, 0x4A65A0,
     "c h"},
    {FileKind::Badge, "C++", 0x8FA6D6, 0x4A65A0,
     "cc cpp cu cxx hh hpp hxx ino"},
    {FileKind::Badge, "C#", 0x9B8BE0, 0x5A47B0,
     "cs csx"},
    {FileKind::Badge, "KT", 0xB38BE6, 0x7246B5,
     "kt kts"},
    {FileKind::Badge, "JS", 0xE6C35C, 0x9A7A0E,
     "cjs js mjs"},
    {FileKind::Badge, "RB", 0xE57373, 0xB23A3A,
     "erb gemspec rake rb"},
    {FileKind::Badge, "RS", 0xE79A6C, 0xB4551E,
     "rs"},
    {FileKind::Badge, "SW", 0xF0845E, 0xC4441E,
     "swift"},
    {FileKind::Badge, "JS", 0x61D0EC, 0x0E8AA8,
     "jsx"},
    {FileKind::Badge, "TS", 0x61D0EC, 0x0E8AA8,
     "tsx"},
    {FileKind::Java, "", 0xE08C5A, 0xA9521D,
     "java"},
    {FileKind::ProjectFile, "", 0x6FA3FF, 0x1769FC,
     "code-workspace ipr quorv-project sublime-project"},
};

// clang-format on

template <typename Check>
std::size_t for_each_key(const ListedGroup& group, Check check)
{
    // For "go.mod go.work" the first space is at 6, giving the key from 0 to 6 and a new start of
    // 7; no space follows, so the second key runs to the end at 14. The start then becomes 15,
    // past the size, and the loop ends with a count of 2. An empty string calls nothing and
    // returns 0.
    std::size_t count = 0;
    std::size_t start = 0;
    while (start < group.keys.size()) {
        std::size_t end = group.keys.find(' ', start);
        // The last key has no space after it. Without this the end would stay at npos, and end + 1
        // would wrap to 0 and start the list over without end.
        if (end == std::string_view::npos)
            end = group.keys.size();
        check(group.keys.substr(start, end - start));
        ++count;
        start = end + 1;
    }
    return count;
}

TEST(FileKind, EveryListedNameAndExtension)
{
    std::size_t names = 0;
    for (const ListedGroup& group : k_listed_names) {
        const FileKindStyle expected =
            file_kind_style(group.kind, group.badge, group.dark, group.light);
        names += for_each_key(group, [&](std::string_view name) {
            // The whole name has to win over its extension: package.json is expected as Manifest
            // although json alone gives Json, and cmakelists.txt as Script although txt alone
            // gives TextDoc.
            EXPECT_EQ(file_kind_by_name(name), expected) << name;
            std::string upper(name);
            for (char& c : upper)
                c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            EXPECT_EQ(file_kind_by_name(upper), expected) << upper;
        });
    }
    // The loop checks only the keys it meets; the total also catches a key dropped from the table.
    // Adding or removing a name means changing this number.
    EXPECT_EQ(names, 109U);

    std::size_t extensions = 0;
    for (const ListedGroup& group : k_listed_extensions) {
        const FileKindStyle expected =
            file_kind_style(group.kind, group.badge, group.dark, group.light);
        extensions += for_each_key(group, [&](std::string_view extension) {
            EXPECT_EQ(file_kind_by_extension(extension), expected) << extension;
            // The stem "file" is in neither table, so the name has no entry of its own and has to
            // be resolved through what follows the dot.
            EXPECT_EQ(file_kind_by_name("file." + std::string(extension)), expected) << extension;
        });
    }
    EXPECT_EQ(extensions, 514U);
    EXPECT_EQ(file_kind_by_extension("RS"), std::nullopt) << "callers lower-case the extension";
}

// Many rows come in near pairs that mark where a rule stops. compose.yml is Docker but
// compose.json falls to Json; license.txt is License but license.json is Json; copying.txt is
// License while copyingx is a plain File, so a shared prefix is not enough.
TEST(FileKind, NamesBeyondTheTables)
{
    // The rows leave out the light tint. The dark one can decide a case where kind and badge
    // cannot: NOTICE.txt and an ordinary .txt are both TextDoc, but 0x8FB3D9 is expected here and
    // the txt group has 0x9AA0AA. In the same way main.tsx and index.d.ts share the letters TS and
    // differ only in tint.
    const struct {
        std::string_view name;
        FileKind kind;
        std::string_view badge;
        std::uint32_t dark;
    } cases[] = {
        {"Dockerfile", FileKind::Docker, "", 0x5AA9E6},
        {"dockerfile.prod", FileKind::Docker, "", 0x5AA9E6},
        {"api.dockerfile", FileKind::Docker, "", 0x5AA9E6},
        {"docker-compose.override.yaml", FileKind::Docker, "", 0x5AA9E6},
        {"compose.yml", FileKind::Docker, "", 0x5AA9E6},
        {"compose.json", FileKind::Json, "", 0xE0BD6A},
        {"README.md", FileKind::Readme, "", 0x8FB3D9},
        {"readme.rs", FileKind::Badge, "RS", 0xE79A6C},
        {"LICENSE", FileKind::License, "", 0xE0BD6A},
        {"license.txt", FileKind::License, "", 0xE0BD6A},
        {"licence-MIT", FileKind::License, "", 0xE0BD6A},
        {"license.json", FileKind::Json, "", 0xE0BD6A},
        {"NOTICE.txt", FileKind::TextDoc, "", 0x8FB3D9},
        {"notices", FileKind::File, "", 0x9AA0AA},
        {"copying.txt", FileKind::License, "", 0xE0BD6A},
        {"copyingx", FileKind::File, "", 0x9AA0AA},
        {".bashrc", FileKind::Script, "", 0x8CCB84},
        {".hidden.rs", FileKind::Badge, "RS", 0xE79A6C},
        {"archive.tar.gz", FileKind::Archive, "", 0xC9A06A},
        {"photo.JPG", FileKind::Image, "", 0xB38BE6},
        {"rs", FileKind::Badge, "RS", 0xE79A6C},
        {"noext", FileKind::File, "", 0x9AA0AA},
        {"", FileKind::File, "", 0x9AA0AA},
        {".", FileKind::File, "", 0x9AA0AA},
        {"index.d.ts", FileKind::Badge, "TS", 0x6C9FE0},
        {"main.tsx", FileKind::Badge, "TS", 0x61D0EC},
        {"requirements.txt", FileKind::Manifest, "", 0x6CA6E0},
        {"requirements-dev.in", FileKind::Manifest, "", 0x6CA6E0},
        {"requirements", FileKind::File, "", 0x9AA0AA},
        {".env.local", FileKind::Env, "", 0xE0BD6A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Several rows turn on dots: index.d.ts goes by ts and not by d, which is listed too; rs
        // with no dot gets the style of that extension; an empty name and a lone dot must come
        // back as File.
        const FileKindStyle style = file_kind_by_name(c.name);
        EXPECT_EQ(style.kind, c.kind);
        EXPECT_EQ(style.badge(), c.badge);
        EXPECT_EQ(style.dark, c.dark);
    }
    // The name has to be one that no rule claims. A bare listed extension such as rs gets that
    // extension's style, and c, h and r are listed while x is not.
    EXPECT_EQ(file_kind_by_name("x").light, 0x6B707AU) << "a plain file's light tint";
}

TEST(FileKind, LanguageFallback)
{
    // PKGBUILD is a shell file to the language registry: it takes the style of "sh".
    const FileKindStyle shell = file_kind_style(FileKind::Script, {}, 0x8CCB84, 0x3D7F35);
    // PKGBUILD is in neither table, so the match has to come from the registry. The function is
    // given the file name, in its original upper case, and not the name of a language.
    EXPECT_EQ(file_kind_by_language("PKGBUILD"), shell);
    // The name lookup must reach the same fallback once its tables give nothing; otherwise the
    // result would be the plain File style.
    EXPECT_EQ(file_kind_by_name("PKGBUILD"), shell);
    // No match gives an empty optional and not the File style, which leaves the choice of a
    // default to the caller.
    EXPECT_EQ(file_kind_by_language("notes.unknown-extension"), std::nullopt) << "plain text";
}

} // namespace
} // namespace quorv::app
