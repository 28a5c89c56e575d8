/* Lays out an MS-DOS program as a tiny-model MZ executable: code, data,
   BSS and stack share one 64 KiB segment that begins with the PSP, so the
   image starts at offset 100h as in a .COM file. The 32-byte header is
   written here; objcopy -O binary then yields the finished .EXE file.
   The program asks for exactly the memory of its image, its BSS and its
   stack (minimum = maximum extra paragraphs), which leaves all other
   memory to the programs it starts. The build gives each program its
   stack size (--defsym STACK_SIZE=n: 4096 bytes, or the size of the
   program's record). */

OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

HEADER_SIZE = 32;

/* The PSP lies at offset 0 of the segment. */
platformPsp = 0;

SECTIONS
{
  /* The header is not loaded; it sits right in front of offset 100h so the
     binary output starts with it. */
  . = 0x100 - HEADER_SIZE;
  .header : {
    SHORT(0x5A4D)                              /* "MZ" */
    SHORT(__file_size % 512)                   /* bytes in the last page */
    SHORT((__file_size + 511) / 512)           /* 512-byte pages in the file */
    SHORT(0)                                   /* relocation entries */
    SHORT(HEADER_SIZE / 16)                    /* header paragraphs */
    SHORT(__extra_paragraphs)                  /* minimum extra paragraphs */
    SHORT(__extra_paragraphs)                  /* maximum extra paragraphs */
    SHORT(0xFFF0)                              /* SS: load segment - 10h = PSP */
    SHORT(__stack_top)                         /* SP */
    SHORT(0)                                   /* checksum */
    SHORT(0x100)                               /* IP */
    SHORT(0xFFF0)                              /* CS: the PSP segment */
    SHORT(0x1C)                                /* relocation table offset */
    SHORT(0)                                   /* overlay number */
    LONG(0)                                    /* pad to 32 bytes */
  }

  . = 0x100;
  .image : {
    KEEP(*(.entry))
    *(.text .text.*)
    /* Code ends here: the check for coprocessor instructions reads up to it. */
    __code_end = .;
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.*)
    /* Non-PIC code needs none of these; the check below makes sure. */
    __got_start = .;
    *(.got .got.plt .igot.plt .iplt .plt)
    __got_end = .;
    /* DOS rounds the load size to paragraphs; pad so that the extra
       paragraphs count from a paragraph boundary. */
    . = ALIGN(16);
    __image_end = .;
  }

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }

  . = ALIGN(16);
  __stack_bottom = .;
  . += STACK_SIZE;
  __stack_top = .;

  /DISCARD/ : {
    *(.rel.* .rela.*)
    *(.comment)
    *(.note .note.*)
    *(.eh_frame .eh_frame_hdr)
    /* Programs end through int 21h 4Ch; destructors never run. */
    *(.fini_array .fini_array.* .dtors)
  }
}

__file_size = HEADER_SIZE + (__image_end - 0x100);
__extra_paragraphs = (__stack_top - __image_end) / 16;
__memory_paragraphs = __stack_top / 16;

/* -m16 code addresses the stack through ESP, which must not wrap. */
ASSERT(__stack_top <= 0xFFF0, "code, data and stack exceed the 64 KiB segment")
ASSERT(STACK_SIZE % 16 == 0, "the stack must be whole paragraphs")
ASSERT(__got_start == __got_end, "position-independent code has crept in")
ASSERT(__bss_start >= __image_end, "the BSS must follow the loaded image")
