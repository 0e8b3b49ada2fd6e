#pragma once

#include <array>
#include <span>
#include <string_view>

namespace quorv::i18n {

/// The message areas, in the order their resources are added to a bundle.
inline constexpr std::array<std::string_view, 12> locale_areas = {
    "common",  "commands", "editor", "workspace", "git",  "terminal",
    "preview", "settings", "config", "format",    "menu", "lsp",
};

/// One message resource compiled into the program (from resources/<locale>/<area>.ftl).
struct EmbeddedResource {
    std::string_view locale;
    std::string_view area;
    std::string_view text;
};

/// For each language ("zh-CN" first, then "en-US") one resource per area, in area order.
std::span<const EmbeddedResource> embedded_resources();

} // namespace quorv::i18n
