# The tests that run the generator itself need it built first.
if(TARGET tools_tests AND TARGET gera_amostra)
  add_dependencies(tools_tests gera_amostra)
endif()
# The map's centroid table is checked against the generator and the tool's library.
if(TARGET tools_tests AND TARGET gera_mapa_municipios_lib)
  target_link_libraries(tools_tests PRIVATE gera_mapa_municipios_lib)
endif()
