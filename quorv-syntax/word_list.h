/*
 * Walks the words of a separated text in place, without allocating or copying. The iterator holds
 * the unread rest of the text and the length of the word at its front, and the list's queries are
 * built on that iterator. Words are views into the original text, which must outlive them.
 */
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace quorv::syntax {

/// A constant list of words kept as one text with a separator byte, so the built-in tables
/// need no construction at start-up. Empty words are skipped.
class WordList {
public:
    constexpr WordList() = default;
    constexpr WordList(std::string_view text, char separator = ' ')
        : m_text(text)
        , m_separator(separator)
    {
    }

    class Iterator {
    public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;

        constexpr Iterator() = default;
        constexpr Iterator(std::string_view rest, char separator)
            : m_rest(rest)
            , m_separator(separator)
        {
            settle();
        }
        constexpr std::string_view operator*() const { return m_rest.substr(0, m_length); }
        constexpr Iterator& operator++()
        {
            // Only the word is removed here; settle() then drops the separators after it. At the
            // end the length is 0, so a further step changes nothing.
            m_rest.remove_prefix(m_length);
            settle();
            return *this;
        }
        constexpr Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        constexpr bool operator==(const Iterator& other) const
        {
            // Position is judged by how much text is left, so only iterators of the same list can
            // be compared meaningfully.
            return m_rest.size() == other.m_rest.size();
        }

    private:
        constexpr void settle()
        {
            // Skipping whole runs of separators keeps the current word non-empty until the text
            // runs out. "a  b " yields "a" and "b", and the trailing space then leaves an empty
            // rest, which equals end().
            while (!m_rest.empty() && m_rest.front() == m_separator)
                m_rest.remove_prefix(1);
            m_length = m_rest.find(m_separator);
            if (m_length == std::string_view::npos)
                m_length = m_rest.size();
        }

        std::string_view m_rest;
        std::size_t m_length = 0;
        char m_separator = ' ';
    };

    constexpr Iterator begin() const { return Iterator(m_text, m_separator); }
    constexpr Iterator end() const { return Iterator(m_text.substr(m_text.size()), m_separator); }
    constexpr bool empty() const { return begin() == end(); }
    // On an empty list this gives an empty view.
    constexpr std::string_view front() const { return *begin(); }
    constexpr bool contains(std::string_view word) const
    {
        // An empty word is never found, since iteration does not yield one.
        for (std::string_view w : *this) {
            if (w == word)
                return true;
        }
        return false;
    }

private:
    std::string_view m_text;
    char m_separator = ' ';
};

static_assert(std::forward_iterator<WordList::Iterator>);

} // namespace quorv::syntax
