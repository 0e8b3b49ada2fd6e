#pragma once

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

// Owners of the PCRE2 objects, shared by the find matcher and the capture patterns.
namespace quorv::search::detail {

struct PcreCodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct PcreContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct PcreDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

} // namespace quorv::search::detail
