# The libraries the pack tool links natively, compiled from their Debian
# sources (scripts/web-sources.sh) for the maker page: zlib, libpng and the
# part of libgd the title's quantizer uses (FreeType below). The same code on both sides
# gives the same pictures and the same one-file disk, byte for byte. They
# take the names the native build finds them by.
set(QUILLROW_WEB_SOURCES "" CACHE PATH "The unpacked Debian sources of zlib, libpng and libgd")
if(NOT QUILLROW_WEB_SOURCES)
  message(FATAL_ERROR "QUILLROW_WEB_SOURCES must name the sources scripts/web-sources.sh takes")
endif()
enable_language(C)
# Their own code, their own warnings: not ours to mend.
set(third_party_options -w)

set(zlib_dir ${QUILLROW_WEB_SOURCES}/zlib)
add_library(qr_web_zlib STATIC
  ${zlib_dir}/adler32.c ${zlib_dir}/compress.c ${zlib_dir}/crc32.c ${zlib_dir}/deflate.c
  ${zlib_dir}/infback.c ${zlib_dir}/inffast.c ${zlib_dir}/inflate.c ${zlib_dir}/inftrees.c
  ${zlib_dir}/trees.c ${zlib_dir}/uncompr.c ${zlib_dir}/zutil.c)
target_include_directories(qr_web_zlib SYSTEM PUBLIC ${zlib_dir})
target_compile_options(qr_web_zlib PRIVATE ${third_party_options})
add_library(ZLIB::ZLIB ALIAS qr_web_zlib)

# libpng's build-time choices: its own prebuilt defaults, as Debian builds it.
set(png_dir ${QUILLROW_WEB_SOURCES}/libpng1.6)
configure_file(${png_dir}/scripts/pnglibconf.h.prebuilt ${CMAKE_BINARY_DIR}/web-libpng/pnglibconf.h
               COPYONLY)
add_library(qr_web_png STATIC
  ${png_dir}/png.c ${png_dir}/pngerror.c ${png_dir}/pngget.c ${png_dir}/pngmem.c
  ${png_dir}/pngpread.c ${png_dir}/pngread.c ${png_dir}/pngrio.c ${png_dir}/pngrtran.c
  ${png_dir}/pngrutil.c ${png_dir}/pngset.c ${png_dir}/pngtrans.c ${png_dir}/pngwio.c
  ${png_dir}/pngwrite.c ${png_dir}/pngwtran.c ${png_dir}/pngwutil.c)
target_include_directories(qr_web_png SYSTEM PUBLIC ${png_dir} ${CMAKE_BINARY_DIR}/web-libpng)
target_compile_options(qr_web_png PRIVATE ${third_party_options})
target_link_libraries(qr_web_png PUBLIC qr_web_zlib)
add_library(PNG::PNG ALIAS qr_web_png)

# Only image memory and the palette quantizer: no file formats, no fonts.
set(gd_dir ${QUILLROW_WEB_SOURCES}/libgd2/src)
add_library(qr_web_gd STATIC
  ${gd_dir}/gd.c ${gd_dir}/gd_topal.c ${gd_dir}/gd_nnquant.c ${gd_dir}/gd_color.c
  ${gd_dir}/gdhelpers.c ${gd_dir}/gd_security.c)
target_include_directories(qr_web_gd SYSTEM PUBLIC ${gd_dir})
target_compile_definitions(qr_web_gd PRIVATE HAVE_STDINT_H HAVE_INTTYPES_H)
target_compile_options(qr_web_gd PRIVATE ${third_party_options})
add_library(PkgConfig::GD ALIAS qr_web_gd)

# FreeType for the names on the title, as tools/title draws them: the
# TrueType driver, the auto-hinter and the smooth rasterizer, which is all
# its DejaVu fonts use.
set(ft_dir ${QUILLROW_WEB_SOURCES}/freetype)
file(WRITE ${CMAKE_BINARY_DIR}/web-freetype/qr_ftmodule.h
     "FT_USE_MODULE( FT_Module_Class, autofit_module_class )\n"
     "FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )\n"
     "FT_USE_MODULE( FT_Module_Class, psnames_module_class )\n"
     "FT_USE_MODULE( FT_Module_Class, sfnt_module_class )\n"
     "FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )\n")
add_library(qr_web_freetype STATIC
  ${ft_dir}/src/base/ftsystem.c ${ft_dir}/src/base/ftinit.c ${ft_dir}/src/base/ftdebug.c
  ${ft_dir}/src/base/ftbase.c ${ft_dir}/src/base/ftbitmap.c ${ft_dir}/src/base/ftmm.c
  ${ft_dir}/src/autofit/autofit.c ${ft_dir}/src/truetype/truetype.c ${ft_dir}/src/sfnt/sfnt.c
  ${ft_dir}/src/smooth/smooth.c ${ft_dir}/src/psnames/psnames.c ${ft_dir}/src/gzip/ftgzip.c)
target_include_directories(qr_web_freetype SYSTEM PUBLIC ${ft_dir}/include)
target_include_directories(qr_web_freetype PRIVATE ${CMAKE_BINARY_DIR}/web-freetype)
target_compile_definitions(qr_web_freetype PRIVATE FT2_BUILD_LIBRARY FT_CONFIG_OPTION_SYSTEM_ZLIB
                           "FT_CONFIG_MODULES_H=<qr_ftmodule.h>")
target_compile_options(qr_web_freetype PRIVATE ${third_party_options})
target_link_libraries(qr_web_freetype PUBLIC qr_web_zlib)
add_library(PkgConfig::FREETYPE ALIAS qr_web_freetype)
