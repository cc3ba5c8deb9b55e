/*
 * guest-preload.c: preloaded (through the sysroot's /etc/ld.so.preload) into
 * every i386 process that 32-bit Wine runs under qemu-i386-static 7.2, to
 * work around three faults of that emulator. A test tool only: nothing of it
 * ships.
 *
 * 1. MAP_FIXED_NOREPLACE is taken as a mere hint, so a request for a busy
 *    range is placed elsewhere. Wine keeps such a mapping when it lies above
 *    its user-space limit, which splits the address space ever further and
 *    makes each process start cost ~130,000 mmap calls. A miss is turned
 *    into EEXIST here, as the kernel answers.
 * 2. One GDT serves all guest threads, so per-thread set_thread_area entries
 *    overwrite each other. Wine is refused a GDT slot (it then gives each
 *    thread's %fs its own LDT entry) and every thread's %gs (glibc's TLS)
 *    gets an LDT entry of its own, from 1 to 511: Wine's own start at 512
 *    once it sees %gs in the LDT. So a process makes at most 510 threads.
 * 3. Every signal frame carries trapno -1, and Wine dispatches faults on it
 *    (16-bit code needs #GP to reach Wine's instruction emulation). The fault
 *    handlers are wrapped and trapno rebuilt from the signal and si_code.
 *
 * Built with the host compiler, with no C library (system calls by int $0x80):
 *   gcc -m32 -O2 -fPIC -shared -nostdlib -ffreestanding -fno-stack-protector
 * errno, dlsym and the real pthread_create are resolved at run time from the
 * C library the guest program already loaded.
 */

typedef unsigned int u32;

#define SYS_MODIFY_LDT 123
#define SYS_RT_SIGACTION 174
#define SYS_MMAP2 192
#define SYS_SET_THREAD_AREA 243
#define SYS_MUNMAP 91
#define SYS_SCHED_YIELD 158

#define EAGAIN 11
#define EINVAL 22
#define EEXIST 17
#define ESRCH 3

#define MAP_FIXED_NOREPLACE 0x100000
#define SA_SIGINFO 4
#define SA_RESTORER 0x04000000

#define SIGILL 4
#define SIGTRAP 5
#define SIGBUS 7
#define SIGFPE 8
#define SIGSEGV 11
#define MAX_SIGNAL 64

/* The C library's, resolved when first called. */
extern int *__errno_location(void);
extern void *dlsym(void *handle, const char *name);
#define RTLD_NEXT ((void *)-1l)

/* long raw_syscall(nr, a1..a6): the kernel's answer, -errno on failure. */
long raw_syscall(long nr, long a1, long a2, long a3, long a4, long a5, long a6);
__asm__(".text\n"
        ".globl raw_syscall\n"
        ".hidden raw_syscall\n"
        ".type raw_syscall,@function\n"
        "raw_syscall:\n"
        "  push %ebx\n  push %esi\n  push %edi\n  push %ebp\n"
        "  mov 20(%esp),%eax\n  mov 24(%esp),%ebx\n  mov 28(%esp),%ecx\n  mov 32(%esp),%edx\n"
        "  mov 36(%esp),%esi\n  mov 40(%esp),%edi\n  mov 44(%esp),%ebp\n"
        "  int $0x80\n"
        "  pop %ebp\n  pop %edi\n  pop %esi\n  pop %ebx\n"
        "  ret\n");

/* Signal return trampolines, as the C library's: rt_sigreturn (173) for
 * SA_SIGINFO frames, sigreturn (119) for old ones. */
void restore_rt(void);
void restore_old(void);
__asm__(".text\n"
        ".hidden restore_rt\n.hidden restore_old\n"
        "restore_rt:\n  movl $173,%eax\n  int $0x80\n"
        "restore_old:\n  popl %eax\n  movl $119,%eax\n  int $0x80\n");

static long fail_with(long result) {
    if (result < 0 && result > -4096) {
        *__errno_location() = (int)-result;
        return -1;
    }
    return result;
}

/* ---- 1. MAP_FIXED_NOREPLACE ---- */

static void *map_pages(void *addr, u32 length, int prot, int flags, int fd, unsigned long long offset) {
    if (offset & 0xFFF) return (void *)fail_with(-EINVAL);
    const long result = raw_syscall(SYS_MMAP2, (long)addr, (long)length, prot, flags, fd, (long)(offset >> 12));
    if (result < 0 && result > -4096) return (void *)fail_with(result);
    if ((flags & MAP_FIXED_NOREPLACE) && (void *)result != addr) {
        raw_syscall(SYS_MUNMAP, result, (long)length, 0, 0, 0, 0);
        return (void *)fail_with(-EEXIST);
    }
    return (void *)result;
}

