#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The escape-sequence parser: a DEC VT500-style state machine over UTF-8 output.
namespace quorv::pty {

/// Parameters of a CSI or DCS sequence: groups of one value or of colon-separated values.
struct CsiParams {
    static constexpr std::size_t max_values = 32;
    std::array<std::uint16_t, max_values> values{};
    std::array<std::uint8_t, max_values> group_start{};
    std::array<std::uint8_t, max_values> group_size{};
    std::size_t groups = 0;

    /// First value of group `i`, or 0 when there is no such group.
    std::uint16_t at(std::size_t i) const { return i < groups ? values[group_start[i]] : 0; }
    std::span<const std::uint16_t> group(std::size_t i) const
    {
        return {values.data() + group_start[i], group_size[i]};
    }
};

/// What the parser calls. `print_ascii` receives runs of printable ASCII (never DEL).
class VtHandler {
public:
    virtual ~VtHandler() = default;
    virtual void print(char32_t c) = 0;
    virtual void print_ascii(std::string_view run) = 0;
    virtual void execute(std::uint8_t byte) = 0;
    virtual void csi_dispatch(const CsiParams& params, std::string_view intermediates, bool ignore,
                              char final_byte) = 0;
    virtual void esc_dispatch(std::string_view intermediates, char final_byte) = 0;
    virtual void osc_dispatch(std::span<const std::string_view> params, bool bel) = 0;
    virtual void dcs_hook(const CsiParams& params, std::string_view intermediates, bool ignore,
                          char final_byte) = 0;
    virtual void dcs_put(std::uint8_t byte) = 0;
    virtual void dcs_unhook() = 0;
};

/// Parser state; partial UTF-8 and partial sequences carry over between `feed` calls.
class VtParser {
public:
    void feed(std::string_view bytes, VtHandler& handler);

private:
    enum class State : std::uint8_t {
        Ground,
        Escape,
        EscapeIntermediate,
        CsiEntry,
        CsiParam,
        CsiIntermediate,
        CsiIgnore,
        DcsEntry,
        DcsParam,
        DcsIntermediate,
        DcsPassthrough,
        DcsIgnore,
        OscString,
        IgnoreString,
    };

    void clear_sequence();
    void param_digit(std::uint8_t byte);
    void param_separator(bool colon);
    void finish_params();
    void collect(std::uint8_t byte);
    void anywhere(std::uint8_t byte, VtHandler& handler, bool& handled);
    void osc_end(VtHandler& handler, bool bel);
    void ground_utf8(std::uint8_t byte, VtHandler& handler);
    void enter_escape();

    State m_state = State::Ground;
    // UTF-8 decoding in ground.
    char32_t m_codepoint = 0;
    std::uint8_t m_utf8_need = 0;
    char32_t m_utf8_min = 0;
    // Sequence collection.
    CsiParams m_params;
    std::uint32_t m_current = 0;
    bool m_have_digit = false;
    bool m_ignore = false;
    std::size_t m_value_count = 0;
    std::array<char, 2> m_intermediates{};
    std::size_t m_intermediate_count = 0;
    bool m_too_many_intermediates = false;
    std::string m_osc;
    bool m_string_escape = false;
};

} // namespace quorv::pty
