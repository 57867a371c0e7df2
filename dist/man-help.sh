#!/bin/sh
# SPDX-License-Identifier: MIT
# What help2man runs in place of a program: `man-help.sh PROGRAM --help` prints the
# program's --help with the headings help2man turns into the sections of man-pages(7),
# and any other argument (--version) is passed through as it is. Of the paragraphs of
# --help, the usage and the prose stay in DESCRIPTION; those with option lines go
# under "Options:" (OPTIONS); "Exit status: ..." becomes "*Exit status*" (EXIT STATUS);
# "Example..." paragraphs go under "Examples:" (EXAMPLES); the prose about the screen
# saver ("The saver's ...") goes under "*Screen saver*" (SCREEN SAVER).
program=$1
shift
if [ "$*" != --help ]; then
  exec "$program" "$@"
fi
help=$("$program" --help) || exit
printf '%s\n' "$help" | awk '
  BEGIN { RS = ""; FS = "\n" }
  function add(list, paragraph) { return list == "" ? paragraph : list "\n\n" paragraph }
  NR > 1 && /^Exit status: / { sub(/^Exit status: /, ""); status = add(status, $0); next }
  NR > 1 && $1 ~ /^Examples?[ ,:]/ { examples = add(examples, $0); next }
  NR > 1 && /^The saver.s / { saver = add(saver, $0); next }
  NR > 1 && /(^|\n)  *-/ { options = add(options, $0); next }
  { description = add(description, $0) }
  END {
    print description
    if (options != "") print "\nOptions:\n" options
    if (saver != "") print "\n*Screen saver*\n" saver
    if (status != "") print "\n*Exit status*\n" status
    if (examples != "") print "\nExamples:\n" examples
  }'