void *mmap64(void *addr, u32 length, int prot, int flags, int fd, long long offset) {
    return map_pages(addr, length, prot, flags, fd, (unsigned long long)offset);
}

void *mmap(void *addr, u32 length, int prot, int flags, int fd, long offset) {
    return map_pages(addr, length, prot, flags, fd, (unsigned long long)(u32)offset);
}

/* ---- 2. Thread segments ---- */

/* The kernel's struct user_desc. */
struct user_desc {
    u32 entry_number;
    u32 base_addr;
    u32 limit;
    u32 flags; /* seg_32bit:1 contents:2 read_exec_only:1 limit_in_pages:1 seg_not_present:1 useable:1 */
};

#define FIRST_THREAD_ENTRY 1
#define WINE_FIRST_ENTRY 512

/* Wine asks for a free GDT slot with entry -1; every other call passes. */
long syscall(long nr, long a1, long a2, long a3, long a4, long a5, long a6) {
    if (nr == SYS_SET_THREAD_AREA && a1 && ((struct user_desc *)a1)->entry_number == (u32)-1)
        return fail_with(-ESRCH);
    return fail_with(raw_syscall(nr, a1, a2, a3, a4, a5, a6));
}

static u32 tcb_base(void) {
    u32 base;
    __asm__ volatile("movl %%gs:0,%0" : "=r"(base));
    return base;
}
static unsigned short gs_selector(void) {
    unsigned short selector;
    __asm__ volatile("movw %%gs,%0" : "=r"(selector));
    return selector;
}
static void load_gs(unsigned short selector) { __asm__ volatile("movw %0,%%gs" : : "r"(selector)); }

/* Points %gs at an LDT entry of its own holding the base %gs has now (the
 * thread's TCB, whose first word is its own address). The base comes from
 * the segment cache loaded when the thread was made, before any reload. */
static int move_gs_to_ldt(u32 entry) {
    struct user_desc desc = {entry, tcb_base(), 0xFFFFF, 0x1 | 0x10 | 0x40};
    if (raw_syscall(SYS_MODIFY_LDT, 1, (long)&desc, sizeof desc, 0, 0, 0) != 0) return -1;
    load_gs((unsigned short)((entry << 3) | 4 | 3));
    return 0;
}

struct thread_start {
    void *(*start)(void *);
    void *arg;
    u32 mask[2]; /* the creator's signal mask */
};
/* One per LDT entry; entries are never reused, so a block outlives its thread. */
static struct thread_start starts[WINE_FIRST_ENTRY];
static u32 next_entry = FIRST_THREAD_ENTRY + 1;
/* The GDT selector the C library gave the main thread's %gs. */
static unsigned short gdt_gs;
static int creating;

#define SIG_SETMASK 2
#define SYS_RT_SIGPROCMASK 175

static void *start_thread(void *block) {
    struct thread_start *start = block;
    move_gs_to_ldt((u32)(start - starts));
    raw_syscall(SYS_RT_SIGPROCMASK, SIG_SETMASK, (long)start->mask, 0, 8, 0, 0);
    return start->start(start->arg);
}

typedef int (*create_fn)(void *, const void *, void *(*)(void *), void *);

/* The C library makes a thread's TLS segment in the GDT slot its creator's
 * %gs names; an LDT selector there makes that fail and the new thread would
 * share its creator's TLS. So the creator's %gs is put back on the GDT slot
 * for the call, with signals blocked (a reload would fetch the new thread's
 * base) and one creation at a time (the slot is shared). The new thread
 * starts with signals blocked and moves to its own LDT entry first. */
