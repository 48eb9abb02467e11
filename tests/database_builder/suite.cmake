# vorsa_cria_tabelas_tests: the build tool's tests, folder by folder as in
# database_builder/.
vorsa_test_binary(vorsa_cria_tabelas_tests FOLDER database_builder
  LIBS vorsa_cria_tabelas_lib
       # The end-to-end download test serves a generated dump.
       gera_amostra_lib
  SOURCES
    saida_test.cpp
    arquivo_trabalho/arquivo_trabalho_test.cpp
    baixa/dados_cnpj_baixa_test.cpp baixa/progresso_test.cpp baixa/transferencias_test.cpp
    baixa/verifica_zip_test.cpp
    cnpj_db/dados_cnpj_para_sqlite_test.cpp
    configura/configura_test.cpp
    esquema/esquema_test.cpp
    leitor_csv/latin1_test.cpp leitor_csv/leitor_csv_test.cpp
    links_ete/esteira_test.cpp links_ete/links_ete_test.cpp
    normalizacao/normaliza_contatos_test.cpp
    partes_02_04/partes_02_04_test.cpp
    programa/interrupcao_test.cpp programa/parte01_test.cpp programa/programa_test.cpp
    runner/formulario_web_test.cpp runner/partes_juntas_test.cpp
    runner/vorsa_cria_tabelas_test.cpp
    vorsa_db/bases_sqlite_test.cpp vorsa_db/vorsa_db_test.cpp)
# The root library's tests run in the build tool's binary.
target_sources(vorsa_cria_tabelas_tests PRIVATE
  "${CMAKE_CURRENT_SOURCE_DIR}/comum/json_limitado_test.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/comum/sqlite_db_test.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/comum/texto_test.cpp")
# The tests that run the program itself need it and the generator built first.
add_dependencies(vorsa_cria_tabelas_tests vorsa_cria_tabelas gera_amostra)
