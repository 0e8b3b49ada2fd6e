#pragma once

#include "quorv-i18n/embedded_resources.h"
#include "quorv-i18n/fluent.h"

#include <memory>
#include <span>
#include <string_view>

namespace quorv::i18n {

/// Builds a bundle for `tag` from the resources of that locale; a resource that does not
/// parse, or an id defined twice, ends the program with the resource name and the errors.
std::unique_ptr<FluentBundle> build_bundle(std::string_view tag,
                                           std::span<const EmbeddedResource> resources);

} // namespace quorv::i18n
