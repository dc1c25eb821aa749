# tessela_add_plugin(<target> OUTPUT_NAME <file name> PROPERTY_LIST <file> SOURCES ...)
#
# A plug-in is a shared library with hidden symbols that exports only PluginMain
# and TesselaPropertyList (the property list text, embedded at build time so the
# host can read it without running plug-in code).
set(TESSELA_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedText.cmake)
set(TESSELA_EXPORT_MAP ${CMAKE_CURRENT_LIST_DIR}/plugin-exports.map)

function(tessela_add_plugin target)
  cmake_parse_arguments(P "" "OUTPUT_NAME;PROPERTY_LIST" "SOURCES;LIBRARIES" ${ARGN})
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/${target}_property_list.c)
  add_custom_command(OUTPUT ${gen}
    COMMAND ${CMAKE_COMMAND} -DIN=${P_PROPERTY_LIST} -DOUT=${gen} -DSYMBOL=TesselaPropertyList
            -P ${TESSELA_EMBED_SCRIPT}
    DEPENDS ${P_PROPERTY_LIST} ${TESSELA_EMBED_SCRIPT}
    COMMENT "Embedding property list of ${target}")
  add_library(${target} SHARED ${P_SOURCES} ${gen})
  target_link_libraries(${target} PRIVATE tessela_frame ${P_LIBRARIES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${P_OUTPUT_NAME}"
    SUFFIX ".tsp"
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${TESSELA_EXPORT_MAP} -Wl,-z,nodelete -Wl,--no-undefined)
  set_property(GLOBAL APPEND PROPERTY TESSELA_PLUGIN_TARGETS ${target})
endfunction()
