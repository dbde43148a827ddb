#!/usr/bin/env bash
# Makes very deep and very large inputs for every program and checks that
# each run ends in time either with its output or with a clear message and a
# failing status: never a signal (a stack overflow), a sanitizer report or a
# silent failure.
# Usage: deep_inputs.sh BIN_DIR [CASE...]
#   BIN_DIR holds srcparse, irbuild, llvmemit and ssagen. Without CASE every
#   case runs; `deep_inputs.sh BIN_DIR list` names them. Settings:
#   DEPTH         nesting depth (default one million)
#   HUGE_MB       size of the huge source (default 300)
#   LISTING_DEPTH depth of the cases whose output holds an indented listing
#                 of the tree (irbuild's parenthesised form, every llvmemit
#                 case): such a listing grows with the square of the depth
#                 (default 5000)
#   DEEP_TIMEOUT  each run's limit in seconds (default 600)
#   DEEP_VMEM_MB  each run's address space in MiB (default 12288; 0 for no
#                 limit, as sanitizer builds need), so that a run that grows
#                 without bound ends with an out-of-memory message instead of
#                 taking the machine's memory
#   DEEP_FSIZE_MB each output file's size limit in MiB (default 4096)
set -u
bin=$(cd "$1" && pwd)
shift
depth=${DEPTH:-1000000}
huge_mb=${HUGE_MB:-300}
limit=${DEEP_TIMEOUT:-600}
vmem_mb=${DEEP_VMEM_MB:-12288}
fsize_mb=${DEEP_FSIZE_MB:-4096}
listing_depth=${LISTING_DEPTH:-5000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- generators: each writes one input file on standard output -------------

# A position element of the AST format.
pos='<pos><line>1</line><col>1</col></pos>'

# ast_doc BODY_FILE: a whole AST document whose main method has the
# statement list of BODY_FILE and one int variable x.
ast_doc() {
  printf '<?xml version="1.0"?>\n<Program>\n%s\n<main>\n%s\n' "$pos" "$pos"
  printf '<varDeclList>\n<varDecl>\n%s\n<Type>\nint</Type>\n<id>x</id></varDecl>\n</varDeclList>\n' "$pos"
  cat "$1"
  printf '</main>\n</Program>\n'
}

# srcparse: an expression of DEPTH nested parentheses.
gen_brm_parens() {
  awk -v n="$depth" 'BEGIN {
    printf "public int main() {\nint x;\nx = ";
    for (i = 0; i < n; i++) printf "(";
    printf "1";
    for (i = 0; i < n; i++) printf ")";
    printf ";\nreturn x;\n}\n" }'
}

# srcparse: DEPTH nested blocks.
gen_brm_blocks() {
  awk -v n="$depth" 'BEGIN {
    printf "public int main() {\n";
    for (i = 0; i < n; i++) printf "{";
    for (i = 0; i < n; i++) printf "}";
    printf "\n}\n" }'
}

# srcparse: a valid program of HUGE_MB MiB, nearly all of it comment lines.
gen_brm_huge() {
  printf 'public int main() {\nint x;\n'
  awk -v mb="$huge_mb" 'BEGIN {
    line = "// a comment line that makes the source file very large, 64 bytes";
    for (i = 0; i < mb * 16384; i++) print line }'
  printf 'x = 1;\nreturn x;\n}\n'
}

# irbuild: x = - - - ... 1 with DEPTH unary minus operators.
gen_ast_minus() {
  awk -v n="$depth" -v pos="$pos" 'BEGIN {
    printf "<stmList>\n<assign>\n<left>\n<id>\n%s\n<string>x</string></id>\n</left>\n<right>\n", pos;
    for (i = 0; i < n; i++) printf "<minusExp>\n%s\n", pos;
    printf "<num>\n%s\n<value>1</value></num>\n", pos;
    for (i = 0; i < n; i++) printf "</minusExp>\n";
    printf "</right>\n</assign>\n</stmList>\n" }' >"$work/body"
  ast_doc "$work/body"
}

