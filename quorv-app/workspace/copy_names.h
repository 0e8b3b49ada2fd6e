#pragma once

#include "quorv-editor/files/copy_names.h"
#include "quorv-i18n/localization.h"

namespace quorv::app {

/// The copy names of the interface language ("a copy.txt", "a copy 2.txt" in English) for
/// pasting into the file tree.
editor::CopyNameTemplate localised_copy_names(i18n::UiLanguage language);

} // namespace quorv::app
