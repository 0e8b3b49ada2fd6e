#pragma once

#include <string>

namespace welk::hl {

class CompiledLanguage;

/// A readable listing of a compiled grammar: its rules, states, dispatch tables and the
/// pattern program of its family; for reviewing grammars.
std::string disassemble(const CompiledLanguage& language);

} // namespace welk::hl