# irbuild: x = 1 + 1 + ... + 1 nested to the left, DEPTH operators.
gen_ast_plus() {
  awk -v n="$depth" -v pos="$pos" 'BEGIN {
    num = "<num>\n" pos "\n<value>1</value></num>\n";
    printf "<stmList>\n<assign>\n<left>\n<id>\n%s\n<string>x</string></id>\n</left>\n<right>\n", pos;
    for (i = 0; i < n; i++) printf "<opExp>\n%s\n<left>\n", pos;
    printf "%s", num;
    for (i = 0; i < n; i++) printf "</left>\n<op>PLUS</op>\n<right>\n%s</right>\n</opExp>\n", num;
    printf "</right>\n</assign>\n</stmList>\n" }' >"$work/body"
  ast_doc "$work/body"
}

# irbuild's parenthesised form indents every level, so its size grows with
# the square of the depth: this case nests LISTING_DEPTH levels.
gen_ast_plus_paren() {
  depth=$listing_depth gen_ast_plus
}

# irbuild: DEPTH nested statement blocks around x = 1.
gen_ast_blocks() {
  awk -v n="$depth" -v pos="$pos" 'BEGIN {
    for (i = 0; i < n; i++) printf "<stmList>\n<nestedStm>\n%s\n", pos;
    printf "<stmList>\n<assign>\n<left>\n<id>\n%s\n<string>x</string></id>\n</left>\n", pos;
    printf "<right>\n<num>\n%s\n<value>1</value></num>\n</right>\n</assign>\n</stmList>\n", pos;
    for (i = 0; i < n; i++) printf "</nestedStm>\n</stmList>\n" }' >"$work/body"
  ast_doc "$work/body"
}

# irbuild: a statement list of DEPTH statements (each list cell nests the
# rest of the list), alternating assignments and output calls.
gen_ast_statements() {
  awk -v n="$depth" -v pos="$pos" 'BEGIN {
    for (i = 0; i < n; i++) {
      if (i % 2 == 0)
        printf "<stmList>\n<assign>\n<left>\n<id>\n%s\n<string>x</string></id>\n</left>\n<right>\n<num>\n%s\n<value>%d</value></num>\n</right>\n</assign>\n", pos, pos, i;
      else
        printf "<stmList>\n<putnum>\n%s\n<id>\n%s\n<string>x</string></id>\n</putnum>\n", pos, pos;
    }
    for (i = 0; i < n; i++) printf "</stmList>\n" }' >"$work/body"
  ast_doc "$work/body"
}

# Any XML reader: DEPTH nested elements of an unknown name.
gen_xml_unknown() {
  awk -v n="$depth" 'BEGIN {
    printf "<?xml version=\"1.0\"?>\n";
    for (i = 0; i < n; i++) printf "<a>";
    for (i = 0; i < n; i++) printf "</a>";
    printf "\n" }'
}

# Any XML reader: DEPTH open elements that are never closed.
gen_xml_unclosed() {
  awk -v n="$depth" 'BEGIN { printf "<?xml version=\"1.0\"?>\n"; for (i = 0; i < n; i++) printf "<a>\n" }'
}

# The IR document around one function body of BODY_FILE.
irp_doc() {
  printf '<?xml version="1.0"?>\n<FuncDeclList>\n<FuncDecl>\n<name>main</name>\n'
  cat "$1"
  printf '<ret_type>T_int</ret_type>\n</FuncDecl>\n</FuncDeclList>\n'
}

# llvmemit lists each function's tree indented (B.4.stm), so its cases nest
# LISTING_DEPTH levels.

