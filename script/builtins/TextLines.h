// Searching and line splitting of script texts, shared by the text and file
// built-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Characters of the title encoding take one byte or two (a lead byte and
// the byte after it): the bytes of the character at p (not at the end).
std::size_t ScriptCharLength(const char* p);
// The letters of one byte lowered, or raised when upper; the bytes of two-byte characters stay as they are.
void ScriptMapCase(std::string& text, bool upper);

// 1-based position of pattern at or after the 0-based offset start of text,
// 0 when none; mode not 0 ignores the case of ASCII letters. A match starts
// where a character does, never on the second byte of one.
std::int32_t ScriptInStr(std::int32_t start, const char* text, const char* pattern, std::int32_t mode);
// Lines of a text: CR LF, a lone CR and a lone LF each end one line; a break
// at the very end starts no line.
std::int32_t ScriptLineCount(const char* text);
// Line n (1-based); the empty text beyond the last line.
std::string ScriptGetLine(const char* text, std::int32_t n);
// Length of the line at the start of text (n bytes): up to the first CR or
// LF, or n.
std::size_t ScriptLineLength(const char* text, std::size_t n);
