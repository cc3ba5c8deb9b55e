; A small 16-bit Windows NE executable with name tables and a version
; resource, made by hand for the reader's tests.  nasm -f bin -o ne_app.exe ne_app.asm
        bits 16
        org 0
mz:     db 'MZ'
        dw 0x80, 1, 0, 4, 0, 0xFFFF, 0, 0xB8, 0, 0, 0
        dw 0x40                         ; relocation table: new-style executable
        dw 0
        times 0x3C - ($ - mz) db 0
        dd ne - mz                      ; new header offset
        times 0x80 - ($ - mz) db 0

ne:     db 'NE'
        db 5, 10                        ; linker version
        dw entries - ne, entries_end - entries
        dd 0                            ; checksum
        db 0x02                         ; program flags: multiple data
        db 0x02                         ; application flags: Windows API
        dw 1, 0x1000, 0x1000            ; automatic data segment, heap, stack
        dd 0, 0                         ; CS:IP, SS:SP
        dw 0, 0                         ; segments, module references
        dw nonres_end - nonres          ; non-resident names size
        dw resources - ne               ; segment table (none)
        dw resources - ne               ; resource table
        dw resident - ne                ; resident names
        dw modrefs - ne                 ; module references
        dw imports - ne                 ; imported names
        dd nonres - mz                  ; non-resident names, from the file's start
        dw 0                            ; movable entries
        dw 4                            ; alignment shift
        dw 0                            ; resource segments
        db 2                            ; target: Windows
        db 0
        dw 0, 0, 0, 0x030A              ; expected Windows 3.10
        
resources:
        dw 4                            ; alignment shift
        dw 0x8003, 1                    ; icons, one: stepped over
        dd 0
        dw 0, 0, 0x1030, 0x8001
        dd 0
        dw 0x8010, 1                    ; version, one
        dd 0
        dw (version - mz) >> 4, (version_end - version + 15) >> 4, 0x0030, 0x8001
        dd 0
        dw 0                            ; end of types
        db 0                            ; no resource names
resident:
        db 5, 'NEAPP'
        dw 0
        db 0
modrefs:
imports:
        db 0
entries:
        db 0
entries_end:
nonres: db 28, 'Sixteen-bit test application'
        dw 0
        db 0
nonres_end:

        align 16, db 0
version:
        dw version_end - version, 52
        db 'VS_VERSION_INFO', 0
        align 4, db 0
        dd 0xFEEF04BD, 0x00010000, 0x0003000A, 0, 0x0003000A, 0, 0x3F, 0, 0x1, 0x1, 0, 0, 0
sfi:    dw sfi_end - sfi, 0
        db 'StringFileInfo', 0
        align 4, db 0
table:  dw table_end - table, 0
        db '040904E4', 0
        align 4, db 0
s0:     dw s0_end - s0, s0_end - s0v
        db 'CompanyName', 0
        align 4, db 0
s0v:    db 'Sixteen Bit Ltd', 0
s0_end: align 4, db 0
s1:     dw s1_end - s1, s1_end - s1v
        db 'FileVersion', 0
        align 4, db 0
s1v:    db '3.10', 0
s1_end: align 4, db 0
s2:     dw s2_end - s2, s2_end - s2v
        db 'ProductName', 0
        align 4, db 0
s2v:    db '  Hand Made  ', 0
s2_end:
table_end:
sfi_end:
version_end:
        align 16, db 0