# llvmemit: return 1 + (1 + (... + 1)) with LISTING_DEPTH operators nested
# right.
gen_irp_binop() {
  awk -v n="$listing_depth" 'BEGIN {
    printf "<Return>\n";
    for (i = 0; i < n; i++) printf "<Binop><type>T_int</type>\n<op>T_plus</op>\n<left>\n<IntConst>1</IntConst></left>\n<right>\n";
    printf "<IntConst>1</IntConst>";
    for (i = 0; i < n; i++) printf "</right>\n</Binop>\n";
    printf "</Return>\n" }' >"$work/body"
  irp_doc "$work/body"
}

# llvmemit: LISTING_DEPTH moves in nested sequences, then a return.
gen_irp_seq() {
  awk -v n="$listing_depth" 'BEGIN {
    t = "<Temp>\n<temp><name>100</name><type>T_int</type></temp></Temp>\n";
    for (i = 0; i < n; i++)
      printf "<Seq>\n<Move><left>\n%s</left>\n<right><IntConst>%d</IntConst></right></Move>\n", t, i;
    printf "<Return>\n%s</Return>\n", t;
    for (i = 0; i < n; i++) printf "</Seq>\n" }' >"$work/body"
  irp_doc "$work/body"
}

# The instruction document around one function's instructions.
ins_doc() {
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<root>\n<function name="main">\n'
  printf '<oper>\n<assem>define i64 @main() {</assem>\n</oper>\n'
  printf '<label>\n<assem>C1:</assem>\n<temp_label>C1</temp_label></label>\n'
  cat "$1"
  printf '<oper>\n<assem>ret i64 %%`s0</assem>\n    <src><templist><temp><name>100</name><type>T_int</type></temp></templist></src>\n'
  printf '    <jumps><labellist><label>Z3</label></labellist></jumps></oper>\n'
  printf '<oper>\n<assem>}</assem>\n</oper>\n</function>\n</root>\n'
}

# ssagen: one call whose source list holds DEPTH temporaries, nested.
gen_ins_templist() {
  awk -v n="$depth" 'BEGIN {
    printf "<oper>\n<assem>%%`d0 = add i64 0, 0</assem>\n    <dst><templist><temp><name>100</name><type>T_int</type></temp></templist></dst>\n</oper>\n";
    printf "<oper>\n<assem>call void @putint(i64 %%`s0)</assem>\n    <src>";
    for (i = 0; i < n; i++) printf "<templist><temp><name>100</name><type>T_int</type></temp>";
    for (i = 0; i < n; i++) printf "</templist>";
    printf "</src>\n</oper>\n" }' >"$work/body"
  ins_doc "$work/body"
}

# ssagen: DEPTH instructions in one block, each defining a new temporary
# from the last one.
gen_ins_long() {
  awk -v n="$depth" 'BEGIN {
    printf "<oper>\n<assem>%%`d0 = add i64 0, 0</assem>\n    <dst><templist><temp><name>100</name><type>T_int</type></temp></templist></dst>\n</oper>\n";
    for (i = 1; i <= n; i++)
      printf "<oper>\n<assem>%%`d0 = add i64 %%`s0, 1</assem>\n    <dst><templist><temp><name>%d</name><type>T_int</type></temp></templist></dst>\n    <src><templist><temp><name>%d</name><type>T_int</type></temp></templist></src>\n</oper>\n", (i == n ? 100 : 100 + i), 100 + i - 1 }' >"$work/body"
  ins_doc "$work/body"
}

# outputs PROGRAM: the files a successful run of PROGRAM writes.
outputs() {
  case $1 in
    srcparse) echo B.1.src B.2.ast ;;
    irbuild) echo B.3.irp ;;
    llvmemit) echo B.4.stm B.5.ins B.6.ins ;;
    ssagen) echo B.7.ssa ;;
  esac
}

