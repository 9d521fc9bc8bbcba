#!/usr/bin/env bash
# Turns on mouse reports (presses and releases, drags, the SGR form) and prints each report it reads as
# "report <button>;<column>;<row><M|m>" until it reads "q"; then turns them off and prints "mouse done".
stty -echo -icanon
printf '\e[?1000h\e[?1002h\e[?1006h'
echo "mouse ready"
report=
while IFS= read -rsn1 ch; do
    [ "$ch" = q ] && break
    report+=$ch
    if [[ $report == *M || $report == *m ]]; then
        printf 'report %s\n' "${report#$'\e'[<}"
        report=
    fi
done
printf '\e[?1006l\e[?1002l\e[?1000l'
stty sane
echo "mouse done"
