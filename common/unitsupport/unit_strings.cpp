/*
 * Edits C strings in place and splits off tokens. The trimming and quote helpers shift the kept
 * text down over the removed front with memmove, because source and destination overlap, and then
 * end it with a new terminator. rmquotes, rmbrackets and strDelQuote test the length and both ends
 * before they hand over to StripEnds, which tests nothing itself.
 */
#include "unit_strings.h"

#include <cctype>
#include <cstring>

namespace unitsupport {
namespace {

// The cast matters: isspace is undefined for negative values other than EOF, which a signed char
// above 127 would give.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Drops the first and last character.
void StripEnds(char* s, std::size_t length) {
    // Needs length >= 2, or the subtraction wraps. For "ab" in quotes, length 4, two characters
    // move down and the terminator lands at index 2.
    std::memmove(s, s + 1, length - 2);
    s[length - 2] = '\0';
}

}  // namespace

void rmlead(char* s) {
    if (!s || !*s) return;
    char* p = s;
    while (*p && IsSpace(*p)) ++p;
    if (p != s) std::memmove(s, p, std::strlen(p) + 1);
}

void rmtrail(char* s) {
    if (!s || !*s) return;
    std::size_t n = std::strlen(s);
    while (n > 0 && IsSpace(s[n - 1])) s[--n] = '\0';
}

int rmquotes(char* s) {
    if (!s) return 0;
    std::size_t n = std::strlen(s);
    if (n < 2 || !IsQuote(s[0]) || s[n - 1] != s[0]) return 0;
    StripEnds(s, n);
    return 1;
}

int rmbrackets(char* s) {
    if (!s) return 0;
    std::size_t n = std::strlen(s);
    if (n < 2 || s[0] != '[' || s[n - 1] != ']') return 0;
    StripEnds(s, n);
    return 1;
}

const char* stptok(const char* source, char* token, std::size_t size, const char* delimiters) {
    if (!source || !*source || !token || size == 0) return nullptr;
    const char* delims = delimiters ? delimiters : "";
    std::size_t n = 0;
    while (*source && n + 1 < size && !std::strchr(delims, *source)) token[n++] = *source++;
    token[n] = '\0';
    // The test for *source comes first because strchr also matches the terminator.
    if (*source && std::strchr(delims, *source)) {
        while (*source && std::strchr(delims, *source)) ++source;
    }
    return *source ? source : nullptr;
}

int strTrim(char* s) {
    if (!s) return 0;
    char* p = s;
    while (*p == ' ') ++p;
    std::size_t n = std::strlen(p);
    while (n > 0 && p[n - 1] == ' ') --n;
    std::memmove(s, p, n);
    s[n] = '\0';
    return 0;
}

int strDelQuote(char* s) {
    if (!s) return -1;
    std::size_t n = std::strlen(s);
    // Two bare quotes stay as they are here, whereas rmquotes turns them into an empty string.
    if (n < 3 || !IsQuote(s[0]) || s[n - 1] != s[0]) return -1;
    StripEnds(s, n);
    return 0;
}

}  // namespace unitsupport
