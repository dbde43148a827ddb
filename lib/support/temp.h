// Typed temporaries interned by number, labels, their set operations and the
// name map that prints a temporary as its decimal number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/symbol.h"

enum T_type : int32_t { T_int = 0, T_float = 1 };

typedef struct Temp_temp_ *Temp_temp;
struct Temp_temp_ {
  int32_t num;
  T_type type;
  char *name;  // its decimal number as text, the name the name map gives it
};

typedef struct Temp_tempList_ *Temp_tempList;
struct Temp_tempList_ {
  Temp_temp head;
  Temp_tempList tail;
};

typedef S_symbol Temp_label;

typedef struct Temp_labelList_ *Temp_labelList;
struct Temp_labelList_ {
  Temp_label head;
  Temp_labelList tail;
};

typedef struct Temp_map_ *Temp_map;
struct Temp_map_ {
  TAB_table tab;
  Temp_map under;
};

// The temporary numbered by the counter, now of the given type.
Temp_temp Temp_newtemp(T_type type);
// Advances the counter as Temp_newtemp(type) does, for a fresh temporary
// nobody will use: no record is made for it (Temp_namedtemp makes one if it
// is named), though one made before still takes the type.
void Temp_skiptemp(T_type type);
// The temporary with number num, now of the given type.
Temp_temp Temp_namedtemp(int32_t num, T_type type);
// Temporary 99, the receiver of every method.
Temp_temp Temp_this(void);
// Sets the temporary counter back to 100.
void Temp_resettemp(void);
// The temporary counter (the number the next fresh temporary gets).
int32_t Temp_counter(void);
// Starts this thread's temporaries and labels afresh, as a new process
// would: counters at 100 and 0, no temporary registered, an empty name map.
// Records made before stay valid but are no longer found by number. Lets one
// process run the stages one after the other, each with the state its
// program starts in. keepRoom keeps the registry's memory for the next
// function of a worker, which converts one function after another.
void Temp_resetAll(bool keepRoom = false);
// Raises the temporary counter to at least n.
void Temp_raiseCounter(int64_t n);
// The temporary counter, not bounded to a temporary number.
int64_t Temp_wideCounter(void);
// Ends the program as a fresh temporary beyond the largest number does:
// "\nRan out of temporary numbers!\n" and status 1.
[[noreturn]] void Temp_outOfNumbers(void);

// Relocatable names, for a function converted apart from the others before
// the numbers of its first fresh temporary and label are known. From
// Temp_beginRelocatable on, a fresh temporary of this thread is named by its
// place k among them (k = its number less the counter at the beginning):
// the byte 1, k in decimal, the byte 2. Temp_endRelocatable ends that and
// gives the count of numbers taken, or -1 when a name raised the counter in
// between (the fresh names then say nothing). From
// Temp_beginRelocatableLabels on, the k-th fresh label is named by its
// prefix, the byte 1, k and the byte 3; the end gives the count taken.
// Temp_relocatableIndex is the k of the first such label name in text, or
// -1. Temp_relocate appends text to out with every such name of a
// temporary made the decimal temps.first + k, and of a label
// labels.first + k; false when a name is not one such below its count.
struct Temp_run {
  int64_t first = 0, count = 0;
};
// Where a run of count fresh temporaries (or labels) begins when taken one
// after another from next, which moves past them; ends the program as the
// counter does when the run passes the largest number.
int64_t Temp_claimTemps(int64_t &next, int64_t count);
int64_t Temp_claimLabels(int64_t &next, int64_t count);
void Temp_beginRelocatable(void);
int64_t Temp_endRelocatable(void);
void Temp_beginRelocatableLabels(void);
int64_t Temp_endRelocatableLabels(void);
int64_t Temp_relocatableIndex(const char *text);
bool Temp_relocate(std::string_view text, Temp_run temps, Temp_run labels, std::string &out);
// The type of every temporary registered on this thread, by number, taken
// at one moment: a worker gives the temporaries it reads these types
// (Temp_retype) to see them as the thread that took them does.
struct Temp_types {
  std::vector<int8_t> dense;  // by number: the type, or -1 for none
  std::unordered_map<int32_t, T_type> sparse;
};
Temp_types Temp_typesNow(void);
// Gives every temporary made on this thread since its last reset the type
// types holds for its number (when it holds one).
void Temp_retype(const Temp_types &types);

// The number and present type of every temporary made on this thread since
// its last reset, in the order they were made.
std::vector<std::pair<int32_t, T_type>> Temp_madeSinceReset(void);

// Ends the program as a fresh label beyond the largest number does.
[[noreturn]] void Temp_outOfLabels(void);

Temp_tempList Temp_TempList(Temp_temp head, Temp_tempList tail);
Temp_tempList Temp_TempListSplice(Temp_tempList a, Temp_tempList b);
Temp_tempList Temp_TempListInter(Temp_tempList a, Temp_tempList b);
Temp_tempList Temp_TempListUnion(Temp_tempList a, Temp_tempList b);
Temp_tempList Temp_TempListDiff(Temp_tempList a, Temp_tempList b);
bool Temp_TempListEq(Temp_tempList a, Temp_tempList b);
bool Temp_TempInTempList(Temp_temp t, Temp_tempList l);

// The label "L<n>" of the label counter, which then advances.
Temp_label Temp_newlabel(void);
// The label "<c><n>" of the same counter, which then advances.
Temp_label Temp_newlabel_prefix(char c);
// The label with the given text (referenced, not copied).
Temp_label Temp_namedlabel(const char *text);
// The label's text.
char *Temp_labelstring(Temp_label label);
// The label counter (the number the next fresh label gets).
int Temp_labelCounter(void);
// Raises the label counter to at least n.
void Temp_raiseLabelCounter(int n);

Temp_labelList Temp_LabelList(Temp_label head, Temp_labelList tail);
Temp_labelList Temp_LabelListSplice(Temp_labelList a, Temp_labelList b);
Temp_labelList Temp_LabelListInter(Temp_labelList a, Temp_labelList b);
Temp_labelList Temp_LabelListUnion(Temp_labelList a, Temp_labelList b);
Temp_labelList Temp_LabelListDiff(Temp_labelList a, Temp_labelList b);
bool Temp_LabelListEq(Temp_labelList a, Temp_labelList b);
bool Temp_LabelInLabelList(Temp_label l0, Temp_labelList l);

// A map of one new empty layer.
Temp_map Temp_empty(void);
// over's layers (sharing their tables) on top of under.
Temp_map Temp_layerMap(Temp_map over, Temp_map under);
// Binds temp to name in the top layer.
void Temp_enter(Temp_map m, Temp_temp temp, const char *name);
// The name of temp in the first layer that binds it, or null.
char *Temp_look(Temp_map m, Temp_temp temp);
// The process-wide name map: every temporary's decimal number.
Temp_map Temp_name(void);
// Writes "t%d, type=%s\n" per binding, layers separated by "---------\n".
void Temp_dumpMap(FILE *out, Temp_map m);
