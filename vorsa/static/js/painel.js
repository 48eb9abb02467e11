// The side panel with the record of one item: registry sections, partners,
// the links drawn in the graph, and the lookup page.
import { P, BASE, IMG, $, estado, texto } from './comum.js';
import { executa } from './mensagens.js';
import { postJson } from './servidor.js';
import { rotuloEmLinha } from './rotulos.js';
import { formataCnpj } from './cnpj.js';
import { formataDinheiro, formataTelefone, telefoneDoId } from './formatos.js';
import { exigeSelecao, selecionaNoid } from './grafo.js';
import { expandir } from './consultas.js';

// The company record in the side panel: members grouped by subject, empty
// ones left out, codes and dates as the server wrote them.
const ROTULOS = {
  razao_social: 'Razão social', nome_fantasia: 'Nome fantasia', cnpj_formatado: 'CNPJ',
  matriz_filial: 'Matriz/filial', situacao_cadastral: 'Situação cadastral',
  data_situacao_cadastral: 'Data da situação', motivo_situacao_cadastral: 'Motivo da situação',
  data_inicio_atividades: 'Início das atividades', natureza_juridica: 'Natureza jurídica',
  porte_empresa: 'Porte', capital_social: 'Capital social', opcao_mei: 'Opção pelo MEI',
  cnae_fiscal: 'Atividade principal', cnae_secundaria: 'Atividades secundárias', endereco: 'Endereço',
  cep: 'CEP', municipio: 'Município', uf: 'UF', pais: 'País', telefone1: 'Telefone 1',
  telefone2: 'Telefone 2', fax: 'Fax', correio_eletronico: 'E-mail', descricao: 'Descrição', nota: 'Nota',
  logradouro: 'Logradouro', logradouro_complemento: 'Complemento', id: 'Identificador',
  situacao_fiscal: 'Situação fiscal',
};
const SECOES_REGISTRO = [
  ['Cadastro', ['cnpj_formatado', 'matriz_filial', 'nome_fantasia', 'situacao_cadastral', 'data_situacao_cadastral',
    'motivo_situacao_cadastral', 'data_inicio_atividades', 'natureza_juridica', 'porte_empresa', 'capital_social',
    'opcao_mei']],
  ['Atividades', ['cnae_fiscal', 'cnae_secundaria']],
  ['Endereço e contato', ['endereco', 'municipio', 'uf', 'cep', 'pais', 'telefone1', 'telefone2', 'fax',
    'correio_eletronico']],
];
// Members shown inside others (area codes with their numbers) or that
// only the drawing uses.
const OMITIR = new Set(['cnpj', 'razao_social', 'ddd1', 'ddd2', 'ddd_fax', 'dados_socios', 'dado_adicional',
  'posicao', 'imagem', 'camada', 'tipo', 'cor', 'sexo', 'situacao_ativa', 'cod_nat_juridica']);
const DDD = { telefone1: 'ddd1', telefone2: 'ddd2', fax: 'ddd_fax' };

const vazioOuNulo = (v) => v === null || v === undefined || v === '' || (Array.isArray(v) && v.length === 0);

// A record's value as the pages show it: phones with their area code, as
// every phone of the page, the capital in reais, the CEP as NNNNN-NNN, the
// MEI option as Sim/Não.
function valorDoRegistro(registro, chave) {
  const v = registro[chave];
  if (DDD[chave] && !vazioOuNulo(v)) {
    return formataTelefone(registro[DDD[chave]], v);
  }
  if (chave === 'capital_social') {
    return formataDinheiro(v);
  }
  if (chave === 'cep' && /^\d{8}$/.test(texto(v))) {
    return texto(v).slice(0, 5) + '-' + texto(v).slice(5);
  }
  if (chave === 'opcao_mei' && (v === 'S' || v === 'N')) {
    return v === 'S' ? 'Sim' : 'Não';
  }
  return v;
}

function elemento(tag, classe, conteudo) {
  const e = document.createElement(tag);
  if (classe) {
    e.className = classe;
  }
  if (conteudo !== undefined) {
    e.textContent = conteudo;
  }
  return e;
}

function linhaTabela(tabela, chave, valor) {
  const tr = document.createElement('tr');
  tr.dataset.membro = chave;
  const td = document.createElement('td');
  if (chave === 'cnae_secundaria') {
    texto(valor).split('; ').filter((c) => c !== '').forEach((c) => td.append(elemento('div', 'item-lista', c)));
  } else {
    td.textContent = typeof valor === 'object' ? JSON.stringify(valor) : texto(valor);
  }
  if ((P.itensFlag || []).includes(chave) && valor) {
    tr.className = 'alerta';
  }
  tr.append(elemento('th', '', ROTULOS[chave] || chave.replace(/_/g, ' ')), td);
  tabela.append(tr);
}

function secaoPainel(corpo, titulo) {
  corpo.append(elemento('h3', 'secao-painel', titulo));
  const tabela = elemento('table', 'registro');
  corpo.append(tabela);
  return tabela;
}

