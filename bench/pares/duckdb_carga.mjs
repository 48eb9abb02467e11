// DuckDB's side of the peer benchmark (bench_pares): loads the four large
// kinds of the dump into a new DuckDB file, each table with
// CREATE TABLE ... AS SELECT * FROM read_csv(...) over its files, every field
// as text, and prints the rows of each table.
//   node duckdb_carga.mjs DB LISTA
// LISTA holds one line per file: the table name, a tab and the path of the
// file (UTF-8, ";" between fields, fields in double quotes, no header).
import { readFileSync } from 'node:fs';
import { DuckDBInstance } from '@duckdb/node-api';

const colunas = {
  empresas: ['cnpj_basico', 'razao_social', 'natureza_juridica', 'qualificacao_responsavel',
    'capital_social_str', 'porte_empresa', 'ente_federativo_responsavel'],
  estabelecimento: ['cnpj_basico', 'cnpj_ordem', 'cnpj_dv', 'matriz_filial', 'nome_fantasia',
    'situacao_cadastral', 'data_situacao_cadastral', 'motivo_situacao_cadastral',
    'nome_cidade_exterior', 'pais', 'data_inicio_atividades', 'cnae_fiscal',
    'cnae_fiscal_secundaria', 'tipo_logradouro', 'logradouro', 'numero', 'complemento', 'bairro',
    'cep', 'uf', 'municipio', 'ddd1', 'telefone1', 'ddd2', 'telefone2', 'ddd_fax', 'fax',
    'correio_eletronico', 'situacao_especial', 'data_situacao_especial'],
  socios_original: ['cnpj_basico', 'identificador_de_socio', 'nome_socio', 'cnpj_cpf_socio',
    'qualificacao_socio', 'data_entrada_sociedade', 'pais', 'representante_legal',
    'nome_representante', 'qualificacao_representante_legal', 'faixa_etaria'],
  simples: ['cnpj_basico', 'opcao_simples', 'data_opcao_simples', 'data_exclusao_simples',
    'opcao_mei', 'data_opcao_mei', 'data_exclusao_mei'],
};

const [db, lista] = process.argv.slice(2);
if (!db || !lista) {
  console.error('uso: node duckdb_carga.mjs DB LISTA');
  process.exit(2);
}
const arquivos = {};
for (const linha of readFileSync(lista, 'utf8').split('\n')) {
  if (!linha) continue;
  const [tabela, caminho] = linha.split('\t');
  (arquivos[tabela] ??= []).push(caminho);
}
const texto = (s) => `'${s.replaceAll("'", "''")}'`;
const instancia = await DuckDBInstance.create(db);
const conexao = await instancia.connect();
for (const [tabela, nomes] of Object.entries(colunas)) {
  if (!arquivos[tabela]) continue;
  const tipos = nomes.map((c) => `${texto(c)}: 'VARCHAR'`).join(', ');
  await conexao.run(
    `CREATE TABLE ${tabela} AS SELECT * FROM read_csv([${arquivos[tabela].map(texto).join(', ')}], ` +
      `delim = ';', quote = '"', escape = '"', header = false, columns = {${tipos}})`);
  const linhas = await conexao.runAndReadAll(`SELECT count(*) FROM ${tabela}`);
  console.log(`${tabela} ${linhas.getRows()[0][0]}`);
}
conexao.closeSync();
instancia.closeSync();
