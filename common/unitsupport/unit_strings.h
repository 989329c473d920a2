// String helpers of the image units' ini reader and configuration code.
#pragma once

#include <cstddef>

namespace unitsupport {

// Remove leading / trailing white space (the C isspace class) in place.
void rmlead(char* s);
void rmtrail(char* s);
// Remove one enclosing pair of the same quote (' or ") when the string has
// at least 2 characters; 1 when removed, else 0.
int rmquotes(char* s);
// Remove an enclosing [ ... ] pair when the string has at least 2 characters.
int rmbrackets(char* s);
// Copies `source` into `token` up to the first character of `delimiters`,
// the end of the source or size - 1 characters. Returns the source after the
// delimiter and any delimiters that follow it, or null when nothing follows.
// An empty source leaves the token as it was.
const char* stptok(const char* source, char* token, std::size_t size, const char* delimiters);
// Remove leading and trailing blanks (the space character only); returns 0.
int strTrim(char* s);
// Remove an enclosing pair of the same quote when the string has at least 3
// characters; 0 when removed, -1 when there is none.
int strDelQuote(char* s);

}  // namespace unitsupport
