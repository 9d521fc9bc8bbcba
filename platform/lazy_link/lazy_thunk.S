// The stubs' slow path: with the function's index in r11d and its library in r10, finds the function's address
// (vh_lazy_resolve) and jumps there with the caller's arguments untouched: the integer and vector argument registers
// and al (the number of vector registers a variadic call uses) are kept across the lookup.
#if defined(__x86_64__)
    .text
    .p2align 4
    .globl vh_lazy_thunk
    .hidden vh_lazy_thunk
    .type vh_lazy_thunk, @function
vh_lazy_thunk:
    .cfi_startproc
#if defined(__CET__)
    endbr64
#endif
    push %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    mov %rsp, %rbp
    .cfi_def_cfa_register %rbp
    push %rdi
    push %rsi
    push %rdx
    push %rcx
    push %r8
    push %r9
    push %rax
    // 8 (return address) + 8 (rbp) + 56 + 136 = 208: the call below starts on a 16-byte boundary.
    sub $136, %rsp
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    mov %r10, %rdi
    mov %r11d, %esi
    call vh_lazy_resolve
    mov %rax, %r11
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    add $136, %rsp
    pop %rax
    pop %r9
    pop %r8
    pop %rcx
    pop %rdx
    pop %rsi
    pop %rdi
    pop %rbp
    .cfi_def_cfa %rsp, 8
    jmp *%r11
    .cfi_endproc
    .size vh_lazy_thunk, .-vh_lazy_thunk
#endif
    .section .note.GNU-stack,"",@progbits