# --- the cases: NAME GENERATOR INPUT_FILE COMMAND... ----------------------
cases=(
  "brm-parens gen_brm_parens B.brm srcparse B"
  "brm-blocks gen_brm_blocks B.brm srcparse B"
  "brm-huge gen_brm_huge B.brm srcparse B"
  "ast-minus gen_ast_minus B.2.ast irbuild -f xml B"
  "ast-plus gen_ast_plus B.2.ast irbuild -f xml B"
  "ast-blocks gen_ast_blocks B.2.ast irbuild -f xml B"
  "ast-statements gen_ast_statements B.2.ast irbuild -f xml B"
  "ast-paren-form gen_ast_plus_paren B.2.ast irbuild -f paren B"
  "ast-unknown gen_xml_unknown B.2.ast irbuild -f xml B"
  "ast-unclosed gen_xml_unclosed B.2.ast irbuild -f xml B"
  "irp-binop gen_irp_binop B.3.irp llvmemit B"
  "irp-seq gen_irp_seq B.3.irp llvmemit B"
  "irp-unknown gen_xml_unknown B.3.irp llvmemit B"
  "ins-templist gen_ins_templist B.6.ins ssagen B"
  "ins-long gen_ins_long B.6.ins ssagen B"
  "ins-unknown gen_xml_unknown B.6.ins ssagen B"
)

if [[ ${1:-} == list ]]; then
  for c in "${cases[@]}"; do echo "${c%% *}"; done
  exit 0
fi
wanted=("$@")

fail=0
ran=0
for c in "${cases[@]}"; do
  read -r name gen input prog args <<<"$c"
  if ((${#wanted[@]})); then
    found=0
    for w in "${wanted[@]}"; do [[ $w == "$name" ]] && found=1; done
    ((found)) || continue
  fi
  ran=$((ran + 1))
  dir=$work/$name
  mkdir -p "$dir"
  "$gen" >"$dir/$input"
  size=$(stat -c %s "$dir/$input")
  start=${EPOCHREALTIME/[.,]/}
  measure=()
  [[ -x /usr/bin/time ]] && measure=(/usr/bin/time -f %M -o "$work/rss")
  echo 0 >"$work/rss"
  # shellcheck disable=SC2086
  (cd "$dir" && { ((vmem_mb == 0)) || ulimit -v $((vmem_mb * 1024)); } && ulimit -f $((fsize_mb * 1024)) && timeout "$limit" "${measure[@]}" "$bin/$prog" $args </dev/null >"$dir/.out" 2>"$dir/.err")
  status=$?
  ms=$(((${EPOCHREALTIME/[.,]/} - start) / 1000))
  rss_mb=$(($(tail -n 1 "$work/rss" | tr -cd 0-9) / 1024))
  msg=$(cat "$dir/.out" "$dir/.err" 2>/dev/null | head -c 300 | tr -s '\n' ' ' | cut -c1-160)
  verdict=ok
  case $status in
    0)
      for out in $(outputs "$prog"); do
        [[ -s $dir/$out ]] || verdict="FAIL (status 0 but no $out)"
      done ;;
    1 | 2 | 255) [[ -s $dir/.out || -s $dir/.err ]] || verdict="FAIL (status $status without a message)" ;;
    124) verdict="FAIL (no end within ${limit}s)" ;;
    153) verdict="FAIL (an output file passed ${fsize_mb} MiB)" ;;
    *) verdict="FAIL (status $status)" ;;
  esac
  if grep -qa "Sanitizer\|runtime error" "$dir/.err"; then verdict="FAIL (sanitizer report)"; fi
  printf '%-15s %-8s input %4d MiB  status %3d  %4d.%01ds  peak %5d MiB  %s\n' "$name" "$prog" \
    $((size / 1048576)) "$status" $((ms / 1000)) $((ms % 1000 / 100)) "$rss_mb" \
    "$verdict${msg:+ -- $msg}"
  [[ $verdict == ok ]] || fail=1
  rm -rf "$dir"
done
((ran)) || { echo "no such case: ${wanted[*]}"; exit 2; }
exit $fail
