; TRASKOLE: the 16-bit Windows helper. Finds the scanner's hidden dialog
; "Tf_WinScn" and sends it, with WM_COPYDATA, the SMBIOS entry and table
; (letter D), the option ROMs of C0000h-EFFFFh (X) and the F0000h segment
; (F). The NE headers are written out here; nasm -f bin makes the file.

%define MOD_KERNEL 1
%define MOD_USER 2

%define K_WAITEVENT 30
%define K_INITTASK 91
%define K_ALLOCSELECTOR 175
%define K_FREESELECTOR 176
%define K_SETSELECTORBASE 187
%define K_SETSELECTORLIMIT 189
%define U_INITAPP 5
%define U_CREATEWINDOW 41
%define U_FINDWINDOW 50
%define U_DESTROYWINDOW 53
%define U_SENDMESSAGE 111

%define WM_COPYDATA 004Ah
%define STACK_SIZE 2000h
%define HEAP_SIZE 0400h

; Every far call into KERNEL or USER gets one import relocation.
%assign NRELOC 0
%macro IMPORT_CALL 2
    db 9Ah
..@rel_site_%[NRELOC]:
    dw 0FFFFh, 0
%assign rel_mod_%[NRELOC] %1
%assign rel_ord_%[NRELOC] %2
%assign NRELOC NRELOC + 1
%endmacro

; ---------------------------------------------------------------- headers
        section header start=0 vstart=0
mz:     db 'MZ'
        dw stub_end - mz            ; bytes in the last page
        dw 1                        ; pages
        dw 0                        ; relocations
        dw 4                        ; header paragraphs
        dw 0, 0FFFFh                ; min, max extra paragraphs
        dw 0, 0B8h                  ; SS, SP
        dw 0                        ; checksum
        dw 0, 0                     ; IP, CS
        dw 40h                      ; relocation table
        dw 0                        ; overlay
        times 3Ch - ($ - mz) db 0
        dd ne - mz
stub:   push cs                     ; DOS stub: explain and leave
        pop ds
        mov dx, stub_text - stub
        mov ah, 9
        int 21h
        mov ax, 4C01h
        int 21h
stub_text: db 'This program requires Microsoft Windows.', 0Dh, 0Ah, '$'
stub_end:
        align 16, db 0

ne:     db 'NE'
        db 5, 10                    ; linker version
        dw entry_table - ne
        dw entry_table_end - entry_table
        dd 0                        ; CRC
        dw 0302h                    ; Windows application, one data segment per instance
        dw 2                        ; automatic data segment
        dw HEAP_SIZE
        dw STACK_SIZE
        dw start, 1                 ; CS:IP
        dw 0, 2                     ; SS:SP (top of the data segment)
        dw 2                        ; segments
        dw 2                        ; module references
        dw nonresident_end - nonresident
        dw segment_table - ne
        dw resource_table - ne
        dw resident_names - ne
        dw module_refs - ne
        dw imported_names - ne
        dd nonresident - mz
        dw 0                        ; movable entries
        dw 4                        ; 16-byte file alignment
        dw 0                        ; resource segments
        db 2                        ; Windows
        db 0
        dw 0, 0, 0
        dw 030Ah                    ; Windows 3.10
segment_table:
        dw CODE_FILE >> 4, code_end - start, 0D50h, code_end - start   ; moveable, preload, relocations
        dw DATA_FILE >> 4, data_end - data_start, 0C51h, data_end - data_start
resource_table:
        dw 4, 0
resident_names:
        db 8, 'TRASKOLE'
        dw 0
        db 0
module_refs:
        dw kernel_name - imported_names, user_name - imported_names
imported_names:
        db 0
kernel_name: db 6, 'KERNEL'
user_name:   db 4, 'USER'
entry_table:
        db 0, 0
entry_table_end:
nonresident:
        db 26, 'TRASKOLE firmware reader 1'
        dw 0
        db 0
nonresident_end:
        align 16, db 0
header_end:
CODE_FILE equ header_end - mz
DATA_FILE equ CODE_FILE + ((code_section_end - start + 15) & ~15)

; ---------------------------------------------------------------- code
        section code follows=header align=16 vstart=0
start:
        IMPORT_CALL MOD_KERNEL, K_INITTASK
        or ax, ax
        jnz .task
        jmp quit
.task:  mov [hInstance], di
        mov [cmdOff], bx
        mov [cmdSeg], es
        xor ax, ax
        push ax
        IMPORT_CALL MOD_KERNEL, K_WAITEVENT
        push word [hInstance]
        IMPORT_CALL MOD_USER, U_INITAPP
        call read_letters
        call find_scanner
        or ax, ax
        jnz .found
        jmp quit
