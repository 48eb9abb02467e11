# The tests that run the program itself need it built first.
if(TARGET vorsa_cria_tabelas_tests AND TARGET vorsa_cria_tabelas)
  add_dependencies(vorsa_cria_tabelas_tests vorsa_cria_tabelas)
endif()
# The end-to-end download test serves a generated dump.
if(TARGET vorsa_cria_tabelas_tests AND TARGET gera_amostra_lib)
  target_link_libraries(vorsa_cria_tabelas_tests PRIVATE gera_amostra_lib)
endif()
