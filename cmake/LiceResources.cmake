# Embedding PNG resources into a binary, where the raster kit's LICE_LoadPNGFromResource finds
# them by id.
#
#   sonorel_embed_pngs(<target> [ART_DIR <dir>] <id> <file> [<id> <file> ...])
#
# Relative files are taken from ART_DIR (default: ${SONOREL_ART_DIR}, where tools/ draws the
# artwork); the file as written is also the resource's name. Call it once per binary. A plug-in
# library, for example:
#
#   sonorel_embed_pngs(Wendrel ART_DIR ${SONOREL_ART_DIR}/Wendrel
#     100 img/bg.png 101 img/knob.png 102 img/wave.png 103 img/flt_tp.png
#     104 img/lfo1_tg.png 105 img/lfo1_tg_.png 106 img/reset.png 107 img/mask.png)
#   sonorel_embed_pngs(Caskoro ART_DIR ${SONOREL_ART_DIR}/Caskoro
#     100 img/bg.png 101 img/knob.png 102 img/knob2.png 103 img/slider.png 104 img/radio.png)
#   sonorel_embed_pngs(Lumetto ART_DIR ${SONOREL_ART_DIR}/Lumetto
#     100 img/bg.png 101 img/knob.png 102 img/knob2.png 103 img/knob3.png 104 img/mask.png)
#
# The generated table is compiled into the target itself (not into a static library), so it is
# always linked; a binary without a table links too, and finds no resources.
set(SONOREL_ART_DIR ${CMAKE_BINARY_DIR}/artwork CACHE INTERNAL "Folder of the generated artwork")

function(sonorel_embed_pngs target)
  cmake_parse_arguments(ARG "" "ART_DIR" "" ${ARGN})
  if(NOT ARG_ART_DIR)
    set(ARG_ART_DIR ${SONOREL_ART_DIR})
  endif()
  set(pairs ${ARG_UNPARSED_ARGUMENTS})
  list(LENGTH pairs n)
  math(EXPR odd "${n} % 2")
  if(odd)
    message(FATAL_ERROR "sonorel_embed_pngs(${target}): ids and files must come in pairs")
  endif()
  set(args "")
  set(files "")
  while(pairs)
    list(POP_FRONT pairs id file)
    if(IS_ABSOLUTE ${file})
      set(path ${file})
      get_filename_component(name ${file} NAME)
    else()
      set(path ${ARG_ART_DIR}/${file})
      set(name ${file})
    endif()
    list(APPEND args ${id} ${name} ${path})
    list(APPEND files ${path})
  endwhile()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  set(depends lice_embed ${files})
  if(TARGET sonorel_artwork)
    list(APPEND depends sonorel_artwork)
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND lice_embed ${output} ${args}
    DEPENDS ${depends}
    COMMENT "Embedding PNG resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  target_link_libraries(${target} PRIVATE lice)
endfunction()
