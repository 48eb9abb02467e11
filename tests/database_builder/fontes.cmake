# The sources of the build tool's test binary, vorsa_cria_tabelas_tests, one
# folder per folder of database_builder/ (paths from tests/).
set(VORSA_CRIA_TABELAS_TESTES
  database_builder/baixa/dados_cnpj_baixa_test.cpp
  database_builder/baixa/progresso_test.cpp
  database_builder/baixa/transferencias_test.cpp
  database_builder/baixa/verifica_zip_test.cpp
  database_builder/bases/arquivo_trabalho_test.cpp
  database_builder/bases/bases_sqlite_test.cpp
  database_builder/bases/esquema_test.cpp
  database_builder/cnpj_db/dados_cnpj_para_sqlite_test.cpp
  database_builder/cnpj_db/latin1_test.cpp
  database_builder/cnpj_db/leitor_csv_test.cpp
  database_builder/configura/configura_test.cpp
  database_builder/links_ete/esteira_test.cpp
  database_builder/links_ete/links_ete_test.cpp
  database_builder/links_ete/normaliza_contatos_test.cpp
  database_builder/menu/formulario_web_test.cpp
  database_builder/menu/markdown_test.cpp
  database_builder/menu/partes_juntas_test.cpp
  database_builder/menu/vorsa_cria_tabelas_test.cpp
  database_builder/partes_02_04/partes_02_04_test.cpp
  database_builder/programa/interrupcao_test.cpp
  database_builder/programa/parte01_test.cpp
  database_builder/programa/programa_test.cpp
  database_builder/saida/saida_test.cpp
  database_builder/vorsa_db/vorsa_db_test.cpp
)
