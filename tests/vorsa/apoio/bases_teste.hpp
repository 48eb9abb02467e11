#pragma once
// Small database files for tests of the server: cnpj.db, vorsa.db,
// vorsa_search.db and cnpj_links_ete.db with the tables, columns, declared
// types and indexes that the build tool writes, filled from plain structs,
// in a folder of the caller (apoio::PastaTemporaria for a temporary one).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sqlite_cnpj/configuracao.hpp"

namespace bases_teste {

struct Codigo {
  std::string codigo;
  std::optional<std::string> descricao;  // nullopt: NULL, as for an empty field
};

struct Empresa {
  std::string cnpj_basico;
  std::string razao_social;
  std::string natureza_juridica = "2062";
  std::string qualificacao_responsavel = "49";
  std::string porte_empresa = "01";
  std::string ente_federativo_responsavel;
  double capital_social = 0.0;
};

// One establishment; cnpj_basico, cnpj_ordem and cnpj_dv come from cnpj.
// Every member has an initializer, so that designated initializers may
// name only the columns a test cares about.
struct Estabelecimento {
  std::string cnpj{};  // 14 digits
  std::string matriz_filial = "1";
  std::string nome_fantasia{};
  std::string situacao_cadastral = "02";
  std::string data_situacao_cadastral = "20200101";
  std::string motivo_situacao_cadastral = "00";
  std::string nome_cidade_exterior{};
  std::string pais{};
  std::string data_inicio_atividades = "20000101";
  std::string cnae_fiscal = "6201501";
  std::string cnae_fiscal_secundaria{};
  std::string tipo_logradouro = "RUA";
  std::string logradouro = "DAS FLORES";
  std::string numero = "10";
  std::string complemento{};
  std::string bairro = "CENTRO";
  std::string cep = "01001000";
  std::string uf = "SP";
  std::string municipio = "7107";
  std::string ddd1{};
  std::string telefone1{};
  std::string ddd2{};
  std::string telefone2{};
  std::string ddd_fax{};
  std::string fax{};
  std::string correio_eletronico{};
  std::string situacao_especial{};
  std::string data_situacao_especial{};
};

struct Socio {
  std::string cnpj;  // head office of the company
  std::string cnpj_basico;
  std::string identificador_de_socio = "2";
  std::string nome_socio;
  std::string cnpj_cpf_socio;
  std::string qualificacao_socio = "49";
  std::string data_entrada_sociedade = "20100101";
  std::string pais;
  std::string representante_legal = "***000000**";
  std::string nome_representante;
  std::string qualificacao_representante_legal = "00";
  std::string faixa_etaria = "4";
};

struct Simples {
  std::string cnpj_basico;
  std::string opcao_simples = "S";
  std::string data_opcao_simples = "20180101";
  std::string data_exclusao_simples;
  std::string opcao_mei = "N";
  std::string data_opcao_mei;
  std::string data_exclusao_mei;
};

struct Ligacao {
  std::string id1;
  std::string id2;
  std::optional<std::string> descricao;
  std::string comentario = "socios";
};

struct ItemBusca {
  std::string id;
  std::optional<std::string> descricao;
};

struct LinkEte {
  std::string id1;
  std::string id2;
  std::string descricao;  // "end", "tel" or "email"
  int valor = 2;
};

struct Bases {
  std::vector<Codigo> cnae, motivo, municipio, natureza_juridica, pais, qualificacao_socio;
  std::vector<Empresa> empresas;
  std::vector<Estabelecimento> estabelecimentos;
  std::vector<Socio> socios;
  std::vector<Simples> simples;
  std::vector<Ligacao> ligacoes;
  // Rows of id_search besides those that the build tool derives (head office
  // names, trade names, every non-PJ_ id of ligacao), which are always added.
  std::vector<ItemBusca> buscaExtra;
  std::vector<LinkEte> linksEte;
  std::string referencia = "10/06/2023";
};

struct Caminhos {
  std::string cnpj;
  std::string vorsa;
  std::string busca;
  std::string ete;
};

// The code tables that most test registries share: SAO PAULO (7107),
// PORTUGAL (607), "Sócio-Administrador" (49), SEM MOTIVO (00), one CNAE
// (6201501) and one legal nature (2062). A registry adds its own codes.
Bases comCodigos();

// Code dictionaries (gdic) matching those tables, with the registration
// states Nula, Ativa, Suspensa, Inapta and Baixada and the size "Micro
// empresa" (01).
vorsa_sqlite_cnpj::DicionariosCodigosCNPJ dicionarios();

// Row builders for the common cases; the other columns keep the defaults of
// the structs. A CNPJ may come bare or as a node id ("PJ_" + 14 digits).
Empresa empresa(const std::string& cnpj, std::string razao_social,
                std::string natureza_juridica = "2062");
Estabelecimento estabelecimento(const std::string& cnpj);
Socio socio(const std::string& cnpj, std::string nome_socio, std::string cnpj_cpf_socio,
            std::string qualificacao_socio = "49");

// Writes the four files into the folder (replacing files of the same names).
Caminhos escreve(const Bases& bases, const std::filesystem::path& pasta);

// Engine settings that point at the files (other settings at their defaults).
vorsa_sqlite_cnpj::Configuracao configuracaoPara(const Caminhos& caminhos);

}  // namespace bases_teste
