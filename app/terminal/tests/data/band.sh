# Draws on the whole screen, then moves text inside a column band through the xterm-256color entry's own strings
# (tput): margins on both sides, then on one side at a time, with scrolling, insertion and deletion inside the band.
# With "print" the screen then goes to xterm's printer (media copy) and the script ends; otherwise it waits for a key
# and clears the screen.
cols=$(tput cols)
lines=$(tput lines)
letters=ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ
tput clear
for ((l = 0; l < lines; l++)); do
    row=
    for ((c = 0; c < cols; c += 26)); do
        row+=${letters:l % 26:26}
    done
    tput cup "$l" 0
    printf '%s' "${row:0:cols}"
done
tput smglr 9 39
tput csr 2 12
tput cup 2 9
printf 'in the band'
tput indn 2
tput cup 4 12
tput ich 3
printf 'ins'
tput il 1
tput dch 2
tput rin 1
tput cup 11 20
printf 'this text wraps inside the band and scrolls it up'
tput cup 6 45
printf 'right of the band'
tput cup 7 2
tput ich 4
printf 'left'
tput smglp 50
tput cup 14 0
printf '\r>'
tput smgrp 70
tput indn 1
tput cup 16 60
tput il 2
printf 'in the second band'
tput mgc
tput csr 0 $((lines - 1))
tput cup $((lines - 1)) 0
printf 'band drawn'
if [ "${1:-}" = print ]; then
    printf '\033[i'
    sleep 1
else
    read -rsn1
    tput clear
fi
