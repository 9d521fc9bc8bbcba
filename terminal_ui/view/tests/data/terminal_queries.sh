#!/usr/bin/env bash
# Asks the terminal it runs in the questions programs ask, reads each reply with a time-out and prints it with
# ESC written as "\e" and BEL as "\a", one "name=[reply]" line each, then "queries done".
stty -echo
ask() { # name, query, the reply's last character
    local reply=
    printf '%b' "$2"
    IFS= read -t 3 -rsd "$3" reply || true
    [ -n "$reply" ] && reply+=$3
    reply=${reply//$'\e'/\\e}
    reply=${reply//$'\a'/\\a}
    printf '%s=[%s]\n' "$1" "$reply"
}
printf '\e[2J\e[H'
ask CPR '\e[3;7H\e[6n' R
ask DA1 '\e[c' c
ask DA2 '\e[>c' c
ask DECRQM-set '\e[?25$p' y
ask DECRQM-unset '\e[?1049$p' y
ask OSC10 '\e]10;?\a' $'\a'
ask OSC11 '\e]11;?\a' $'\a'
ask OSC11-ST '\e]11;?\e\\' '\'
ask CSI18t '\e[18t' t
stty echo
echo "queries done"
