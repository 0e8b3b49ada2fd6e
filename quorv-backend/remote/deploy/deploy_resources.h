#pragma once

#include <string_view>

namespace quorv::backend {

/// The bytes of an embedded host script ("deploy.sh", "deploy.ps1"); empty for another name.
std::string_view deploy_resource(std::string_view name);

} // namespace quorv::backend
