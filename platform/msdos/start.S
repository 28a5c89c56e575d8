/* Start-up code and interrupt entry points of the MS-DOS programs.
   The programs run in real mode in one 64 KiB segment (CS = DS = ES = SS =
   the PSP segment); the C++ code is compiled with -m16 and so expects
   32-bit return addresses, a zero upper half in ESP, ESP a multiple of 8 at
   each call, arguments in EAX, EDX and ECX (-mregparm=3) and the direction
   flag clear. Everything that enters from outside (DOS, the processor) comes
   through here and is brought into that state first. */

#include "platform/stop_codes.h"

        .code16

/* ---- Process entry --------------------------------------------------- */

        .section .entry, "ax", @progbits
        .globl _start
_start:
        /* DOS enters with CS = SS = the PSP segment (header values FFF0h)
           and DS = ES = the PSP segment. */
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
   failed call then reports 150 + the fault code. */
        .globl platformCriticalEntry
platformCriticalEntry:
        pushw   %ds
        pushw   %cs
        popw    %ds
        movw    %di, platformFaultCode
        movb    $1, platformFaultSeen
        popw    %ds
        movb    $3, %al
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

        .section .note.GNU-stack, "", @progbits