.found: call create_sender
        call alloc_selector
        or ax, ax
        jz .done
        test byte [letters], LETTER_D
        jz .roms
        call send_smbios
.roms:  test byte [letters], LETTER_X
        jz .seg
        call send_option_roms
.seg:   test byte [letters], LETTER_F
        jz .free
        call send_f000
.free:  push word [memSel]
        IMPORT_CALL MOD_KERNEL, K_FREESELECTOR
.done:  mov ax, [senderWnd]
        or ax, ax
        jz quit
        push ax
        IMPORT_CALL MOD_USER, U_DESTROYWINDOW
quit:   mov ax, 4C00h
        int 21h

LETTER_F equ 1
LETTER_D equ 2
LETTER_X equ 4

; The command tail at ES:BX, up to CR or NUL, at most 127 characters.
read_letters:
        push ds
        mov si, [cmdOff]
        mov ds, [cmdSeg]
        xor dl, dl
        mov cx, 127
.next:  lodsb
        or al, al
        jz .end
        cmp al, 0Dh
        je .end
        and al, 0DFh                ; upper case
        cmp al, 'F'
        jne .d
        or dl, LETTER_F
.d:     cmp al, 'D'
        jne .x
        or dl, LETTER_D
.x:     cmp al, 'X'
        jne .loop
        or dl, LETTER_X
.loop:  loop .next
.end:   pop ds
        mov [letters], dl
        ret

; AX := the scanner's dialog, found by its window name.
find_scanner:
        xor ax, ax
        push ax                     ; class: none
        push ax
        push ds
        mov ax, scanner_title
        push ax
        IMPORT_CALL MOD_USER, U_FINDWINDOW
        mov [scannerWnd], ax
        ret

; A hidden window of this task: the scanner checks that the data's sender
; window belongs to the process it started.
create_sender:
        push ds
        mov ax, static_class
        push ax
        push ds
        mov ax, empty_text
        push ax
        xor ax, ax
        push ax                     ; style (hidden)
        push ax
        push ax                     ; x, y, width, height
        push ax
        push ax
        push ax
        push ax                     ; parent
        push ax                     ; menu
        push word [hInstance]
        push ax                     ; creation data
        push ax
        IMPORT_CALL MOD_USER, U_CREATEWINDOW
        mov [senderWnd], ax
        ret

alloc_selector:
        push ds
        IMPORT_CALL MOD_KERNEL, K_ALLOCSELECTOR
        mov [memSel], ax
        ret

; Points memSel at linear DX:AX with limit CX:BX.
set_window:
        push bx
        push cx
        push word [memSel]
        push dx
        push ax
        IMPORT_CALL MOD_KERNEL, K_SETSELECTORBASE
        pop cx
        pop bx
        push word [memSel]
        push cx
        push bx
        IMPORT_CALL MOD_KERNEL, K_SETSELECTORLIMIT
        ret

; Sends copyData: dwData DX:AX, cbData CX:BX, data at memSel:SI or DS:SI.
send_block:
        mov [copyData], ax
        mov [copyData + 2], dx
        mov [copyData + 4], bx
        mov [copyData + 6], cx
        mov [copyData + 8], si
        mov [copyData + 10], di
        push word [scannerWnd]
        mov ax, WM_COPYDATA
        push ax
        push word [senderWnd]
        push ds
        mov ax, copyData
        push ax
        IMPORT_CALL MOD_USER, U_SENDMESSAGE
        ret

; The F0000h segment, 64 KB, as dwData F000h.
send_f000:
        mov ax, 0000h
        mov dx, 000Fh
        mov bx, 0FFFFh
        xor cx, cx
        call set_window
        mov ax, 0F000h
        xor dx, dx
        xor bx, bx
        mov cx, 1                   ; 10000h bytes
        xor si, si
        mov di, [memSel]
        jmp send_block

; Option ROMs: every 80h paragraphs from C000h to EF80h.
send_option_roms:
        mov word [romSeg], 0C000h
