/* The brem grammar. Every list is right-recursive, so an unfinished list keeps
   all its elements on the parser stack; the stack starts with 200 entries and
   never grows past 10000, which bounds how much a program may leave pending.

   The parser is reentrant, so that parts of one source can be parsed on
   several threads at once: besides a whole program it takes, after a start
   token the scanner gives first, just main or a run of classes. */

%code requires {
#include "front/bremast.h"
#include "support/util.h"
/* An identifier token's value: its text and where it starts. Most
   identifiers name a class, field or method; only one used as an expression
   becomes a node of the tree. */
struct A_name {
  char *id;
  int line, col;
};

/* What the parse of a part on this thread made: main, or its run of
   classes (null: none), and the parser stack depth at which it gives up. */
struct PARSE_part {
  A_mainMethod mainMethod;
  A_classDeclList classes;
  long maxDepth;
};
extern thread_local PARSE_part PARSE_thisPart;
}

%code provides {
/* The tree of the last successful parse (set by the program production). */
extern A_prog root;
/* The next token code (0 at end of input); its value is left in *value,
   where the reentrant parser asks for it. */
int yylex(YYSTYPE *value);
/* The same, with the value left in the process-wide cell yylval. */
int yylex(void);
extern YYSTYPE yylval;
/* Prints msg at the scanner's current position and ends the process; in a
   part, notes that the part failed instead. */
void yyerror(const char *msg);
}

%code {
/* The stack can only grow when the value type is trivially copyable. */
#if !defined YYSTYPE_IS_TRIVIAL || !YYSTYPE_IS_TRIVIAL
#error "the parser stack would not grow"
#endif

thread_local PARSE_part PARSE_thisPart{nullptr, nullptr, 10000};
}

%{
#include <cstdio>
#include <cstdlib>

#include "front/bremast.h"
#include "front/lexer.h"

/* The parser stack starts with 200 entries and is doubled up to 10000; a
   part's parse gives up earlier (see PARSE_part). */
#define YYINITDEPTH 200
#define YYMAXDEPTH (PARSE_thisPart.maxDepth)

A_prog root = nullptr;

/* A fresh position record with the line and column of p. */
static A_pos copyPos(A_pos p) { return A_Pos(p->line, p->col); }

%}

/* The semantic value is a plain union of pointers, so the parser stack is a
   trivially copyable array that can be grown by copying. */
%union {
  A_pos pos;
  A_type type;
  A_prog prog;
  A_mainMethod mainMethod;
  A_classDecl classDecl;
  A_classDeclList classDeclList;
  A_varDecl varDecl;
  A_varDeclList varDeclList;
  A_methodDecl methodDecl;
  A_methodDeclList methodDeclList;
  A_formalList formalList;
  A_stm stm;
  A_stmList stmList;
  A_exp exp;
  A_expList expList;
  A_name name;
}

%token <pos> PUBLIC 258 INT 259 FLOAT 260 MAIN 261 EXTENDS 262 CLASS 263
%token <pos> IF 264 ELSE 265 WHILE 266 CONTINUE 267 BREAK 268 RETURN 269
%token <pos> PUTNUM 270 PUTCH 271 PUTARRAY 272 STARTTIME 273 STOPTIME 274
%token <pos> TRUE 275 FALSE 276 LENGTH 277 THIS 278 NEW 279
%token <pos> GETNUM 280 GETCH 281 GETARRAY 282
%token <pos> ADD 283 MINUS 284 TIMES 285 DIV 286 OR 287 AND 288
%token <pos> LT 289 LE 290 GT 291 GE 292 EQ 293 NE 294
%token <name> ID 295
%token <exp> NUM 296
%token <pos> '!' '(' ')' ',' '.' ';' '=' '[' ']' '{' '}'
/* The first token of a part that is just main, or just classes. */
%token START_MAIN 297 START_CLASSES 298

%type <prog> Prog
%type <mainMethod> MainMethod
%type <varDeclList> VarDeclList
%type <varDecl> VarDecl
%type <exp> Const Exp
%type <expList> ConstList ConstRest ExpList ExpRest
%type <stmList> StmList
%type <stm> Stm
%type <classDeclList> ClassDeclList
%type <classDecl> ClassDecl
%type <methodDeclList> MethodDeclList
%type <methodDecl> MethodDecl
%type <type> Type
%type <formalList> FormalList FormalRest

/* An if without else yields to a following else (the else joins the nearest
   if). */
%precedence IF_WITHOUT_ELSE
%precedence ELSE

%left OR
%left AND
%left EQ NE
%left LT LE GT GE
%left ADD MINUS
%left TIMES DIV
%precedence PREFIX '!'
%precedence '[' '.'

%start Start

%define api.pure full

%%

