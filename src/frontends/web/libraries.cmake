# The web build's libraries. The native build links Debian's binary packages;
# em++ needs their source, which scripts/web unpacks from Debian's source
# packages into ZUV_WEB_SOURCES (adplug, libpng, zlib, each a link to the
# unpacked tree). The targets take the native packages' names, so the rest of
# the build links them the same way. Their own code is built as its authors
# wrote it, without this project's warnings.
set(ZUV_WEB_SOURCES "" CACHE PATH "Debian's adplug, libpng and zlib sources, unpacked (scripts/web)")
set(ZUV_HOST_TOOLS "" CACHE PATH "The native build whose host tools the web build runs (scripts/web)")
set(ZUV_WEB_OUTPUT "${CMAKE_BINARY_DIR}" CACHE PATH "Where the page and the node runner go")
foreach(source adplug/src/nukedopl.c libpng/png.c zlib/zlib.h)
  if(NOT EXISTS ${ZUV_WEB_SOURCES}/${source})
    message(FATAL_ERROR "${ZUV_WEB_SOURCES}/${source} not found: scripts/web unpacks Debian's sources there")
  endif()
endforeach()
if(NOT EXISTS ${ZUV_HOST_TOOLS}/zuv-host-tools.cmake)
  message(FATAL_ERROR "${ZUV_HOST_TOOLS}/zuv-host-tools.cmake not found: scripts/web makes the native build first")
endif()
include(${ZUV_HOST_TOOLS}/zuv-host-tools.cmake)

# AdPlug's FM emulators, included as <adplug/nemuopl.h> like the installed
# headers: Nuked OPL3 (CNemuopl), DOSBox's (CWemuopl, woodyopl) and MAME's
# (CEmuopl, fmopl), the choices of ZUV_OPL.
set(adplug ${ZUV_WEB_SOURCES}/adplug/src)
set(adplug_include ${CMAKE_BINARY_DIR}/adplug-include)
file(MAKE_DIRECTORY ${adplug_include})
file(CREATE_LINK ${adplug} ${adplug_include}/adplug SYMBOLIC)
add_library(zuv_web_adplug STATIC
  ${adplug}/nemuopl.cpp ${adplug}/nukedopl.c ${adplug}/woodyopl.cpp ${adplug}/emuopl.cpp ${adplug}/fmopl.c)
target_include_directories(zuv_web_adplug SYSTEM PUBLIC ${adplug_include})
target_compile_options(zuv_web_adplug PRIVATE -w)
add_library(PkgConfig::ADPLUG ALIAS zuv_web_adplug)

# zlib without its gz* file functions, which libpng does not use.
set(zlib ${ZUV_WEB_SOURCES}/zlib)
add_library(zuv_web_zlib STATIC
  ${zlib}/adler32.c ${zlib}/compress.c ${zlib}/crc32.c ${zlib}/deflate.c ${zlib}/infback.c
  ${zlib}/inffast.c ${zlib}/inflate.c ${zlib}/inftrees.c ${zlib}/trees.c ${zlib}/uncompr.c
  ${zlib}/zutil.c)
target_include_directories(zuv_web_zlib SYSTEM PUBLIC ${zlib})
target_compile_options(zuv_web_zlib PRIVATE -w)

# libpng with its default configuration (the prebuilt pnglibconf.h).
set(libpng ${ZUV_WEB_SOURCES}/libpng)
set(libpng_config ${CMAKE_BINARY_DIR}/libpng-config)
configure_file(${libpng}/scripts/pnglibconf.h.prebuilt ${libpng_config}/pnglibconf.h COPYONLY)
add_library(zuv_web_png STATIC
  ${libpng}/png.c ${libpng}/pngerror.c ${libpng}/pngget.c ${libpng}/pngmem.c ${libpng}/pngpread.c
  ${libpng}/pngread.c ${libpng}/pngrio.c ${libpng}/pngrtran.c ${libpng}/pngrutil.c ${libpng}/pngset.c
  ${libpng}/pngtrans.c ${libpng}/pngwio.c ${libpng}/pngwrite.c ${libpng}/pngwtran.c ${libpng}/pngwutil.c)
target_include_directories(zuv_web_png SYSTEM PUBLIC ${libpng} ${libpng_config})
target_compile_options(zuv_web_png PRIVATE -w)
target_link_libraries(zuv_web_png PUBLIC zuv_web_zlib)
add_library(PNG::PNG ALIAS zuv_web_png)
