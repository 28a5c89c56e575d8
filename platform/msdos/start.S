/* Start-up code and interrupt entry points of the MS-DOS programs.
   The programs run in real mode in one 64 KiB segment (CS = DS = ES = SS =
   the PSP segment); the C++ code is compiled with -m16 and so expects
   32-bit return addresses, a zero upper half in ESP, ESP a multiple of 8 at
   each call, arguments in EAX, EDX and ECX (-mregparm=3) and the direction
   flag clear. Everything that enters from outside (DOS, the processor) comes
   through here and is brought into that state first. The device-fault
   rule (int 24h below) has parts in platform_msdos.cpp, platform/
   stop_codes.h and frame/stops.cpp as well; docs/msdos.md maps them. */

#include "platform/stop_codes.h"

#ifdef VANTOR_STACK_PROBE
/* The paint of the stack-measuring test build's stack. */
STACK_PAINT = 0xA5
#endif

        .code16

/* ---- Process entry --------------------------------------------------- */

        .section .entry, "ax", @progbits
        .globl _start
        .globl platformProcessorTestEnd

/* The processor test: the first instructions, in 8086 code (the assembler
   refuses anything newer here), so that a processor before the 80386 gets
   a line it can show instead of running 32-bit code as garbage. FLAGS bits
   12-15 tell them apart: the 8086, 8088 and 80186 keep them set, the 80286
   keeps them clear in real mode, and from the 80386 on a program can set
   bits 12-14 while bit 15 stays clear. A test build forces the answer of
   either older processor (VANTOR_FORCE_PROCESSOR 86 or 286) to run the
   refusal in an emulator. */
        .arch   i8086
_start:
        pushf
        popw    %bx             /* the flags as DOS handed them over */
        movw    %bx, %ax
        orb     $0x70, %ah      /* try to set bits 12-14 */
        pushw   %ax
        popf
        pushf
        popw    %ax
#if VANTOR_FORCE_PROCESSOR == 86
        orb     $0xF0, %ah
#elif VANTOR_FORCE_PROCESSOR == 286
        andb    $0x0F, %ah
#endif
        pushw   %bx
        popf
        testb   $0x80, %ah      /* bit 15 set: before the 80286 */
        jnz     olderProcessor
        testb   $0x70, %ah      /* bits 12-14 stayed clear: an 80286 */
        jnz     platformProcessorTestEnd
olderProcessor:
        /* DOS enters with DS = the PSP segment, the segment of the line. */
        movw    $olderProcessorLine, %dx
        movb    $0x09, %ah
        int     $0x21
2:      movw    $(0x4C00 | VANTOR_STOP_OLD_PROCESSOR), %ax
        int     $0x21
        jmp     2b
        .arch   default

platformProcessorTestEnd:
        /* An 80386 or later. DOS enters with CS = SS = the PSP segment
           (header values FFF0h) and DS = ES = the PSP segment. */
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cli
        movw    %ax, %ss
        movl    $__stack_top, %esp
        sti
        cld
        /* Zero the BSS; the C++ code relies on zeroed statics. */
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
#ifdef VANTOR_STACK_PROBE
        /* The stack-measuring test build paints the whole stack, on which
           nothing lies yet, so that its end can find the deepest byte any
           code or interrupt wrote (platformReportStackUse). */
        movw    $__stack_bottom, %di
        movw    $__stack_top, %cx
        subw    %di, %cx
        movb    $STACK_PAINT, %al
        rep stosb
#endif
        /* No instruction of the programs touches a coprocessor: their
           doubles are computed in integer code, so a machine without one
           runs them and a machine with one keeps its state. */
        calll   platformStart
1:      hlt
        jmp     1b

/* ---- Interrupt entry points ------------------------------------------ */

        .section .text.msdos_interrupts, "ax", @progbits

/* Int 23h, the interrupt request (Ctrl-C, Ctrl-Break). DOS calls it on the
   program's own stack; the frame's handler normally ends the program, but
   if it returns the interrupted call goes on. */
        .globl platformBreakEntry
platformBreakEntry:
        pushal
        pushw   %ds
        pushw   %es
        movl    %esp, %ebp
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movzwl  %sp, %esp
        andl    $-8, %esp       /* back from EBP below; POPAL restores EBP */
        cld
        calll   platformOnBreak
        movl    %ebp, %esp
        popw    %es
        popw    %ds
        popal
        iret

