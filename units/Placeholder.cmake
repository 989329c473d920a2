# dravo_unit_placeholder(<target> <output name> <definitions...>): a unit
# library that loads and answers "not supported" until the unit is built.
function(dravo_unit_placeholder target output)
  add_library(${target} SHARED ${PROJECT_SOURCE_DIR}/units/placeholder_unit.c)
  target_compile_definitions(${target} PRIVATE ${ARGN})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output} C_VISIBILITY_PRESET hidden)
  install(TARGETS ${target} LIBRARY DESTINATION ${DRAVO_PREFIX}/lib)
endfunction()
