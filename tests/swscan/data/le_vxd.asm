; A small LE virtual device driver header with name tables, made by hand for
; the identification and name-table tests.  nasm -f bin -o le_vxd.386 le_vxd.asm
        bits 32
        org 0
mz:     db 'MZ'
        dw 0x80, 1, 0, 4, 0, 0xFFFF, 0, 0xB8, 0, 0, 0
        dw 0x40
        dw 0
        times 0x3C - ($ - mz) db 0
        dd le - mz
        times 0x80 - ($ - mz) db 0

le:     db 'LE'
        db 0, 0                         ; byte and word order: little-endian
        dd 0                            ; format level
        dw 2                            ; CPU: 80386
        dw 4                            ; target: Windows 386 (VxD)
        dd 0x00040000                   ; module version
        dd 0x00038000                   ; module flags: virtual device driver
        dd 0                            ; pages
        dd 0, 0, 0, 0                   ; EIP object, EIP, ESP object, ESP
        dd 0x1000                       ; page size
        dd 0                            ; bytes on last page
        dd 0, 0                         ; fixup section size, checksum
        dd 0, 0                         ; loader section size, checksum
        dd objects - le                 ; object table
        dd 0                            ; objects
        dd objects - le                 ; object page map
        dd 0                            ; iterated data pages
        dd objects - le                 ; resource table
        dd 0                            ; resources
        dd resident - le                ; resident names
        dd entries - le                 ; entry table
        dd 0, 0                         ; module directives table, count
        dd 0, 0                         ; fixup page table, fixup records
        dd 0, 0, 0                      ; imported modules table, count, procedures
        dd 0                            ; per-page checksums
        dd 0                            ; data pages
        dd 0                            ; preload pages
        dd nonres - mz                  ; non-resident names, from the file's start
        dd nonres_end - nonres
        dd 0                            ; non-resident names checksum
        dd 0                            ; automatic data object
        dd 0, 0                         ; debug information, length
        dd 0, 0                         ; instance pages
        dd 0                            ; heap size
        times 0xC4 - ($ - le) db 0
objects:
resident:
        db 9, 'TALLY_VXD'
        dw 0
        db 0
entries:
        db 0
nonres: db 25, 'Tally test virtual device'
        dw 0
        db 0
nonres_end:
