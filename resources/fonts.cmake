# FILE/64600 to 64607: the engine fonts, each zipped alone under its cache file name.
# UmePlus P Gothic comes from fonts-umeplus, the seven M PLUS 1 weights from fonts-mplus
# ("heavy" is its ExtraBold). Their licence texts, and those of the embedded data files, are copied
# next to the build output and installed.
set(TLV_FONT_ENTRIES
  64600 umeplus-p-gothic /usr/share/fonts/truetype/umeplus/umeplus-p-gothic.ttf
  64601 mplus-1p-thin    /usr/share/fonts/opentype/mplus/Mplus1-Thin.otf
  64602 mplus-1p-light   /usr/share/fonts/opentype/mplus/Mplus1-Light.otf
  64603 mplus-1p-regular /usr/share/fonts/opentype/mplus/Mplus1-Regular.otf
  64604 mplus-1p-medium  /usr/share/fonts/opentype/mplus/Mplus1-Medium.otf
  64605 mplus-1p-bold    /usr/share/fonts/opentype/mplus/Mplus1-Bold.otf
  64606 mplus-1p-heavy   /usr/share/fonts/opentype/mplus/Mplus1-ExtraBold.otf
  64607 mplus-1p-black   /usr/share/fonts/opentype/mplus/Mplus1-Black.otf)

set(TLV_FONT_ZIP_DIR ${CMAKE_CURRENT_BINARY_DIR}/fonts)
set(TLV_FONT_ZIPS)
list(LENGTH TLV_FONT_ENTRIES n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR j "${i} + 1")
  math(EXPR k "${i} + 2")
  list(GET TLV_FONT_ENTRIES ${i} id)
  list(GET TLV_FONT_ENTRIES ${j} name)
  list(GET TLV_FONT_ENTRIES ${k} source)
  set(out ${TLV_FONT_ZIP_DIR}/${name}.zip)
  tlv_add_zipped_engine_resource(${id} ${out} ${name}.ttf ${source} GENERATED_BY tlv_font_resources)
  list(APPEND TLV_FONT_ZIPS ${out})
endforeach()
add_custom_target(tlv_font_resources DEPENDS ${TLV_FONT_ZIPS})

# Licence texts of the embedded fonts and data files.
set(TLV_LICENSE_DIR ${CMAKE_BINARY_DIR}/licenses)
set(TLV_LICENSE_COPIES)
foreach(pkg fonts-umeplus fonts-mplus opencv-data)
  set(src /usr/share/doc/${pkg}/copyright)
  set(dst ${TLV_LICENSE_DIR}/${pkg}.copyright)
  add_custom_command(
    OUTPUT ${dst}
    COMMAND ${CMAKE_COMMAND} -E copy ${src} ${dst}
    DEPENDS ${src}
    COMMENT "Copying the licence of ${pkg}"
    VERBATIM)
  list(APPEND TLV_LICENSE_COPIES ${dst})
  install(FILES ${src} DESTINATION share/doc/numori/licenses RENAME ${pkg}.copyright)
endforeach()
# The anime-face cascade (resources/data/lbpcascade_animeface.xml) carries its MIT licence in its
# opening comment, which is written out beside the others.
set(TLV_ANIME_CASCADE ${CMAKE_CURRENT_SOURCE_DIR}/data/lbpcascade_animeface.xml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TLV_ANIME_CASCADE})
file(READ ${TLV_ANIME_CASCADE} head LIMIT 4096)
if(NOT head MATCHES "<!--(.*The MIT License.*)-->")
  message(FATAL_ERROR "${TLV_ANIME_CASCADE} has lost its licence notice")
endif()
set(dst ${TLV_LICENSE_DIR}/lbpcascade_animeface.copyright)
file(GENERATE OUTPUT ${dst} CONTENT "${CMAKE_MATCH_1}")
install(FILES ${dst} DESTINATION share/doc/numori/licenses)
add_custom_target(tlv_licenses ALL DEPENDS ${TLV_LICENSE_COPIES})