function dataDoRegistro(d) {
  const t = texto(d);
  return /^\d{8}$/.test(t) ? t.slice(6) + '/' + t.slice(4, 6) + '/' + t.slice(0, 4) : t;
}

// Partners of the record (`dados_socios`), name first.
function tabelaSocios(corpo, socios) {
  const lista = elemento('ul', 'socios');
  socios.forEach((s) => {
    const li = elemento('li');
    li.append(elemento('b', '', texto(s.nome_socio)));
    const detalhes = [formataCnpj(texto(s.cnpj_cpf_socio)), texto(s.cod_qualificacao),
      s.data_entrada_sociedade ? 'desde ' + dataDoRegistro(s.data_entrada_sociedade) : '', texto(s.pais_)];
    li.append(elemento('div', 'dica', detalhes.filter((x) => x.trim() !== '').join(' · ')));
    if (s.nome_representante && texto(s.nome_representante).trim()) {
      li.append(elemento('div', 'dica', 'Representante: ' + texto(s.nome_representante) +
        (s.qualificacao_representante_legal_ ? ' (' + texto(s.qualificacao_representante_legal_) + ')' : '')));
    }
    lista.append(li);
  });
  corpo.append(lista);
}

// The drawn links of a node: partners (links into a company that are not
// branch or contact links) apart from the others.
function ligacoesDesenhadas(idNo) {
  const n = estado.cy.getElementById(idNo);
  const socios = [];
  const outras = [];
  if (n.length === 0) {
    return { socios, outras };
  }
  n.connectedEdges().forEach((e) => {
    const l = e.data('ligacao');
    const entrando = texto(l.destino) === idNo;
    const outro = estado.cy.getElementById(entrando ? texto(l.origem) : texto(l.destino));
    if (outro.length === 0) {
      return;
    }
    const item = { id: outro.id(), rotulo: rotuloEmLinha(outro.data('no')), label: texto(l.label), entrando };
    const eSocio = idNo.startsWith('PJ_') && entrando && /^P[FJE]_/.test(item.id) &&
      !['filial', 'end', 'tel', 'email'].includes(item.label);
    (eSocio ? socios : outras).push(item);
  });
  const porRotulo = (a, b) => a.rotulo.localeCompare(b.rotulo, 'pt-BR');
  return { socios: socios.sort(porRotulo), outras: outras.sort(porRotulo) };
}

function listaDesenhada(corpo, itens, tipo) {
  const lista = elemento('ul', 'ligacoes-painel');
  lista.dataset.tipo = tipo;
  itens.forEach((it) => {
    const li = elemento('li');
    const b = elemento('button', 'link', it.rotulo);
    b.type = 'button';
    b.title = 'Selecionar no gráfico';
    b.addEventListener('click', () => selecionaNoid(it.id, false));
    li.append(b);
    if (it.label) {
      li.append(elemento('span', 'dica', ' · ' + it.label));
    }
    lista.append(li);
  });
  corpo.append(lista);
}

// The item the panel shows, so that it follows the drawing: taken out of
// the drawing (a removal, an undo) it closes the panel; edited, or with a
// link of it drawn or taken out, it shows again.
let mostrado = null;
let seguindo = false;
function segueDesenho() {
  if (seguindo) {
    return;
  }
  seguindo = true;
  let agendado = false;
  const refaz = () => {
    agendado = false;
    if (!mostrado || $('painel').hidden) {
      return;
    }
    const n = estado.cy.getElementById(mostrado.id);
    if (n.length > 0) {
      mostraPainel(tituloDoItem(mostrado.id, n.data('no'), mostrado.registro), mostrado.registro, n.data('no'));
    } else if (mostrado.desenhado) {
      $('painel').hidden = true;
      mostrado = null;
    }
  };
  estado.cy.on('add remove data', (ev) => {
    if (!mostrado || agendado) {
      return;
    }
    const e = ev.target;
    const id = mostrado.id;
    if ((e.isNode() ? e.id() === id : e.data('source') === id || e.data('target') === id) && !$('painel').hidden) {
      agendado = true;
      setTimeout(refaz, 0);
    }
  });
}

