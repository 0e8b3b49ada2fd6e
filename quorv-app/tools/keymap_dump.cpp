// Prints the bindings of each preset keymap (or of the presets named on the command line:
// idea, vscode, eclipse) in the order key dispatch scans them, followed by the rows of the
// keyboard shortcuts page.
#include "quorv-app/commands/keymap.h"
#include "quorv-i18n/localization.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<quorv::app::KeymapPreset> presets;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name != "idea" && name != "vscode" && name != "eclipse") {
            std::fprintf(stderr, "usage: quorv-keymap-dump [idea|vscode|eclipse]...\n");
            return 2;
        }
        presets.push_back(quorv::app::keymap_preset_from_name(name));
    }
    // Key names of mouse buttons are localised; the dump is read in English.
    quorv::i18n::set_ui_language(quorv::i18n::UiLanguage::English);
    if (presets.empty())
        presets = {quorv::app::KeymapPreset::Idea, quorv::app::KeymapPreset::Vscode,
                   quorv::app::KeymapPreset::Eclipse};
    for (quorv::app::KeymapPreset preset : presets) {
        const std::string text = quorv::app::keymap_dump_text(*quorv::app::keymap_make(preset, {}));
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return 0;
}