Start: Prog
    | START_MAIN MainMethod { PARSE_thisPart.mainMethod = $2; }
    | START_CLASSES ClassDeclList { PARSE_thisPart.classes = $2; }
    ;

Prog: MainMethod ClassDeclList
      { $$ = A_Prog(copyPos($1->pos), $1, $2); root = $$; }
    ;

MainMethod: PUBLIC INT MAIN '(' ')' '{' VarDeclList StmList '}'
      { $$ = A_MainMethod($1, $7, $8); }
    ;

VarDeclList: %empty { $$ = nullptr; }
    | VarDecl VarDeclList { $$ = A_VarDeclList($1, $2); }
    ;

VarDecl: CLASS ID ID ';'
      { $$ = A_VarDecl($1, A_Type($1, A_idType, $2.id), $3.id, nullptr); }
    | INT ID ';'
      { $$ = A_VarDecl($1, A_Type($1, A_intType, nullptr), $2.id, nullptr); }
    | INT ID '=' Const ';'
      { $$ = A_VarDecl($1, A_Type($1, A_intType, nullptr), $2.id, A_ExpList($4, nullptr)); }
    | INT '[' ']' ID ';'
      { $$ = A_VarDecl($1, A_Type($1, A_intArrType, nullptr), $4.id, nullptr); }
    | INT '[' ']' ID '=' '{' ConstList '}' ';'
      { $$ = A_VarDecl($1, A_Type($1, A_intArrType, nullptr), $4.id, $7); }
    | FLOAT ID ';'
      { $$ = A_VarDecl($1, A_Type($1, A_floatType, nullptr), $2.id, nullptr); }
    | FLOAT ID '=' Const ';'
      { $$ = A_VarDecl($1, A_Type($1, A_floatType, nullptr), $2.id, A_ExpList($4, nullptr)); }
    | FLOAT '[' ']' ID ';'
      { $$ = A_VarDecl($1, A_Type($1, A_floatArrType, nullptr), $4.id, nullptr); }
    | FLOAT '[' ']' ID '=' '{' ConstList '}' ';'
      { $$ = A_VarDecl($1, A_Type($1, A_floatArrType, nullptr), $4.id, $7); }
    ;

Const: NUM { $$ = $1; }
    | MINUS NUM { $$ = $2; $$->num = -$$->num; $$->pos = $1; }
    ;

ConstList: %empty { $$ = nullptr; }
    | Const ConstRest { $$ = A_ExpList($1, $2); }
    ;

ConstRest: %empty { $$ = nullptr; }
    | ',' Const ConstRest { $$ = A_ExpList($2, $3); }
    ;

StmList: %empty { $$ = nullptr; }
    | Stm StmList { $$ = A_StmList($1, $2); }
    ;

Stm: '{' StmList '}' { $$ = A_NestedStm($1, $2); }
    | IF '(' Exp ')' Stm ELSE Stm { $$ = A_IfStm($1, $3, $5, $7); }
    | IF '(' Exp ')' Stm %prec IF_WITHOUT_ELSE { $$ = A_IfStm($1, $3, $5, nullptr); }
    | WHILE '(' Exp ')' Stm { $$ = A_WhileStm($1, $3, $5); }
    | WHILE '(' Exp ')' ';' { $$ = A_WhileStm($1, $3, nullptr); }
    | Exp '=' Exp ';' { $$ = A_AssignStm(copyPos($1->pos), $1, $3); }
    | Exp '[' ']' '=' '{' ExpList '}' ';' { $$ = A_ArrayInit(copyPos($1->pos), $1, $6); }
    | Exp '.' ID '(' ExpList ')' ';' { $$ = A_CallStm(copyPos($1->pos), $1, $3.id, $5); }
    | CONTINUE ';' { $$ = A_Continue($1); }
    | BREAK ';' { $$ = A_Break($1); }
    | RETURN Exp ';' { $$ = A_Return($1, $2); }
    | PUTNUM '(' Exp ')' ';' { $$ = A_Putnum($1, $3); }
    | PUTCH '(' Exp ')' ';' { $$ = A_Putch($1, $3); }
    | PUTARRAY '(' Exp ',' Exp ')' ';' { $$ = A_Putarray($1, $3, $5); }
    | STARTTIME '(' ')' ';' { $$ = A_Starttime($1); }
    | STOPTIME '(' ')' ';' { $$ = A_Stoptime($1); }
    ;

