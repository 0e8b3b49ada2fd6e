// Prints the bindings of each preset keymap (or of the presets named on the command line:
// idea, vscode, eclipse) in the order key dispatch scans them, followed by the rows of the
// keyboard shortcuts page.
#include "quorv-app/commands/keymap.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    using namespace quorv::app;
    std::vector<KeymapPreset> presets;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name != "idea" && name != "vscode" && name != "eclipse") {
            std::fprintf(stderr, "usage: quorv-keymap-dump [idea|vscode|eclipse]...\n");
            return 2;
        }
        presets.push_back(keymap_preset_from_name(name));
    }
    if (presets.empty())
        presets = {KeymapPreset::Idea, KeymapPreset::Vscode, KeymapPreset::Eclipse};
    for (KeymapPreset preset : presets) {
        const std::string text = keymap_dump_text(*keymap_make(preset, {}));
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return 0;
}
