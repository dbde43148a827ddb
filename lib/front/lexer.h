// The scanner: turns the bytes of a brem source into tokens for the parser.
//
// The scanner reads all of standard input the first time it is called and
// then hands out one token per call of yylex, storing the token's value
// (its position, an identifier's text and position, or a number node) in
// the parser's yylval.
#pragma once

#include <string>

// Line of the next unread byte, counted from 1.
extern int line;
// Column of the next unread byte, counted from 1 in bytes.
extern int pos;

// The next token code (0 at end of input); its value is left in yylval.
// Ends the process on an illegal byte or when the input cannot be read.
int yylex(void);

// Names the file behind standard input in the scanner's read-failure message.
void LEX_setSourceName(const std::string &name);

// Makes the scanner read text instead of standard input, starting afresh at
// line 1, column 1 in normal mode (for tools and tests).
void LEX_reset(const std::string &text);
