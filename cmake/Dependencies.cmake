# zlib, expat, libcurl and wxWidgets (base + xml) as imported targets.
# Native builds use the distribution's packages; the mingw builds use the
# static prefix made by tools/build-deps.sh (TALLYMOND_DEPS_PREFIX).
if(WIN32)
  set(TALLYMOND_DEPS_PREFIX "" CACHE PATH "Prefix of the cross-built Windows libraries")
  if(NOT EXISTS "${TALLYMOND_DEPS_PREFIX}/.complete")
    message(FATAL_ERROR "TALLYMOND_DEPS_PREFIX (${TALLYMOND_DEPS_PREFIX}) is not a complete dependency prefix; run tools/build-deps.sh")
  endif()
  set(_wxconfig "${TALLYMOND_DEPS_PREFIX}/bin/wx-config")
  set(_wxargs --prefix=${TALLYMOND_DEPS_PREFIX} --static=yes)
else()
  find_program(_wxconfig wx-config REQUIRED)
  set(_wxargs)
endif()

execute_process(COMMAND ${_wxconfig} ${_wxargs} --cxxflags base,xml
  OUTPUT_VARIABLE _wx_cxxflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${_wxconfig} ${_wxargs} --libs base,xml
  OUTPUT_VARIABLE _wx_libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(_wx_cxxflags UNIX_COMMAND "${_wx_cxxflags}")
separate_arguments(_wx_libs UNIX_COMMAND "${_wx_libs}")

add_library(tm_wx INTERFACE)
target_compile_options(tm_wx INTERFACE ${_wx_cxxflags})
target_link_libraries(tm_wx INTERFACE ${_wx_libs})

if(WIN32)
  add_library(tm_zlib INTERFACE)
  target_link_libraries(tm_zlib INTERFACE "${CMAKE_FIND_ROOT_PATH}/lib/libz.a")
  add_library(tm_expat INTERFACE)
  target_include_directories(tm_expat INTERFACE "${TALLYMOND_DEPS_PREFIX}/include")
  target_compile_definitions(tm_expat INTERFACE XML_STATIC)
  target_link_libraries(tm_expat INTERFACE "${TALLYMOND_DEPS_PREFIX}/lib/libexpat.a")
  add_library(tm_curl INTERFACE)
  target_include_directories(tm_curl INTERFACE "${TALLYMOND_DEPS_PREFIX}/include")
  target_compile_definitions(tm_curl INTERFACE CURL_STATICLIB)
  target_link_libraries(tm_curl INTERFACE "${TALLYMOND_DEPS_PREFIX}/lib/libcurl.a"
    tm_zlib bcrypt advapi32 crypt32 ws2_32 secur32 iphlpapi normaliz wldap32)
else()
  find_package(ZLIB REQUIRED)
  find_package(EXPAT REQUIRED)
  find_package(CURL REQUIRED)
  add_library(tm_zlib INTERFACE)
  target_link_libraries(tm_zlib INTERFACE ZLIB::ZLIB)
  add_library(tm_expat INTERFACE)
  target_link_libraries(tm_expat INTERFACE EXPAT::EXPAT)
  add_library(tm_curl INTERFACE)
  target_link_libraries(tm_curl INTERFACE CURL::libcurl)
endif()
