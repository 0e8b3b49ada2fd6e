#pragma once

#include <string>

namespace vorn::render {

struct FontSystem;

/// A plain-text listing of the font system's slots, roles, chains and script chains, for the
/// font dump tool and its tests. With `resolve`, every pending slot is opened first.
std::string font_system_dump(FontSystem& fonts, bool resolve);

} // namespace vorn::render
