# The tests that run the program itself need it built first.
if(TARGET vorsa_cria_tabelas_tests AND TARGET vorsa_cria_tabelas)
  add_dependencies(vorsa_cria_tabelas_tests vorsa_cria_tabelas)
endif()
