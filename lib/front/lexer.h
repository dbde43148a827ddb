// The scanner: turns the bytes of a brem source into tokens for the parser.
//
// The scanner reads all of standard input the first time it is called and
// then hands out one token per call of yylex, storing the token's value
// (its position, an identifier's text and position, or a number node) in
// yylval, or where the reentrant parser asks (yylex and yylval are declared
// with the parser). Each thread has a scanner of its own: the one of the
// thread that reads the source, or one over a part of it (LEX_beginPart).
#pragma once

#include <string>
#include <string_view>

// Line of the next unread byte, counted from 1.
extern thread_local int line;
// Column of the next unread byte, counted from 1 in bytes.
extern thread_local int pos;

// Names the file behind standard input in the scanner's read-failure message.
void LEX_setSourceName(const std::string &name);

// Makes the scanner read text instead of standard input, starting afresh at
// line 1, column 1 in normal mode (for tools and tests).
void LEX_reset(const std::string &text);

// Reads all of standard input now, as the first token would, and returns
// it; the text stays until the next LEX_reset. Ends the process when the
// input cannot be read.
std::string_view LEX_load();

// Starts the scan of the whole text again, at line 1, column 1.
void LEX_rewind();

// Makes this thread's scanner read part, a piece of a text that starts in
// normal mode at the given line and column; its first token is start (the
// parser's token for what the part holds). An illegal byte ends the part's
// tokens instead of the process.
void LEX_beginPart(std::string_view part, int startLine, int startCol, int start);

// Ends this thread's part; true when an illegal byte or the parser's error
// made it fail.
bool LEX_endPart();

// In a part, notes that it failed and returns true (the parser then does
// not report its error); false otherwise.
bool LEX_failPart();
