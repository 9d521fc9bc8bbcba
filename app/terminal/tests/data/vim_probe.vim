" Writes what vim learned from the terminal to $VH_VIM_REPORT, one line each: the secondary DA reply, the cursor
" style reply (DECRQSS), the cursor blink reply (DECRQM) and 'term'; as soon as both cursor replies are in, or
" after 10 s with what came.
let s:polls = 0
function! s:Report(timer)
  let s:polls += 1
  if (v:termstyleresp != '' && v:termblinkresp != '') || s:polls >= 100
    call timer_stop(a:timer)
    call writefile([v:termresponse, v:termstyleresp, v:termblinkresp, &term], $VH_VIM_REPORT)
  endif
endfunction
call timer_start(100, function('s:Report'), {'repeat': -1})
