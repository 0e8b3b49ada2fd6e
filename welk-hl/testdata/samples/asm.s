# GNU syntax, x86-64
    .section .rodata
msg:    .asciz "Hello, world\n"
    .text
    .globl _start
_start:
    movq    $1, %rax            # write
    movq    $1, %rdi
    leaq    msg(%rip), %rsi
    movq    $13, %rdx
    syscall
    xorl    %edi, %edi
    cmpq    $0x10, %rax
    jne     .Ldone              /* block comment */
.Ldone:
    movl    $60, %eax
    syscall

; NASM syntax
section .data
    value   dq 0FFh, 777o, 1010b, 42
%define COUNT 3
section .text
loop_start:
    mov     rcx, COUNT
    add     rax, [rbx + 8*rcx]
    dec     rcx
    jnz     loop_start
    ret

// ARM64
    ldr     x0, =value
    add     x1, x0, #16
    b.ne    loop_start
