// SPDX-License-Identifier: MIT
// Names and values in the render tool's messages, quoted as coreutils quotes them
// (its shell-escape styles): in single quotes where a shell would need them, in
// double quotes for a name whose only trouble is a single quote, and every character
// the terminal would act on instead of showing, a newline or an escape sequence, as
// $'\n' or $'\033'. Which characters show is the user's locale's to say (LC_ALL,
// LC_CTYPE, LANG): in a UTF-8 one "café" stays as it is, in the C locale its "é" is
// $'\303\251'; bytes that are no character at all are always escaped.
#pragma once

#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include <locale.h>

namespace quote {

namespace detail {

struct Piece {
    std::string_view Bytes; // one character, or one byte that is none
    bool Printable;
};

// `text` cut into the characters of the user's character set.
inline std::vector<Piece> Pieces(std::string_view text)
{
    std::vector<Piece> pieces;
    const locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    const locale_t before = user ? ::uselocale(user) : static_cast<locale_t>(0);
    std::mbstate_t state{};
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            pieces.push_back({text.substr(i, 1), byte >= 0x20 && byte < 0x7f});
            ++i;
            continue;
        }
        wchar_t c = 0;
        const std::size_t n = std::mbrtowc(&c, text.data() + i, text.size() - i, &state);
        if (n == 0 || n > text.size() - i) { // not a character, or one cut short
            state = {};
            pieces.push_back({text.substr(i, 1), false});
            ++i;
            continue;
        }
        pieces.push_back({text.substr(i, n), std::iswprint(static_cast<std::wint_t>(c)) != 0});
        i += n;
    }
    if (user) {
        ::uselocale(before);
        ::freelocale(user);
    }
    return pieces;
}

// What a printable ASCII character asks of the quoting at `at` in a text of `size` bytes.
struct Needs {
    bool Quotes; // the text must be quoted
    bool Same;   // it means the same inside C's and the shell's double quotes
};

inline Needs Of(char c, std::size_t at, std::size_t size)
{
    if (c == '{' || c == '}') // a brace on its own
        return {size == 1, size == 1};
    if (c == '#' || c == '~') // special where a word starts
        return {at == 0, at == 0};
    if (c == ' ' || c == ':' || c == '\'')
        return {true, true};
    if (std::string_view("!\"$&()*;<=>?[\\^`|").find(c) != std::string_view::npos)
        return {true, false};
    return {false, true};
}

inline void Escape(std::string& out, unsigned char byte)
{
    constexpr std::string_view Named = "\aa\bb\ff\nn\rr\tt\vv";
    out += '\\';
    for (std::size_t i = 0; i < Named.size(); i += 2)
        if (Named[i] == static_cast<char>(byte))
            return void(out += Named[i + 1]);
    char octal[4];
    std::snprintf(octal, sizeof octal, "%03o", byte);
    out += octal;
}

inline std::string Quoted(std::string_view text, bool always)
{
    if (text.empty())
        return "''";
    const std::vector<Piece> pieces = Pieces(text);
    bool quotes = always, same = true, quote = false, escapes = false;
    std::size_t at = 0;
    for (const Piece& piece : pieces) {
        if (!piece.Printable) {
            quotes = escapes = true;
        } else if (piece.Bytes.size() == 1) {
            const Needs needs = Of(piece.Bytes[0], at, text.size());
            quotes = quotes || needs.Quotes;
            same = same && needs.Same;
            quote = quote || piece.Bytes[0] == '\'';
        }
        at += piece.Bytes.size();
    }
    if (!quotes)
        return std::string(text);
    if (quote && same && !escapes)
        return '"' + std::string(text) + '"';

    // In single quotes, each run of unprintable bytes in a $'...' of its own.
    std::string out = "'";
    bool escaping = false;
    for (const Piece& piece : pieces) {
        if (!piece.Printable) {
            if (!escaping)
                out += "'$'";
            escaping = true;
            for (const char byte : piece.Bytes)
                Escape(out, static_cast<unsigned char>(byte));
            continue;
        }
        if (piece.Bytes == "'") {
            out += "'\\''";
        } else {
            if (escaping)
                out += "''";
            out += piece.Bytes;
        }
        escaping = false;
    }
    return out += '\'';
}

} // namespace detail

// Quoted only where it needs to be: "glow.raw" stays, "a b.raw" is 'a b.raw'.
inline std::string Name(std::string_view text)
{
    return detail::Quoted(text, false);
}

// Always quoted: 'glow.raw'.
inline std::string Always(std::string_view text)
{
    return detail::Quoted(text, true);
}

} // namespace quote
