/* Added to the default linker script of the Windows module (INSERT keeps the
   rest of it). The module's own code has no unwind tables; the .eh_frame
   data of the few library routines it links (64-bit division, stack probe,
   __main) would only serve an unwinder, which the module does not carry,
   and nothing registers it without the C runtime's start-up code. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame) *(.eh_frame.*) }
}
INSERT BEFORE .text;
