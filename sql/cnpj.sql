-- cnpj.db, the registry database that part 02 builds from the monthly dump.
-- The tables come first and the indexes after them: part 02 creates every
-- table empty, loads it, and creates its indexes once it is loaded.

-- Code tables: one row per line of their file, in file order; codes are text
-- with their leading zeros, an empty description is NULL.
CREATE TABLE cnae (codigo TEXT, descricao TEXT);
CREATE TABLE motivo (codigo TEXT, descricao TEXT);
CREATE TABLE municipio (codigo TEXT, descricao TEXT);
CREATE TABLE natureza_juridica (codigo TEXT, descricao TEXT);
CREATE TABLE pais (codigo TEXT, descricao TEXT);
CREATE TABLE qualificacao_socio (codigo TEXT, descricao TEXT);

-- The large tables hold the fields of the dump as read ("" for an empty
-- field); only the share capital is a number.
CREATE TABLE empresas (
  cnpj_basico TEXT,
  razao_social TEXT,
  natureza_juridica TEXT,
  qualificacao_responsavel TEXT,
  porte_empresa TEXT,
  ente_federativo_responsavel TEXT,
  capital_social REAL
);

-- cnpj: cnpj_basico, cnpj_ordem and cnpj_dv joined (14 characters).
CREATE TABLE estabelecimento (
  cnpj_basico TEXT,
  cnpj_ordem TEXT,
  cnpj_dv TEXT,
  matriz_filial TEXT,
  nome_fantasia TEXT,
  situacao_cadastral TEXT,
  data_situacao_cadastral TEXT,
  motivo_situacao_cadastral TEXT,
  nome_cidade_exterior TEXT,
  pais TEXT,
  data_inicio_atividades TEXT,
  cnae_fiscal TEXT,
  cnae_fiscal_secundaria TEXT,
  tipo_logradouro TEXT,
  logradouro TEXT,
  numero TEXT,
  complemento TEXT,
  bairro TEXT,
  cep TEXT,
  uf TEXT,
  municipio TEXT,
  ddd1 TEXT,
  telefone1 TEXT,
  ddd2 TEXT,
  telefone2 TEXT,
  ddd_fax TEXT,
  fax TEXT,
  correio_eletronico TEXT,
  situacao_especial TEXT,
  data_situacao_especial TEXT,
  cnpj TEXT
);

-- cnpj: the CNPJ of the head office of the partner's company; the other
-- columns are the fields of the partners file.
CREATE TABLE socios (
  cnpj TEXT,
  cnpj_basico TEXT,
  identificador_de_socio TEXT,
  nome_socio TEXT,
  cnpj_cpf_socio TEXT,
  qualificacao_socio TEXT,
  data_entrada_sociedade TEXT,
  pais TEXT,
  representante_legal TEXT,
  nome_representante TEXT,
  qualificacao_representante_legal TEXT,
  faixa_etaria TEXT
);

CREATE TABLE simples (
  cnpj_basico TEXT,
  opcao_simples TEXT,
  data_opcao_simples TEXT,
  data_exclusao_simples TEXT,
  opcao_mei TEXT,
  data_opcao_mei TEXT,
  data_exclusao_mei TEXT
);

-- Two rows, written last: ('CNPJ', the dump's date DD/MM/YYYY) and
-- ('cnpj_qtde', the number of rows of estabelecimento).
CREATE TABLE _referencia (referencia TEXT, valor TEXT);

CREATE INDEX idx_cnae ON cnae (codigo);
CREATE INDEX idx_motivo ON motivo (codigo);
CREATE INDEX idx_municipio ON municipio (codigo);
CREATE INDEX idx_natureza_juridica ON natureza_juridica (codigo);
CREATE INDEX idx_pais ON pais (codigo);
CREATE INDEX idx_qualificacao_socio ON qualificacao_socio (codigo);
CREATE INDEX idx_empresas_cnpj_basico ON empresas (cnpj_basico);
CREATE INDEX idx_empresas_razao_social ON empresas (razao_social);
CREATE INDEX idx_estabelecimento_cnpj_basico ON estabelecimento (cnpj_basico);
CREATE INDEX idx_estabelecimento_cnpj ON estabelecimento (cnpj);
CREATE INDEX idx_estabelecimento_nomefantasia ON estabelecimento (nome_fantasia);
CREATE INDEX idx_socios_cnpj ON socios (cnpj);
CREATE INDEX idx_socios_cnpj_cpf_socio ON socios (cnpj_cpf_socio);
CREATE INDEX idx_socios_nome_socio ON socios (nome_socio);
CREATE INDEX idx_socios_representante ON socios (representante_legal);
CREATE INDEX idx_socios_representante_nome ON socios (nome_representante);
CREATE INDEX idx_simples_cnpj_basico ON simples (cnpj_basico);
