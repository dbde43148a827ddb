" Vim syntax file for brem. The keyword lists name every keyword of the
" scanner; the test of the editor files checks that they stay in step.
if exists("b:current_syntax")
  finish
endif

syn keyword bremKeyword public class extends main new this
syn keyword bremConditional if else
syn keyword bremRepeat while
syn keyword bremStatement break continue return
syn keyword bremType int float
syn keyword bremBoolean true false
syn keyword bremBuiltin putnum putch putarray starttime stoptime getnum getch getarray length

" Numbers: 0 or a non-zero digit and digits, with an optional fraction, or a
" fraction alone (.25); there is no sign, exponent or suffix.
syn match bremNumber "\<\(0\|[1-9][0-9]*\)\(\.[0-9]*\)\="
syn match bremNumber "\.[0-9]\+"
syn match bremOperator "||\|&&\|<=\|>=\|==\|!=\|[-+*/<>=!]"

" Comments do not nest: the first */ ends a block comment.
syn region bremComment start="/\*" end="\*/" contains=@Spell
syn match bremComment "//.*$" contains=@Spell

hi def link bremKeyword Keyword
hi def link bremConditional Conditional
hi def link bremRepeat Repeat
hi def link bremStatement Statement
hi def link bremType Type
hi def link bremBoolean Boolean
hi def link bremBuiltin Function
hi def link bremNumber Number
hi def link bremOperator Operator
hi def link bremComment Comment

let b:current_syntax = "brem"