.probe: mov ax, [romSeg]
        cmp ax, 0F000h
        jae .end
        mov dx, ax                  ; linear = segment * 16
        shl ax, 4
        shr dx, 12
        mov bx, 1FFFh               ; 8 KB
        xor cx, cx
        call set_window
        push es
        mov es, [memSel]
        mov bx, 80h                 ; the step when nothing is sent
        cmp word [es:0], 0AA55h
        jne .next
        xor ax, ax
        mov al, [es:2]
        or ax, ax
        jz .next
        cmp ax, 80h
        ja .next
        mov cx, ax                  ; blocks of 512 bytes = 20h paragraphs
        shl cx, 5
        mov dx, [romSeg]
        add dx, cx
        jc .next
        cmp dx, 0F000h
        ja .next
        add cx, 7Fh                 ; the 2 KB boundary after the ROM
        and cx, 0FF80h
        mov bx, cx
        pop es
        push bx
        push ax
        mov dx, [romSeg]            ; linear and limit of the ROM
        mov ax, dx
        shl ax, 4
        shr dx, 12
        pop cx                      ; blocks
        push cx
        mov bx, cx
        shl bx, 9                   ; size - 1 fits 16 bits up to 128 blocks
        dec bx
        xor cx, cx
        call set_window
        pop cx                      ; blocks
        mov bx, cx
        shl bx, 9
        xor cx, cx
        cmp bx, 0
        jne .size
        inc cx                      ; 128 blocks: 10000h bytes
.size:  mov ax, [romSeg]
        xor dx, dx
        xor si, si
        mov di, [memSel]
        call send_block
        pop bx
        push es
.next:  pop es
        add [romSeg], bx
        jnc .probe
.end:   ret

; The SMBIOS entry ("_DMI_", with "_SM_" 16 bytes before it when present)
; as dwData 1, then its table as dwData 2.
send_smbios:
        mov ax, 0000h
        mov dx, 000Fh
        mov bx, 0FFFFh
        xor cx, cx
        call set_window
        push es
        mov es, [memSel]
        xor bx, bx
.scan:  cmp word [es:bx], '_D'
        jne .step
        cmp word [es:bx + 2], 'MI'
        jne .step
        cmp byte [es:bx + 4], '_'
        jne .step
        xor al, al
        mov cx, 15
        mov si, bx
.sum:   add al, [es:si]
        inc si
        loop .sum
        or al, al
        jz .found
.step:  add bx, 16
        cmp bx, 0FFF0h
        jb .scan
        pop es
        ret
.found: mov di, entry               ; the "_SM_" part or zeros
        xor ax, ax
        mov cx, 8
        push di
.zero:  mov [di], ax
        add di, 2
        loop .zero
        pop di
        cmp bx, 16
        jb .dmi
        cmp word [es:bx - 16], '_S'
        jne .dmi
        cmp word [es:bx - 14], 'M_'
        jne .dmi
        lea si, [bx - 16]
        mov cx, 16
        call copy_from_es
.dmi:   mov si, bx
        mov di, entry + 16
        mov cx, 16
        call copy_from_es
        pop es
        mov ax, 1
        xor dx, dx
        mov bx, 32
        xor cx, cx
        mov si, entry
        mov di, ds
        call send_block
        mov bx, [entry + 22]        ; table length
        or bx, bx
        jz .end
        mov cx, [entry + 26]        ; table address, high word
        mov ax, [entry + 24]
        cmp cx, 0010h
        jb .low
        push bx                     ; above 1 MB: DPMI physical address mapping
        mov bx, cx
        mov cx, ax
        xor si, si
        pop di
        push di
        mov ax, 0800h
        int 31h
        pop di
        jc .end
        mov ax, cx
        mov dx, bx
        mov bx, di
        jmp .map
.low:   mov dx, cx
.map:   push bx
        dec bx
        xor cx, cx
        call set_window
        pop bx
        mov ax, 2
        xor dx, dx
        xor cx, cx
        xor si, si
        mov di, [memSel]
        call send_block
.end:   ret

; CX bytes from ES:SI to DS:DI.
copy_from_es:
        mov al, [es:si]
        mov [di], al
        inc si
        inc di
        loop copy_from_es
        ret
code_end:
        ; the relocation records follow the segment's bytes directly
        dw NRELOC
%assign i 0
%rep NRELOC
        db 3                        ; far pointer
        db 1                        ; imported ordinal
        dw ..@rel_site_%[i]
        dw rel_mod_%[i]
        dw rel_ord_%[i]
%assign i i + 1
%endrep
code_section_end:

; ---------------------------------------------------------------- data
        section data follows=code align=16 vstart=0
data_start:
        dw 0, 0, 5, 0, 0, 0, 0, 0   ; the first 16 bytes belong to Windows
scanner_title: db 'Tf_WinScn', 0
static_class:  db 'STATIC', 0
empty_text:    db 0
hInstance:  dw 0
cmdOff:     dw 0
cmdSeg:     dw 0
letters:    db 0
        align 2, db 0
scannerWnd: dw 0
senderWnd:  dw 0
memSel:     dw 0
romSeg:     dw 0
copyData:   dd 0, 0, 0              ; dwData, cbData, lpData
entry:      times 32 db 0
data_end:
        align 16, db 0
