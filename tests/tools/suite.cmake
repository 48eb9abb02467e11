# The tests that run the generator itself need it built first.
if(TARGET tools_tests AND TARGET gera_amostra)
  add_dependencies(tools_tests gera_amostra)
endif()