int pthread_create(void *thread, const void *attr, void *(*start)(void *), void *arg) {
    static create_fn real;
    if (!real) real = (create_fn)dlsym(RTLD_NEXT, "pthread_create");
    if (!real) return EAGAIN;
    if (!gdt_gs) return real(thread, attr, start, arg); /* %gs was never moved */
    const u32 entry = __atomic_fetch_add(&next_entry, 1, __ATOMIC_SEQ_CST);
    /* Out of entries: a thread sharing a TLS segment would crash later and
     * less clearly than a refused thread. */
    if (entry >= WINE_FIRST_ENTRY) return EAGAIN;
    struct thread_start *block = &starts[entry];
    block->start = start;
    block->arg = arg;
    const u32 all[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    raw_syscall(SYS_RT_SIGPROCMASK, SIG_SETMASK, (long)all, (long)block->mask, 8, 0, 0);
    while (__atomic_exchange_n(&creating, 1, __ATOMIC_ACQUIRE)) raw_syscall(SYS_SCHED_YIELD, 0, 0, 0, 0, 0, 0);
    const unsigned short own = gs_selector();
    struct user_desc slot = {(u32)gdt_gs >> 3, tcb_base(), 0xFFFFF, 0x1 | 0x10 | 0x40};
    int result = EAGAIN;
    if (raw_syscall(SYS_SET_THREAD_AREA, (long)&slot, 0, 0, 0, 0, 0) == 0) {
        load_gs(gdt_gs);
        result = real(thread, attr, start_thread, block);
        load_gs(own);
    }
    __atomic_store_n(&creating, 0, __ATOMIC_RELEASE);
    raw_syscall(SYS_RT_SIGPROCMASK, SIG_SETMASK, (long)block->mask, 0, 8, 0, 0);
    return result;
}

__attribute__((constructor)) static void move_main_thread(void) {
    const unsigned short selector = gs_selector();
    if (!(selector & 4) && move_gs_to_ldt(FIRST_THREAD_ENTRY) == 0) gdt_gs = selector;
}

/* ---- 3. Trap numbers ---- */

#define SEGV_MAPERR 1
#define SEGV_ACCERR 2
#define BUS_ADRALN 1
#define FPE_INTDIV 1
#define FPE_INTOVF 2
#define TRAP_TRACE 2
#define SI_KERNEL 0x80

#define REG_TRAPNO 12
#define UCONTEXT_GREGS 20 /* uc_flags, uc_link, uc_stack */

/* The trap a processor exception of this signal and code came from. */
static int trap_of(int signal, int code) {
    switch (signal) {
    case SIGSEGV: return (code == SEGV_MAPERR || code == SEGV_ACCERR) ? 14 : 13; /* page fault : #GP */
    case SIGBUS: return code == BUS_ADRALN ? 17 : 11;                          /* alignment : not present */
    case SIGILL: return 6;                                                      /* invalid opcode */
    case SIGFPE: return (code == FPE_INTDIV || code == FPE_INTOVF) ? 0 : 16;    /* divide : x87 */
    case SIGTRAP: return code == TRAP_TRACE ? 1 : 3;                            /* single step : int3 */
    default: return -1;
    }
}

typedef void (*info_handler)(int, void *, void *);
static info_handler handlers[MAX_SIGNAL + 1];

static void fault_handler(int signal, void *info, void *context) {
    u32 *trapno = (u32 *)((char *)context + UCONTEXT_GREGS) + REG_TRAPNO;
    if (*trapno == (u32)-1) *trapno = (u32)trap_of(signal, ((int *)info)[2]);
    handlers[signal](signal, info, context);
}

static int wraps(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE || signal == SIGTRAP;
}

/* The C library's struct sigaction and the kernel's. */
struct libc_sigaction {
    void *handler;
    u32 mask[32];
    int flags;
    void *restorer;
};
struct kernel_sigaction {
    void *handler;
    u32 flags;
    void *restorer;
    u32 mask[2];
};

int sigaction(int signal, const struct libc_sigaction *action, struct libc_sigaction *old) {
    if (signal < 1 || signal > MAX_SIGNAL) return (int)fail_with(-EINVAL);
    struct kernel_sigaction next, previous;
    const info_handler saved = handlers[signal];
    if (action) {
        next.handler = action->handler;
        next.flags = (u32)action->flags | SA_RESTORER;
        next.restorer = (action->flags & SA_SIGINFO) ? (void *)restore_rt : (void *)restore_old;
        next.mask[0] = action->mask[0];
        next.mask[1] = action->mask[1];
        if (wraps(signal) && (action->flags & SA_SIGINFO)) {
            handlers[signal] = (info_handler)action->handler;
            next.handler = (void *)fault_handler;
        }
    }
    const long result = raw_syscall(SYS_RT_SIGACTION, signal, action ? (long)&next : 0, old ? (long)&previous : 0, 8, 0, 0);
    if (result != 0) {
        handlers[signal] = saved;
        return (int)fail_with(result);
    }
    if (old) {
        old->handler = previous.handler == (void *)fault_handler ? (void *)saved : previous.handler;
        old->flags = (int)previous.flags;
        old->restorer = previous.restorer;
        for (int i = 0; i < 32; ++i) old->mask[i] = i < 2 ? previous.mask[i] : 0;
    }
    return 0;
}
