// Prints the roles, chains and slots of a font system built from the default configuration.
//   vorn_font_dump [--without-fontconfig] [--resolve]
// FONTCONFIG_FILE selects the fontconfig configuration as usual.

#include "vorn-render/text/font_dump.h"

#include "vorn-render/text/font_system.h"
#include "vorn-render/text/fontconfig.h"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv)
{
    bool resolve = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--without-fontconfig") {
            vorn::render::fc_forbid();
        } else if (arg == "--resolve") {
            resolve = true;
        } else {
            std::fprintf(stderr, "usage: vorn_font_dump [--without-fontconfig] [--resolve]\n");
            return 2;
        }
    }
    auto fonts = vorn::render::font_system_new(vorn::render::FontSystemConfig{});
    if (!fonts.ok()) {
        std::fprintf(stderr, "vorn_font_dump: %s\n", fonts.failure().debug_string().c_str());
        return 1;
    }
    std::fputs(vorn::render::font_system_dump(**fonts, resolve).c_str(), stdout);
    return 0;
}
