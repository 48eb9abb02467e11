# tools_tests: the repository's tools (sample dump, word lists, the map's
# centroid table).
vorsa_test_binary(tools_tests FOLDER tools
  LIBS gera_amostra_lib gera_palavras_lib gera_mapa_municipios_lib nlohmann_json::nlohmann_json
  SOURCES gera_amostra_arquivos_test.cpp gera_amostra_conteudo_test.cpp gera_mapa_municipios_test.cpp
          gera_palavras_test.cpp)
# The tests that run the generator itself need it built first.
add_dependencies(tools_tests gera_amostra)