Exp: Exp ADD Exp { $$ = A_OpExp(copyPos($1->pos), $1, A_plus, $3); }
    | Exp MINUS Exp { $$ = A_OpExp(copyPos($1->pos), $1, A_minus, $3); }
    | Exp TIMES Exp { $$ = A_OpExp(copyPos($1->pos), $1, A_times, $3); }
    | Exp DIV Exp { $$ = A_OpExp(copyPos($1->pos), $1, A_div, $3); }
    | Exp OR Exp { $$ = A_OpExp(copyPos($1->pos), $1, A_or, $3); }
    | Exp AND Exp { $$ = A_OpExp(copyPos($1->pos), $1, A_and, $3); }
    | Exp LT Exp { $$ = A_OpExp(copyPos($1->pos), $1, A_less, $3); }
    | Exp LE Exp { $$ = A_OpExp(copyPos($1->pos), $1, A_le, $3); }
    | Exp GT Exp { $$ = A_OpExp(copyPos($1->pos), $1, A_greater, $3); }
    | Exp GE Exp { $$ = A_OpExp(copyPos($1->pos), $1, A_ge, $3); }
    | Exp EQ Exp { $$ = A_OpExp(copyPos($1->pos), $1, A_eq, $3); }
    | Exp NE Exp { $$ = A_OpExp(copyPos($1->pos), $1, A_ne, $3); }
    | Exp '[' Exp ']' { $$ = A_ArrayExp(copyPos($1->pos), $1, $3); }
    | Exp '.' ID '(' ExpList ')' { $$ = A_CallExp(copyPos($1->pos), $1, $3.id, $5); }
    | Exp '.' ID { $$ = A_ClassVarExp(copyPos($1->pos), $1, $3.id); }
    | NUM { $$ = $1; }
    | TRUE { $$ = A_BoolConst($1, true); }
    | FALSE { $$ = A_BoolConst($1, false); }
    | LENGTH '(' Exp ')' { $$ = A_LengthExp($1, $3); }
    | ID { $$ = A_IdExp(A_Pos($1.line, $1.col), $1.id); }
    | THIS { $$ = A_ThisExp($1); }
    | NEW INT '[' Exp ']' { $$ = A_NewIntArrExp($1, $4); }
    | NEW FLOAT '[' Exp ']' { $$ = A_NewFloatArrExp($1, $4); }
    | NEW ID '(' ')' { $$ = A_NewObjExp($1, $2.id); }
    | '!' Exp { $$ = A_NotExp($1, $2); }
    | MINUS Exp %prec PREFIX { $$ = A_MinusExp($1, $2); }
    | '(' Exp ')' { $$ = $2; $$->pos = $1; }
    | '(' '{' StmList '}' Exp ')' { $$ = A_EscExp($1, $3, $5); }
    | GETNUM '(' ')' { $$ = A_Getnum($1); }
    | GETCH '(' ')' { $$ = A_Getch($1); }
    | GETARRAY '(' Exp ')' { $$ = A_Getarray($1, $3); }
    ;

ExpList: %empty { $$ = nullptr; }
    | Exp ExpRest { $$ = A_ExpList($1, $2); }
    ;

ExpRest: %empty { $$ = nullptr; }
    | ',' Exp ExpRest { $$ = A_ExpList($2, $3); }
    ;

ClassDeclList: %empty { $$ = nullptr; }
    | ClassDecl ClassDeclList { $$ = A_ClassDeclList($1, $2); }
    ;

ClassDecl: PUBLIC CLASS ID '{' VarDeclList MethodDeclList '}'
      { $$ = A_ClassDecl($1, $3.id, nullptr, $5, $6); }
    | PUBLIC CLASS ID EXTENDS ID '{' VarDeclList MethodDeclList '}'
      { $$ = A_ClassDecl($1, $3.id, $5.id, $7, $8); }
    ;

MethodDeclList: %empty { $$ = nullptr; }
    | MethodDecl MethodDeclList { $$ = A_MethodDeclList($1, $2); }
    ;

MethodDecl: PUBLIC Type ID '(' FormalList ')' '{' VarDeclList StmList '}'
      { $$ = A_MethodDecl($1, $2, $3.id, $5, $8, $9); }
    ;

Type: CLASS ID { $$ = A_Type($1, A_idType, $2.id); }
    | INT { $$ = A_Type($1, A_intType, nullptr); }
    | INT '[' ']' { $$ = A_Type($1, A_intArrType, nullptr); }
    | FLOAT { $$ = A_Type($1, A_floatType, nullptr); }
    | FLOAT '[' ']' { $$ = A_Type($1, A_floatArrType, nullptr); }
    ;

FormalList: %empty { $$ = nullptr; }
    | Type ID FormalRest { $$ = A_FormalList(A_Formal(copyPos($1->pos), $1, $2.id), $3); }
    ;

FormalRest: %empty { $$ = nullptr; }
    | ',' Type ID FormalRest { $$ = A_FormalList(A_Formal(copyPos($2->pos), $2, $3.id), $4); }
    ;

%%

void yyerror(const char *msg) {
  if (LEX_failPart()) return;  // the parse ends with the part's failure
  std::fprintf(stderr, "(line:%d col:%d) %s\n", line, pos, msg);
  U_exit(1);
}
