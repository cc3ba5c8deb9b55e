# Our own code builds warning-free at these levels.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(TALLYMOND_SANITIZE AND NOT WIN32)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(WIN32)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE_DISABLED)
  # The 32-bit program starts on Windows XP / Server 2003: newer functions
  # are looked up at run time, which these headers make sure of.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_compile_definitions(_WIN32_WINNT=0x0501)
  else()
    add_compile_definitions(_WIN32_WINNT=0x0601)
  endif()
  # One self-contained program: no libstdc++/winpthread DLLs beside it.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()