/* Int 24h, the device-fault question. Runs on DOS's own stack, so it only
   notes the fault code (low byte of DI) and answers "fail" (AL = 3); the
   failed call then reports 150 + the fault code. A kernel may ask again and
   again within one call, whatever the answer (FreeDOS does for a disk gone
   from its drive): the eighth question of one call is answered "abort"
   (AL = 2), with which DOS ends the call through int 23h, and the frame
   stops there (platformOnBreak). The frame clears the count before each
   call it makes. */
FAULT_BOUND = 8
        .globl platformCriticalEntry
platformCriticalEntry:
        pushw   %ds
        pushw   %cs
        popw    %ds
        movw    %di, platformFaultCode
        movb    $3, %al
        incb    platformFaultCount
        cmpb    $FAULT_BOUND, platformFaultCount
        jb      1f
        movb    $FAULT_BOUND, platformFaultCount
        movb    $1, platformFaultAbort
        movb    $2, %al
1:      popw    %ds
        iret

/* Int 00h, the processor's division trap, and int 3Fh, the overlay
   interrupt: neither returns. They call the trap stop handed to
   takeOverInterrupts (platformTrapStop) with their stop codes, on a fresh
   stack of the program's own. */
        .globl platformDivideEntry
platformDivideEntry:
        movw    $VANTOR_STOP_DIVISION_BY_ZERO, %ax
        jmp     trapStop

        .globl platformOverlayEntry
platformOverlayEntry:
        movw    $VANTOR_STOP_OVERLAY_INTERRUPT, %ax
trapStop:
        movw    %cs, %bx
        movw    %bx, %ds
        movw    %bx, %es
        cli
        movw    %bx, %ss
        movl    $__stack_top, %esp
        sti
        cld
        movzwl  %ax, %eax
        calll   *platformTrapStop
2:      hlt
        jmp     2b

/* ---- Program execution ----------------------------------------------- */

/* uint16_t platformExec(const char* path, const void* parameterBlock)
   Int 21h 4B00h (load and execute) with DS:DX = path (from EAX) and ES:BX =
   the parameter block (from EDX); returns 0 or the error number. DOS 2 loses every
   register but CS:IP across the call, so SS:ESP are kept in memory and the
   others on the stack. */
        .section .text.msdos_exec, "ax", @progbits
        .globl platformExec
platformExec:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    %edx, %ebx
        movl    %eax, %edx
        pushw   %ds
        pushw   %es
        movw    %ss, %cs:execSavedSs
        movl    %esp, %cs:execSavedEsp
        movw    $0x4B00, %ax
        int     $0x21
        cli
        movw    %cs:execSavedSs, %ss
        movl    %cs:execSavedEsp, %esp
        sti
        popw    %es
        popw    %ds
        cld
        jc      3f
        xorw    %ax, %ax
3:      movzwl  %ax, %eax
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .section .bss.msdos_exec, "aw", @nobits
execSavedSs:
        .skip   2
execSavedEsp:
        .skip   4

#ifdef VANTOR_STACK_PROBE
/* The stack-measuring test build: at the end of the run, the bytes from the
   top of the stack down to the deepest one that lost its paint, kept in
   word VANTOR_STACK_PROBE of the BIOS's inter-application area (0040:00F0,
   eight words) if more than the word already holds; a reader there after
   the runs has each program's deepest use over all of them. Called from
   the end of the process; changes EAX, ECX, EDX and EDI. */
        .section .text.msdos_stack_probe, "ax", @progbits
        .globl platformReportStackUse
platformReportStackUse:
        movw    $__stack_bottom, %di
        movw    $__stack_top, %cx
        subw    %di, %cx
        movb    $STACK_PAINT, %al
        cld
        repe scasb
        decw    %di             /* the first byte that lost its paint */
        movw    $__stack_top, %ax
        subw    %di, %ax
        pushw   %fs
        movw    $0x40, %dx
        movw    %dx, %fs
        cmpw    %ax, %fs:(0xF0 + 2 * VANTOR_STACK_PROBE)
        jae     1f
        movw    %ax, %fs:(0xF0 + 2 * VANTOR_STACK_PROBE)
1:      popw    %fs
        retl
#endif

/* The line of the processor test, for int 21h 09h, which ends it at "$". */
        .section .rodata.msdos_processor, "a", @progbits
olderProcessorLine:
        .ascii  "FEHLER: Dieses Programm braucht einen 80386 oder neuer !!\r\n$"

        .section .note.GNU-stack, "", @progbits
