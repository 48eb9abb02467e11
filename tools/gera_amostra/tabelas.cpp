/*
 * Turns the UTF-8 literals below and the embedded municipality CSV into one Tabelas object that
 * callers share and can only read. The first call of tabelas() runs constroi(), which passes
 * descriptions, names and phrases through paraLatin1 and leaves the CSV to leMunicipios for
 * checking, parsing and sorting. Some members are derived from others: the municipality code table
 * and the capital indexes come from the sorted municipalities, the countries abroad from the
 * country table, so those sources are filled first. A text outside latin-1 or an unexpected CSV
 * row ends the build with an exception, not with a partial table.
 */
#include "tabelas.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "comum/texto.hpp"
#include "texto.hpp"

namespace gera_amostra {

// Without extern this would be a definition of its own, because a const at namespace scope has
// internal linkage. It also has to stay outside the unnamed namespace, where the same declaration
// would name a different, local object.
extern const std::string_view kMunicipiosCsv;

namespace {

using Par = std::pair<std::string_view, std::string_view>;

// Economic activity codes with the registry's descriptions.
constexpr Par kCnaes[] = {
    {"0111301", "Cultivo de arroz"},
    {"0151201", "Criação de bovinos para corte"},
    {"1091102",
     "Fabricação de produtos de padaria e confeitaria com predominância de produção própria"},
    {"1412601",
     "Confecção de peças de vestuário, exceto roupas íntimas e as confeccionadas sob medida"},
    {"4110700", "Incorporação de empreendimentos imobiliários"},
    {"4120400", "Construção de edifícios"},
    {"4399103", "Obras de alvenaria"},
    {"4399199", "Serviços especializados para construção não especificados anteriormente"},
    {"4520001", "Serviços de manutenção e reparação mecânica de veículos automotores"},
    {"4530703", "Comércio a varejo de peças e acessórios novos para veículos automotores"},
    {"4635499", "Comércio atacadista de bebidas não especificadas anteriormente"},
    {"4639701", "Comércio atacadista de produtos alimentícios em geral"},
    {"4711302",
     "Comércio varejista de mercadorias em geral, com predominância de produtos alimentícios - "
     "supermercados"},
    {"4712100",
     "Comércio varejista de mercadorias em geral, com predominância de produtos alimentícios - "
     "minimercados, mercearias e armazéns"},
    {"4721102", "Padaria e confeitaria com predominância de revenda"},
    {"4744005", "Comércio varejista de materiais de construção não especificados anteriormente"},
    {"4751201", "Comércio varejista especializado de equipamentos e suprimentos de informática"},
    {"4771701", "Comércio varejista de produtos farmacêuticos, sem manipulação de fórmulas"},
    {"4781400", "Comércio varejista de artigos do vestuário e acessórios"},
    {"4930202",
     "Transporte rodoviário de carga, exceto produtos perigosos e mudanças, intermunicipal, "
     "interestadual e internacional"},
    {"5611201", "Restaurantes e similares"},
    {"5611203", "Lanchonetes, casas de chá, de sucos e similares"},
    {"5620104", "Fornecimento de alimentos preparados preponderantemente para consumo domiciliar"},
    {"6201501", "Desenvolvimento de programas de computador sob encomenda"},
    {"6202300", "Desenvolvimento e licenciamento de programas de computador customizáveis"},
    {"6203100", "Desenvolvimento e licenciamento de programas de computador não-customizáveis"},
    {"6204000", "Consultoria em tecnologia da informação"},
    {"6209100", "Suporte técnico, manutenção e outros serviços em tecnologia da informação"},
    {"6311900",
     "Tratamento de dados, provedores de serviços de aplicação e serviços de hospedagem na "
     "internet"},
    {"6462000", "Holdings de instituições não-financeiras"},
    {"6463800", "Outras sociedades de participação, exceto holdings"},
    {"6810202", "Aluguel de imóveis próprios"},
    {"6911701", "Serviços advocatícios"},
    {"6920601", "Atividades de contabilidade"},
    {"7020400",
     "Atividades de consultoria em gestão empresarial, exceto consultoria técnica específica"},
    {"7112000", "Serviços de engenharia"},
    {"7319002", "Promoção de vendas"},
    {"7490104",
     "Atividades de intermediação e agenciamento de serviços e negócios em geral, exceto "
     "imobiliários"},
    {"8011101", "Atividades de vigilância e segurança privada"},
    {"8112500", "Condomínios prediais"},
    {"8121400", "Limpeza em prédios e em domicílios"},
    {"8211300", "Serviços combinados de escritório e apoio administrativo"},
    {"8219999",
     "Preparação de documentos e serviços especializados de apoio administrativo não especificados "
     "anteriormente"},
    {"8411600", "Administração pública em geral"},
    {"8599604", "Treinamento em desenvolvimento profissional e gerencial"},
    {"8630503", "Atividade médica ambulatorial restrita a consultas"},
    {"9430800", "Atividades de associações de defesa de direitos sociais"},
    {"9491000", "Atividades de organizações religiosas ou filosóficas"},
    {"9511800", "Reparação e manutenção de computadores e de equipamentos periféricos"},
    {"9602501", "Cabeleireiros, manicure e pedicure"},
    {"8888888", "Atividade econômica não informada"},
};

// Reasons of a registration status ("SEM  MOTIVO" has two blanks in the
// registry's own table).
constexpr Par kMotivos[] = {
    {"00", "SEM  MOTIVO"},
    {"01", "EXTINCAO POR ENCERRAMENTO LIQUIDACAO VOLUNTARIA"},
    {"02", "INCORPORACAO"},
    {"03", "FUSAO"},
    {"04", "CISAO TOTAL"},
    {"05", "ENCERRAMENTO DA FALENCIA"},
    {"06", "ENCERRAMENTO DA LIQUIDACAO"},
    {"07", "ELEVACAO A MATRIZ"},
    {"08", "TRANSPASSE"},
    {"09", "NAO INICIO DE ATIVIDADE"},
    {"10", "EXTINCAO PELO ENCERRAMENTO DA LIQUIDACAO JUDICIAL"},
    {"11", "ANULACAO POR MULTICIPLIDADE"},
    {"12", "ANULACAO ONLINE DE OFICIO"},
    {"13", "OMISSA CONTUMAZ"},
    {"14", "OMISSA NO PERIODO"},
    {"15", "INEXISTENTE DE FATO"},
    {"16", "INAPTIDAO POR OMISSAO"},
    {"17", "BAIXA INICIADA E AINDA NAO DEFERIDA"},
    {"18", "INTERRUPCAO TEMPORARIA DAS ATIVIDADES"},
    {"21", "PEDIDO DE BAIXA INDEFERIDA"},
    {"31", "EXTINCAO-UNIFICACAO DA FILIAL"},
    {"33", "TRANSFERENCIA FILIAL CONDOMINIO"},
    {"34", "INATIVIDADE"},
    {"54",
     "EXTINCAO - TRATAMENTO DIFERENCIADO DADO AS ME E EPP (LEI COMPLEMENTAR NUMERO 123/2006)"},
    {"62", "FALTA DE PLURALIDADE DE SOCIOS"},
    {"63", "OMISSAO DE DECLARACOES"},
    {"66", "INAPTIDAO"},
    {"67", "REGISTRO CANCELADO"},
    {"71", "INAPTIDAO (LEI 11.941/2009 ART.54)"},
    {"72", "DETERMINACAO JUDICIAL"},
    {"73", "OMISSAO CONTUMAZ"},
    {"74", "INCONSISTENCIA CADASTRAL"},
    {"80", "BAIXA REGISTRADA NA JUNTA, INDEFERIDA NA RFB"},
    {"93", "CNPJ - TITULAR BAIXADO"},
};

// Codes are text, not numbers, so "0000" keeps its four digits. The descriptions stay UTF-8 here
// and shrink in codigos(): an "ã" goes from two bytes to one, so lengths measured here differ from
// those in Tabelas.
constexpr Par kNaturezas[] = {
    {"0000", "Natureza Jurídica não informada"},
    {"1015", "Órgão Público do Poder Executivo Federal"},
    {"1023", "Órgão Público do Poder Executivo Estadual ou do Distrito Federal"},
    {"1031", "Órgão Público do Poder Executivo Municipal"},
    {"1104", "Autarquia Federal"},
    {"1244", "Município"},
    {"2011", "Empresa Pública"},
    {"2038", "Sociedade de Economia Mista"},
    {"2046", "Sociedade Anônima Aberta"},
    {"2054", "Sociedade Anônima Fechada"},
    {"2062", "Sociedade Empresária Limitada"},
    {"2070", "Sociedade Empresária em Nome Coletivo"},
    {"2089", "Sociedade Empresária em Comandita Simples"},
    {"2127", "Sociedade em Conta de Participação"},
    {"2135", "Empresário (Individual)"},
    {"2143", "Cooperativa"},
    {"2151", "Consórcio de Sociedades"},
    {"2178", "Estabelecimento, no Brasil, de Sociedade Estrangeira"},
    {"2216", "Empresa Domiciliada no Exterior"},
    {"2224", "Clube/Fundo de Investimento"},
    {"2232", "Sociedade Simples Pura"},
    {"2240", "Sociedade Simples Limitada"},
    {"2305", "Empresa Individual de Responsabilidade Limitada (de Natureza Empresária)"},
    {"2313", "Empresa Individual de Responsabilidade Limitada (de Natureza Simples)"},
    {"2321", "Sociedade Unipessoal de Advocacia"},
    {"3069", "Fundação Privada"},
    {"3085", "Condomínio Edilício"},
    {"3131", "Entidade Sindical"},
    {"3220", "Organização Religiosa"},
    {"3999", "Associação Privada"},
    {"4014", "Empresa Individual Imobiliária"},
    {"4120", "Produtor Rural (Pessoa Física)"},
    {"5010", "Organização Internacional"},
};

// Three-digit codes, zeros in front ("023"). constroi() recognizes Brazil by its code "105" and
// not by its name, so that code must not change here alone. The country codes of kCidadesExterior
// all have a row in this table; a new city needs its country here too, since nothing compares the
// two.
constexpr Par kPaises[] = {
    {"023", "ALEMANHA"},
    {"040", "ANGOLA"},
    {"063", "ARGENTINA"},
    {"087", "BELGICA"},
    {"097", "BOLIVIA"},
    {"105", "BRASIL"},
    {"137", "CAYMAN, ILHAS"},
    {"149", "CANADA"},
    {"158", "CHILE"},
    {"160", "CHINA, REPUBLICA POPULAR"},
    {"169", "COLOMBIA"},
    {"190", "COREIA (DO SUL), REPUBLICA DA"},
    {"239", "EQUADOR"},
    {"245", "ESPANHA"},
    {"249", "ESTADOS UNIDOS"},
    {"275", "FRANCA"},
    {"351", "HONG KONG"},
    {"361", "INDIA"},
    {"383", "ISRAEL"},
    {"386", "ITALIA"},
    {"399", "JAPAO"},
    {"445", "LUXEMBURGO"},
    {"493", "MEXICO"},
    {"573", "PAISES BAIXOS (HOLANDA)"},
    {"580", "PANAMA"},
    {"586", "PARAGUAI"},
    {"589", "PERU"},
    {"607", "PORTUGAL"},
    {"628", "REINO UNIDO"},
    {"767", "SUICA"},
    {"845", "URUGUAI"},
    {"850", "VENEZUELA"},
    {"863", "VIRGENS, ILHAS (BRITANICAS)"},
};

// Qualifications of partners and representatives. "36" keeps an empty
// description; "27" is used by some partners and has no row at all.
constexpr Par kQualificacoes[] = {
    {"00", "Não informada"},
    {"05", "Administrador"},
    {"08", "Conselheiro de Administração"},
    {"09", "Curador"},
    {"10", "Diretor"},
    {"11", "Interventor"},
    {"12", "Inventariante"},
    {"13", "Liquidante"},
    {"14", "Mãe"},
    {"15", "Pai"},
    {"16", "Presidente"},
    {"17", "Procurador"},
    {"18", "Secretário"},
    {"19", "Síndico (Condomínio)"},
    {"20", "Sociedade Consorciada"},
    {"21", "Sociedade Filiada"},
    {"22", "Sócio"},
    {"23", "Sócio Capitalista"},
    {"24", "Sócio Comanditado"},
    {"25", "Sócio Comanditário"},
    {"26", "Sócio de Indústria"},
    {"28", "Sócio-Gerente"},
    {"29", "Sócio Incapaz ou Relat.Incapaz (exceto menor)"},
    {"30", "Sócio Menor (Assistido/Representado)"},
    {"31", "Sócio Ostensivo"},
    {"32", "Tabelião"},
    {"33", "Tesoureiro"},
    {"34", "Titular de Empresa Individual Imobiliária"},
    {"35", "Tutor"},
    {"36", ""},
    {"37", "Sócio Pessoa Jurídica Domiciliado no Exterior"},
    {"38", "Sócio Pessoa Física Residente no Exterior"},
    {"39", "Diplomata"},
    {"40", "Cônsul"},
    {"41", "Representante de Organização Internacional"},
    {"42", "Oficial de Registro"},
    {"43", "Responsável"},
    {"46", "Ministro de Estado das Relações Exteriores"},
    {"47", "Sócio Pessoa Física Residente no Brasil"},
    {"48", "Sócio Pessoa Jurídica Domiciliado no Brasil"},
    {"49", "Sócio-Administrador"},
    {"50", "Empresário"},
    {"51", "Candidato a cargo Político Eletivo"},
    {"52", "Sócio com Capital"},
    {"53", "Sócio sem Capital"},
    {"54", "Fundador"},
    {"59", "Produtor Rural"},
    {"61", "Responsável indígena"},
    {"63", "Cotas em Tesouraria"},
    {"64", "Administrador Judicial"},
    {"65", "Titular Pessoa Física Residente ou Domiciliado no Brasil"},
    {"66", "Titular Pessoa Física Residente ou Domiciliado no Exterior"},
    {"69", "Beneficiário Final"},
    {"70", "Administrador Residente ou Domiciliado no Exterior"},
    {"78", "Titular Pessoa Jurídica Domiciliada no Brasil"},
    {"79", "Titular Pessoa Jurídica Domiciliada no Exterior"},
};

// Spellings with and without an accent (ANTONIO and ANTÔNIO, ANDRE and ANDRÉ) are separate entries
// that give different bytes, so they are not duplicates to merge. Size and order matter when a
// pool is drawn with Rng::de, which takes the random number modulo the size: 125 picks index 5
// (CARLOS) of these 60 names, but index 3 (ANTÔNIO) once a name is appended. An added name
// therefore changes rows all over a sample made from the same seed.
constexpr std::string_view kPrenomes[] = {
    "JOSE",     "JOÃO",     "ANTONIO", "ANTÔNIO",   "FRANCISCO", "CARLOS",    "PAULO",   "PEDRO",
    "LUCAS",    "LUIZ",     "MARCOS",  "LUIS",      "GABRIEL",   "RAFAEL",    "DANIEL",  "MARCELO",
    "BRUNO",    "EDUARDO",  "FELIPE",  "RAIMUNDO",  "RODRIGO",   "SEBASTIÃO", "FÁBIO",   "ANDRE",
    "ANDRÉ",    "MARIA",    "ANA",     "FRANCISCA", "ANTÔNIA",   "ADRIANA",   "JULIANA", "MÁRCIA",
    "FERNANDA", "PATRÍCIA", "ALINE",   "SANDRA",    "CAMILA",    "AMANDA",    "BRUNA",   "JÉSSICA",
    "LETÍCIA",  "JÚLIA",    "LUCIANA", "VANESSA",   "MARIANA",   "CONCEIÇÃO", "GLÓRIA",  "INÊS",
    "HELOÍSA",  "CÉLIA",    "JOANA",   "VITÓRIA",   "BEATRIZ",   "LÚCIA",     "RENATA",  "SIMONE",
    "TERESA",   "ÍCARO",    "CAIO",    "IGOR",
};

// One entry is one surname even when it holds a blank ("DA SILVA"), so the number of words in a
// full name is not the number of entries drawn for it. SILVA and DA SILVA are both present as
// distinct entries.
constexpr std::string_view kSobrenomes[] = {
    "SILVA",    "SANTOS",      "OLIVEIRA", "SOUZA",     "RODRIGUES",     "FERREIRA", "ALVES",
    "PEREIRA",  "LIMA",        "GOMES",    "COSTA",     "RIBEIRO",       "MARTINS",  "CARVALHO",
    "ALMEIDA",  "LOPES",       "SOARES",   "FERNANDES", "VIEIRA",        "BARBOSA",  "ROCHA",
    "DIAS",     "NASCIMENTO",  "ANDRADE",  "MOREIRA",   "NUNES",         "MARQUES",  "MACHADO",
    "MENDES",   "FREITAS",     "CARDOSO",  "RAMOS",     "GONÇALVES",     "SANTANA",  "TEIXEIRA",
    "D'ÁVILA",  "SANT'ANNA",   "D'ABREU",  "CONCEIÇÃO", "ASSUNÇÃO",      "ARAÚJO",   "MAGALHÃES",
    "BRAGANÇA", "GUSMÃO",      "FALCÃO",   "BRANDÃO",   "SIMÕES",        "DA SILVA", "DOS SANTOS",
    "DE SOUZA", "DE OLIVEIRA", "DA COSTA", "DE JESUS",  "DO NASCIMENTO",
};

// The apostrophes in names such as PINGO D'ÁGUA need no escaping on output: acrescentaCampo
// doubles only the double quote.
constexpr std::string_view kFantasias[] = {
    "ALFA",     "BETA",         "NOVA ERA",  "PRIMAVERA", "ESTRELA",   "SOL NASCENTE", "HORIZONTE",
    "PIONEIRA", "UNIÃO",        "PROGRESSO", "BOA VISTA", "SÃO JORGE", "SANTA LUZIA",  "IPÊ",
    "JATOBÁ",   "AÇAÍ",         "CAPITAL",   "CENTRAL",   "IMPÉRIO",   "GALÁXIA",      "ATLÂNTICO",
    "PARAÍSO",  "VITÓRIA",      "CONQUISTA", "ALIANÇA",   "ESPERANÇA", "TRÊS IRMÃOS",  "BEIRA-MAR",
    "D'ITÁLIA", "PINGO D'ÁGUA", "MODELO",    "REAL",      "TOP",       "MEGA",         "DELTA",
    "ÔMEGA",    "GUARANI",      "TUPÃ",
};

// Names without their street type, which kTipos holds apart: "DAS FLORES" is what follows "RUA" or
// "R.". An entry that began with a type itself would show two of them once a variant is put in
// front.
constexpr std::string_view kRuas[] = {
    "DAS FLORES",
    "SÃO JOÃO",
    "PAULISTA",
    "BRASIL",
    "SETE DE SETEMBRO",
    "QUINZE DE NOVEMBRO",
    "TIRADENTES",
    "DOM PEDRO II",
    "DOS ANDRADAS",
    "GETÚLIO VARGAS",
    "JUSCELINO KUBITSCHEK",
    "SANTOS DUMONT",
    "RIO BRANCO",
    "DUQUE DE CAXIAS",
    "MARECHAL DEODORO",
    "CASTRO ALVES",
    "BARÃO DO RIO BRANCO",
    "DAS PALMEIRAS",
    "DOS IPÊS",
    "JOANA D'ARC",
    "DAS ACÁCIAS",
    "PRINCESA ISABEL",
    "INDEPENDÊNCIA",
    "DOS BANDEIRANTES",
    "MONTEIRO LOBATO",
    "CORONEL FONSECA",
    "PROFESSOR ANTÔNIO CÂNDIDO",
    "DAS AMÉRICAS",
    "BEIRA RIO",
    "DO COMÉRCIO",
    "DA CONCEIÇÃO",
    "VISCONDE DE MAUÁ",
    "SÃO SEBASTIÃO",
    "DOS EXPEDICIONÁRIOS",
    "SANTA CATARINA",
    "GOIÁS",
};

// Entries carry no municipality, so nothing in this table ties COPACABANA or ASA NORTE to a city
// of its own.
constexpr std::string_view kBairros[] = {
    "CENTRO",
    "JARDIM AMÉRICA",
    "VILA NOVA",
    "SÃO JOSÉ",
    "BOA VISTA",
    "SANTA MÔNICA",
    "PARQUE INDUSTRIAL",
    "JARDIM DAS FLORES",
    "VILA MARIANA",
    "ASA NORTE",
    "ASA SUL",
    "LIBERDADE",
    "CONSOLAÇÃO",
    "COPACABANA",
    "SAVASSI",
    "ALDEOTA",
    "BOQUEIRÃO",
    "CAMPINAS",
    "DISTRITO INDUSTRIAL",
    "ZONA RURAL",
    "PLANALTO",
    "BELA VISTA",
    "ESPLANADA",
    "CRISTO REI",
};

// Foreign names still have to fit latin-1. "Ü" (U+00DC) does, but a name with "Š" (U+0160, 352 in
// decimal and so above 255) would make paraLatin1 throw, and tabelas() would then fail for every
// caller, not just for this pool.
constexpr std::string_view kEstrangeiras[] = {
    "GLOBAL INVESTMENTS LLC",
    "INVERSIONES DEL SUR S.A.",
    "HOLDING EUROPA B.V.",
    "O'BRIEN CAPITAL LTD",
    "ATLANTIC TRADING CORP",
    "SOCIÉTÉ GÉNÉRALE D'ÉQUIPEMENTS SA",
    "LUSITÂNIA PARTICIPAÇÕES SGPS SA",
    "PACIFIC RIM HOLDINGS LIMITED",
    "ANDES MINING S.A.C.",
    "NORDIC VENTURES AB",
    "MÜNCHEN INDUSTRIE GMBH",
    "CAYMAN OPPORTUNITY FUND LP",
};

// Country codes and cities abroad.
constexpr Par kCidadesExterior[] = {
    {"249", "MIAMI"},       {"063", "BUENOS AIRES"}, {"607", "LISBOA"}, {"845", "MONTEVIDEO"},
    {"249", "NOVA YORK"},   {"607", "PORTO"},        {"245", "MADRID"}, {"586", "ASSUNÇÃO"},
    {"137", "GEORGE TOWN"}, {"158", "SANTIAGO"},     {"399", "TÓQUIO"}, {"628", "LONDRES"},
};

// Plain ASCII, which paraLatin1 copies byte for byte. With eight entries a random number of 20
// lands on index 4 in Rng::de; with nine it would land on index 2, so adding a domain moves
// existing picks.
constexpr std::string_view kDominios[] = {
    "gmail.com",   "hotmail.com", "yahoo.com.br", "uol.com.br",
    "outlook.com", "bol.com.br",  "terra.com.br", "ig.com.br",
};

// What some establishments type where an e-mail address belongs.
constexpr std::string_view kLixoEmail[] = {"NAO TEM", "NÃO POSSUI", "-", "0"};

// Source form of Atividade. It holds views instead of strings so that the table can be constexpr;
// the views point at literals, which live as long as the program.
struct AtividadeFonte {
  // secundarias is a single string of codes joined by commas without blanks, and it is copied to
  // Atividade as it stands. It is "" when the activity has no secondary codes, and it does not
  // repeat cnae.
  std::string_view frase, cnae, secundarias;
};

// Each code used here, main or secondary, has its row in kCnaes. constroi() copies the codes
// without looking them up, so a code added here must be added there by hand, or rows would refer
// to an activity that the code table lacks.
constexpr AtividadeFonte kAtividades[] = {
    {"COMERCIO DE ALIMENTOS", "4712100", "4721102,4639701"},
    {"SUPERMERCADO", "4711302", "4712100"},
    {"PADARIA E CONFEITARIA", "1091102", "4721102,5611203"},
    {"RESTAURANTE", "5611201", "5611203,5620104"},
    {"LANCHONETE", "5611203", ""},
    {"CONFECÇÕES", "1412601", "4781400"},
    {"MODAS", "4781400", ""},
    {"MATERIAIS DE CONSTRUÇÃO", "4744005", "4399199"},
    {"CONSTRUÇÕES E EMPREENDIMENTOS", "4120400", "4399103,4110700"},
    {"INCORPORADORA", "4110700", "6810202"},
    {"AUTO PEÇAS", "4530703", "4520001"},
    {"AUTO CENTER", "4520001", "4530703"},
    {"TRANSPORTES", "4930202", ""},
    {"DISTRIBUIDORA DE BEBIDAS", "4635499", "4639701"},
    {"FARMÁCIA", "4771701", ""},
    {"INFORMÁTICA", "4751201", "9511800"},
    {"TECNOLOGIA", "6201501", "6202300,6203100,6204000,6209100,6311900"},
    {"SISTEMAS", "6204000", "6201501,6209100"},
    {"CONSULTORIA EMPRESARIAL", "7020400", "8211300"},
    {"ENGENHARIA", "7112000", "4120400"},
    {"CONTABILIDADE", "6920601", "8219999"},
    {"ADVOGADOS ASSOCIADOS", "6911701", ""},
    {"SERVIÇOS MÉDICOS", "8630503", ""},
    {"SEGURANÇA", "8011101", "8121400"},
    {"LIMPEZA E CONSERVAÇÃO", "8121400", "8011101"},
    {"PROMOÇÕES E EVENTOS", "7319002", "7490104"},
    {"TREINAMENTOS", "8599604", ""},
    {"AGROPECUÁRIA", "0151201", "0111301"},
    {"PARTICIPAÇÕES", "6462000", "6463800"},
    {"SALÃO DE BELEZA", "9602501", ""},
};

// Source form of TipoLogradouro. The list member lets each type have its own number of variants,
// three for ALAMEDA and five for AVENIDA, without a fixed array size.
struct TipoFonte {
  // The canonical word, which is also one of the variants. It has no accents: "PRACA" is the name,
  // while "PRAÇA" is only a way to write it.
  std::string_view nome;
  // An initializer_list does not own its elements. It works here because kTipos is a static object
  // initialized with braces, so the arrays behind the lists live as long as it does. A TipoFonte
  // filled in a function and returned from it would refer to an array that is gone.
  std::initializer_list<std::string_view> variantes;
};

// Street types and the ways the registry's rows begin a street line with
// them; every variant of one type stands for the same word.
const TipoFonte kTipos[] = {
    {"RUA", {"RUA", "R", "R.", "Rua"}},
    {"AVENIDA", {"AVENIDA", "AV", "AV.", "AVEN", "Av."}},
    {"TRAVESSA", {"TRAVESSA", "TV", "TR", "TV."}},
    {"ALAMEDA", {"ALAMEDA", "AL", "AL."}},
    {"ESTRADA", {"ESTRADA", "EST", "ETR", "EST."}},
    {"RODOVIA", {"RODOVIA", "ROD", "RDV", "ROD."}},
    {"PRACA", {"PRAÇA", "PRACA", "PC", "PCA", "PRC"}},
};

// Serves leMunicipios both as translation (35 becomes SP) and as check, since a code without an
// entry makes the CSV row invalid. Each state named here needs its range in kCepPorUf as well.
// Both maps are built during static initialization, so leMunicipios and tabelas() must not be
// called from the initializer of a global in another source file, which could run before them.
const std::map<std::string_view, std::string_view> kUfPorCodigo = {
    {"11", "RO"}, {"12", "AC"}, {"13", "AM"}, {"14", "RR"}, {"15", "PA"}, {"16", "AP"},
    {"17", "TO"}, {"21", "MA"}, {"22", "PI"}, {"23", "CE"}, {"24", "RN"}, {"25", "PB"},
    {"26", "PE"}, {"27", "AL"}, {"28", "SE"}, {"29", "BA"}, {"31", "MG"}, {"32", "ES"},
    {"33", "RJ"}, {"35", "SP"}, {"41", "PR"}, {"42", "SC"}, {"43", "RS"}, {"50", "MS"},
    {"51", "MT"}, {"52", "GO"}, {"53", "DF"},
};

// First three digits of the postal codes of each state.
const std::map<std::string_view, std::pair<int, int>> kCepPorUf = {
    {"SP", {10, 199}},  {"RJ", {200, 289}}, {"ES", {290, 299}}, {"MG", {300, 399}},
    {"BA", {400, 489}}, {"SE", {490, 499}}, {"PE", {500, 569}}, {"AL", {570, 579}},
    {"PB", {580, 589}}, {"RN", {590, 599}}, {"CE", {600, 639}}, {"PI", {640, 649}},
    {"MA", {650, 659}}, {"PA", {660, 688}}, {"AP", {689, 689}}, {"AM", {690, 692}},
    {"RR", {693, 693}}, {"AC", {699, 699}}, {"DF", {700, 727}}, {"GO", {728, 767}},
    {"RO", {768, 769}}, {"TO", {770, 779}}, {"MT", {780, 788}}, {"MS", {790, 799}},
    {"PR", {800, 879}}, {"SC", {880, 899}}, {"RS", {900, 999}},
};

// Taking the array by reference lets the compiler deduce N, so a table can grow without a count to
// update; a plain pointer would lose the length. Order is kept, and an empty description stays an
// empty string.
template <size_t N>
std::vector<LinhaCodigo> codigos(const Par (&pares)[N]) {
  std::vector<LinhaCodigo> v;
  v.reserve(N);
  for (const auto& [c, d] : pares) {
    // Only the description is converted. The code is copied as it is, which requires codes to be
    // ASCII.
    v.push_back({std::string(c), paraLatin1(d)});
  }
  return v;
}

// The counterpart of codigos() for tables of single texts: entry i of the array becomes element i
// of the vector, and one text that cannot be converted throws away the whole list.
template <size_t N>
std::vector<std::string> lista(const std::string_view (&itens)[N]) {
  std::vector<std::string> v;
  v.reserve(N);
  for (auto s : itens) {
    v.push_back(paraLatin1(s));
  }
  return v;
}

// Builds the complete object in a local variable, so an exception from any step leaves nothing
// half filled behind. The steps on municipios and paises must come before the loops that read
// them; the other tables do not depend on each other.
Tabelas constroi() {
  Tabelas t;
  t.cnaes = codigos(kCnaes);
  t.motivos = codigos(kMotivos);
  t.naturezas = codigos(kNaturezas);
  t.paises = codigos(kPaises);
  t.qualificacoes = codigos(kQualificacoes);
  // The names arrive already reduced to ASCII, so they skip paraLatin1, unlike the other texts.
  t.municipios = leMunicipios(kMunicipiosCsv);
  for (size_t i = 0; i < t.municipios.size(); ++i) {
    // Keeps municipiosCodigo parallel to municipios: the same index means the same municipality in
    // both.
    t.municipiosCodigo.push_back({t.municipios[i].codigo, t.municipios[i].nome});
    if (t.municipios[i].capital) {
      // Stores the position in the sorted vector. Sorting or erasing in municipios after this loop
      // would make the stored indexes point at other cities.
      t.capitais.push_back(i);
    }
  }
  // A CSV with only its header parses without error but leaves this list empty, and drawing from
  // an empty vector with Rng::de would take a remainder by zero. Stopping here gives a clear
  // message instead.
  if (t.capitais.empty()) {
    throw std::runtime_error("tabela de municípios sem capitais");
  }
  t.prenomes = lista(kPrenomes);
  t.sobrenomes = lista(kSobrenomes);
  t.fantasias = lista(kFantasias);
  t.ruas = lista(kRuas);
  t.bairros = lista(kBairros);
  t.estrangeiras = lista(kEstrangeiras);
  // codigos() fits although these are not code tables: the country code goes to codigo and the
  // city to descricao. A country may appear twice, as "607" does with LISBOA and PORTO, so codigo
  // is no unique key here.
  t.cidadesExterior = codigos(kCidadesExterior);
  t.dominios = lista(kDominios);
  t.lixoEmail = lista(kLixoEmail);
  for (const auto& a : kAtividades) {
    t.atividades.push_back({paraLatin1(a.frase), std::string(a.cnae), std::string(a.secundarias)});
  }
  for (const auto& tipo : kTipos) {
    // The variant list starts empty and is filled below, because the views of TipoFonte have to be
    // converted one at a time.
    TipoLogradouro tl{paraLatin1(tipo.nome), {}};
    for (auto v : tipo.variantes) {
      tl.variantes.push_back(paraLatin1(v));
    }
    // tl is moved to spare a copy of its strings and is not used again in this round.
    t.tiposLogradouro.push_back(std::move(tl));
  }
  for (const auto& p : t.paises) {
    // "105" is BRASIL in kPaises. Leaving it out turns the 33 countries into 32 codes, in the same
    // order.
    if (p.codigo != "105") {
      t.paisesExterior.push_back(p.codigo);
    }
  }
  return t;
}

}  // namespace

// Walks the text once, line by line, and stops at the first row that does not fit, so a caller
// gets all municipalities or an exception. An empty text, or one with just the header, gives an
// empty vector.
std::vector<Municipio> leMunicipios(std::string_view csv) {
  std::vector<Municipio> municipios;
  size_t ini = 0;
  bool cabecalho = true;
  // Counts every line, the header and blank ones included, so the number in the error message is
  // the one an editor shows.
  size_t numero = 0;
  while (ini < csv.size()) {
    size_t fim = csv.find('\n', ini);
    // The last line may lack its line feed. For "a\nb" the first round takes "a" and moves ini to
    // 2; the second finds no line feed, takes "b" up to the end and sets ini to the size, 3, which
    // ends the loop.
    std::string_view linha = csv.substr(ini, fim == std::string_view::npos ? fim : fim - ini);
    ini = fim == std::string_view::npos ? csv.size() : fim + 1;
    ++numero;
    // Files with CRLF line ends would otherwise keep the carriage return in the last field, and a
    // blank line would not count as empty.
    if (!linha.empty() && linha.back() == '\r') {
      linha.remove_suffix(1);
    }
    // The first line is dropped whatever it contains, so a CSV without a header would lose its
    // first municipality. Blank lines are skipped anywhere.
    if (cabecalho || linha.empty()) {
      cabecalho = false;
      continue;
    }
    // codigo_ibge,nome,latitude,longitude,capital,codigo_uf,siafi_id,ddd,fuso_horario
    auto c = texto::divide(linha, ',');
    // The column count is tested before any field is read. A row with another count gets end()
    // here, and the test below then stops at its first half without touching c[6]. A comma too
    // many or too few is thus reported as a bad row and never read out of range.
    auto uf = c.size() == 9 ? kUfPorCodigo.find(c[5]) : kUfPorCodigo.end();
    if (uf == kUfPorCodigo.end() || c[6].size() != 4) {
      throw std::runtime_error("municipios.csv: linha " + std::to_string(numero) +
                               ": linha inesperada");
    }
    // The ranges are integers, so SP's 10 to 199 means the prefixes 010 to 199 and has to be
    // padded to three digits when written. at() finds an entry for each state of kUfPorCodigo; a
    // state added to that map alone would raise std::out_of_range here.
    auto cep = kCepPorUf.at(uf->second);
    // The values must follow the member order of Municipio, as the initializer is positional. Only
    // "1" marks a capital; any other text counts as no. The strings are copies, so the result does
    // not depend on csv staying alive.
    municipios.push_back({std::string(c[6]), texto::normalizaAscii(c[1]), std::string(uf->second),
                          std::string(c[7]), c[4] == "1", cep.first, cep.second});
  }
  // Makes the result independent of the row order in the CSV, and with it the indexes kept in
  // capitais. Codes compare as text, which equals numeric order for digits of the same length:
  // "0301" comes before "7107". Rows that share a code are all kept.
  std::sort(municipios.begin(), municipios.end(),
            [](const Municipio& a, const Municipio& b) { return a.codigo < b.codigo; });
  return municipios;
}

const Tabelas& tabelas() {
  // If constroi() throws, the static stays uninitialized and the next call tries again. After a
  // success the same object is returned each time, so references to it and its elements stay valid
  // until the program ends.
  static const Tabelas t = constroi();
  return t;
}

}  // namespace gera_amostra
