" Writes what vim learned from the terminal to $VH_VIM_REPORT, one line each: the secondary DA reply, the cursor
" style reply (DECRQSS), the cursor blink reply (DECRQM) and 'term'.
function! Report()
  call writefile([v:termresponse, v:termstyleresp, v:termblinkresp, &term], $VH_VIM_REPORT)
endfunction
