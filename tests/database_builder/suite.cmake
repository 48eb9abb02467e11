# vorsa_cria_tabelas_tests: the build tool's tests, folder by folder as in
# database_builder/, and the root library's tests.
vorsa_test_binary(vorsa_cria_tabelas_tests FOLDER database_builder
  LIBS vorsa_cria_tabelas_lib
       # What the tests use besides the build tool's libraries: zip archives
       # for fixtures, a stand-in file server, an HTTP client and, for the
       # end-to-end download, the sample dump generator.
       PkgConfig::LIBZIP PkgConfig::MHD CURL::libcurl nlohmann_json::nlohmann_json
       Threads::Threads gera_amostra_lib
  SOURCES
    baixa/dados_cnpj_baixa_test.cpp baixa/libcurl_test.cpp baixa/progresso_test.cpp
    baixa/transferencias_test.cpp baixa/verifica_zip_test.cpp
    bases/arquivo_trabalho_test.cpp bases/base_cnpj_test.cpp bases/bases_sqlite_test.cpp
    bases/esquema_test.cpp
    cnpj_db/dados_cnpj_para_sqlite_test.cpp cnpj_db/latin1_test.cpp cnpj_db/leitor_csv_test.cpp
    configura/configura_test.cpp
    links_ete/esteira_test.cpp links_ete/links_ete_test.cpp links_ete/normaliza_contatos_test.cpp
    menu/formulario_web_test.cpp menu/markdown_test.cpp menu/partes_juntas_test.cpp
    menu/vorsa_cria_tabelas_test.cpp
    partes_02_04/partes_02_04_test.cpp
    programa/interrupcao_test.cpp programa/parte01_test.cpp programa/programa_test.cpp
    saida/saida_test.cpp
    vorsa_db/busca_paralela_test.cpp vorsa_db/vorsa_db_test.cpp)
target_sources(vorsa_cria_tabelas_tests PRIVATE
  "${CMAKE_CURRENT_SOURCE_DIR}/comum/json_limitado_test.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/comum/sqlite_db_test.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/comum/texto_test.cpp")
# The tests that run the program itself need it and the generator built first.
add_dependencies(vorsa_cria_tabelas_tests vorsa_cria_tabelas gera_amostra)
