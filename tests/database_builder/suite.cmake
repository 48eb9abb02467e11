# What the build tool's tests use besides its libraries: zip archives for
# fixtures, a stand-in file server, an HTTP client, the program itself (the
# tests that run it need it built first) and, for the end-to-end download,
# the sample dump generator.
if(TARGET vorsa_cria_tabelas_tests)
  target_link_libraries(vorsa_cria_tabelas_tests PRIVATE vorsa_warnings PkgConfig::LIBZIP
                        PkgConfig::MHD CURL::libcurl nlohmann_json::nlohmann_json
                        Threads::Threads)
  add_dependencies(vorsa_cria_tabelas_tests vorsa_cria_tabelas)
  if(TARGET gera_amostra_lib)
    target_link_libraries(vorsa_cria_tabelas_tests PRIVATE gera_amostra_lib)
  endif()
endif()
