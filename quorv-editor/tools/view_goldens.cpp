// Paints the editor view's sample frames offscreen and writes them as PNG files:
//   quorv_editor_view_goldens <output-folder> [--big]
// With --big a 2 GiB log (a sparse file in the output folder, removed afterwards) is painted
// at its last line as well.
#include "quorv-editor/testing/view_scenes.h"
#include "vorn-render/testing/golden.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

// Collects named frames, then paints each one in a fresh scene and writes it to the output folder
// under the frame's name, printing the path. The first missing font set or failed write ends the
// run with 1, leaving the pictures written so far; wrong usage gives 2.
int main(int argc, char** argv)
{
    using namespace quorv::editor::testing;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output-folder> [--big]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::error_code error;
    std::filesystem::create_directories(out, error);
    std::vector<SceneFrame> frames = scene_frames(out);
    if (argc > 2 && std::strcmp(argv[2], "--big") == 0) {
        // The painter runs later, in the loop below, so it holds its own copy of the folder path
        // and the big file is not written before its turn.
        frames.push_back({"large_log_2gib_last_line", [out](ViewScene& scene) {
                              const std::filesystem::path path = out / "big.log";
                              const std::uint64_t lines = scene_write_log(path, 2ull << 30);
                              std::optional<quorv::editor::Document> doc = scene_large_doc(path);
                              std::error_code ignored;
                              // Removing the file before the document is checked means a failed
                              // load does not leave 2 GiB behind.
                              std::filesystem::remove(path, ignored);
                              if (!doc)
                                  return vorn::render::testing::PixelBuffer(1, 1);
                              // The view starts 14 lines before the line count: 1000 lines would
                              // give 986.
                              doc->scroll_top = static_cast<double>(lines) - 14;
                              return scene_paint(scene, *doc, quorv::editor::EditorPaneView{}, 700,
                                                 300);
                          }});
    }
    for (const SceneFrame& frame : frames) {
        ViewScene scene;
        if (!scene.fonts) {
            std::fprintf(stderr, "the DejaVu fonts are missing\n");
            return 1;
        }
        const vorn::render::testing::PixelBuffer pixels = frame.paint(scene);
        const std::string path = (out / (frame.name + ".png")).string();
        if (!vorn::render::testing::write_png(pixels, path)) {
            std::fprintf(stderr, "%s: cannot write\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
