/* void __cdecl MorvikCallFar(MorvikRegisters* registers, void* entry, int useIret)
   Block layout: eax ebx ecx edx esi edi ebp eflags (4 bytes each). */
    .text
    .globl _MorvikCallFar
_MorvikCallFar:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushfl
    pushl %ebp              /* found again after the call */
    movl 8(%ebp), %eax
    movl 12(%ebp), %ecx
    cmpl $0, 16(%ebp)
    je 1f
    pushfl                  /* the service returns with iret */
1:  pushl %cs
    pushl $2f
    pushl %ecx              /* the near return below jumps to the entry */
    movl 4(%eax), %ebx
    movl 8(%eax), %ecx
    movl 12(%eax), %edx
    movl 16(%eax), %esi
    movl 20(%eax), %edi
    movl 24(%eax), %ebp
    movl 0(%eax), %eax
    cli
    ret
2:  pushfl
    xchgl %ebp, 4(%esp)     /* frame back; the service's ebp on the stack */
    pushl %eax
    movl 8(%ebp), %eax
    popl 0(%eax)
    popl 28(%eax)
    popl 24(%eax)
    movl %ebx, 4(%eax)
    movl %ecx, 8(%eax)
    movl %edx, 12(%eax)
    movl %esi, 16(%eax)
    movl %edi, 20(%eax)
    popfl                   /* interrupts as before */
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