function mostraPainel(titulo, registro, no) {
  $('painelTitulo').textContent = titulo;
  const corpo = $('painelCorpo');
  corpo.replaceChildren();
  const idNo = no ? texto(no.id) : texto(registro && registro.id);
  mostrado = { id: idNo, registro, desenhado: estado.cy.getElementById(idNo).length > 0 };
  segueDesenho();
  const icone = $('painelIcone');
  icone.hidden = !(no && no.imagem);
  if (no && no.imagem) {
    icone.src = IMG + encodeURIComponent(no.imagem);
  }
  const reg = registro && typeof registro === 'object' ? registro : {};
  const vazio = Object.keys(reg).length === 0;
  const mostrados = new Set();
  if (!vazio) {
    SECOES_REGISTRO.forEach(([nome, chaves]) => {
      const presentes = chaves.filter((k) => !vazioOuNulo(reg[k]));
      if (presentes.length === 0) {
        return;
      }
      const tabela = secaoPainel(corpo, nome);
      presentes.forEach((k) => linhaTabela(tabela, k, valorDoRegistro(reg, k)));
    });
    SECOES_REGISTRO.forEach(([, chaves]) => chaves.forEach((k) => mostrados.add(k)));
  }
  // Members outside the registry sections: stored notes, flags, the data
  // of items that are not companies.
  const fonte = vazio && no ? no : reg;
  const outros = Object.keys(fonte).filter((k) => !mostrados.has(k) && !OMITIR.has(k) && !vazioOuNulo(fonte[k]) &&
    !(k === 'id' && (vazio || idNo.startsWith('PJ_'))));
  if (outros.length > 0) {
    const tabela = secaoPainel(corpo, vazio ? 'Item' : 'Outros dados');
    outros.forEach((k) => linhaTabela(tabela, k, fonte[k]));
  }
  if (vazio && idNo.startsWith('PJ_')) {
    corpo.prepend(elemento('p', 'dica', 'Sem registro na base para este item.'));
  }
  const desenhadas = ligacoesDesenhadas(idNo);
  if (Array.isArray(reg.dados_socios)) {
    corpo.append(elemento('h3', 'secao-painel', 'Sócios'));
    tabelaSocios(corpo, reg.dados_socios);
  } else if (idNo.startsWith('PJ_') && !vazio) {
    corpo.append(elemento('h3', 'secao-painel', 'Sócios no gráfico'));
    if (desenhadas.socios.length > 0) {
      listaDesenhada(corpo, desenhadas.socios, 'socios');
    } else if (reg.matriz_filial === 'Filial') {
      corpo.append(elemento('p', 'dica', 'Os sócios de uma filial estão na matriz.'));
    } else {
      corpo.append(elemento('p', 'dica', 'Nenhum sócio desenhado: expanda o item ou abra a página de consulta.'));
    }
  }
  if (desenhadas.outras.length > 0) {
    corpo.append(elemento('h3', 'secao-painel', 'Outras ligações no gráfico'));
    listaDesenhada(corpo, desenhadas.outras, 'outras');
  }
  const acoes = elemento('div', 'acoes-painel');
  const botao = (rotulo, fn, id) => {
    const b = elemento('button', '', rotulo);
    b.type = 'button';
    if (id) {
      b.id = id;
    }
    b.addEventListener('click', fn);
    acoes.append(b);
  };
  if (idNo.startsWith('PJ_')) {
    botao('Página de consulta', () => abrePaginaConsulta(idNo.slice(3)), 'bPainelConsulta');
  }
  if (estado.cy.getElementById(idNo).length > 0) {
    botao('Expandir', () => { selecionaNoid(idNo, false); expandir(1); });
    botao('Selecionar', () => selecionaNoid(idNo, false));
  }
  corpo.append(acoes);
  $('painel').hidden = false;
}

// Kinds of item whose id is their whole text: the panel names the kind.
const TIPOS = { TE_: 'Telefone', EN_: 'Endereço', EM_: 'E-mail', LI_: 'Página', AR_: 'Arquivo', CH_: 'Palavra-chave' };

// The panel's title: the company name of the record, else what the item's
// id and description say, readably.
function tituloDoItem(id, no, registro) {
  if (registro && registro.razao_social) {
    return texto(registro.razao_social);
  }
  const descricao = no ? texto(no.descricao) : '';
  const prefixo = id.slice(0, 3);
  if (prefixo === 'TE_') {
    return TIPOS[prefixo] + ' ' + telefoneDoId(id.slice(3));
  }
  if (TIPOS[prefixo]) {
    return TIPOS[prefixo] + ' ' + id.slice(3);
  }
  if (prefixo === 'PF_') {
    return (descricao || id.slice(15)) + ' (CPF ' + id.slice(3, 14) + ')';
  }
  if (prefixo === 'PJ_') {
    return descricao || 'CNPJ ' + formataCnpj(id.slice(3));
  }
  if (prefixo === 'PE_') {
    return id.slice(3);
  }
  return descricao || id;
}

export async function mostraDados(id) {
  if (!id) {
    const ids = await exigeSelecao();
    if (!ids) {
      return;
    }
    id = ids[0];
  }
  const n = estado.cy.getElementById(id);
  const no = n.length > 0 ? n.data('no') : null;
  await executa('Buscando dados…', async () => {
    const registro = await postJson('dadosjson/_', { idin: id });
    mostraPainel(tituloDoItem(id, no, registro), registro, no);
  });
}

export function abrePaginaConsulta(cnpj) {
  window.open(BASE + 'consulta_cnpj' + (cnpj ? '?cnpj=' + encodeURIComponent(cnpj) : ''), '_blank');
}
