// Menus, the toolbar, the context menu of an item, the dialogs' buttons and
// the keyboard. A menu button names its action in its data-acao attribute,
// looked up in the table `acoes`; the toolbar's buttons and the keyboard's
// letters (the table in `teclas`) call their actions, some of them from
// `acoes`, directly.
import { P, BASE, $, animaPara, areaLivre, enquadra, estado } from './comum.js';
import { aoResponder, mensagemFechada, mostraMensagem, status } from './mensagens.js';
import { alternaRotulos, exigeSelecao, idsSelecionados, ordemSelecao } from './grafo.js';
import { desfazer } from './desfazer.js';
import { nomeDoNo, rotuloEmLinha } from './rotulos.js';
import { paraLeiaute } from './leiaute.js';
import { expandir, expandirLinks, inserir } from './consultas.js';
import { abreCaminhos, buscaCaminhos, defineGrupo } from './caminhos.js';
import { abrePaginaConsulta, mostraDados } from './painel.js';
import {
  abreArquivoNoComputador, abreJsonLocal, abrirPedindoNome, apagaDoServidor, enviaArquivo, enviaParaAcao,
  guardaNaBaseLocal, salvaNoServidor,
} from './arquivos.js';
import { baixaJson, exporta } from './exporta.js';
import { abreMapa } from './mapa.js';
import { buscaWeb } from './busca_web.js';
import { editaNo, ligaSelecionados, limpaGrafo, localiza, removeSelecionados, reorganiza } from './edicao.js';
import { buscaDisponivel, linksDisponiveis } from './disponivel.js';

function fechaMenus() {
  document.querySelectorAll('.menu-suspenso.aberto').forEach((m) => {
    m.classList.remove('aberto');
    m.querySelector(':scope > button').setAttribute('aria-expanded', 'false');
  });
  $('menuContexto').hidden = true;
}

// The items of a menu that the user can reach.
const itensVisiveis = (menu) => Array.from(menu.querySelectorAll('button[data-acao]'))
  .filter((b) => !b.hidden && !b.classList.contains('fora-do-tipo'));

// The width and height of the screen that the page lays out for. A menu
// that runs past the right edge makes a phone's browser widen the page
// (window.innerWidth grows with it), so the root element's box is read.
const larguraDaTela = () => document.documentElement.clientWidth || window.innerWidth;
const alturaDaTela = () => document.documentElement.clientHeight || window.innerHeight;

// The item the context menu was opened on: its actions are about it.
let noDoMenu = null;

function mostraMenuContexto(no, x, y, peloTeclado) {
  const m = $('menuContexto');
  noDoMenu = no;
  // Actions of some kinds of item only (data-tipos: their id prefixes).
  const prefixo = no.id().slice(0, 3);
  m.querySelectorAll('[data-tipos]').forEach((b) => {
    b.classList.toggle('fora-do-tipo', !b.dataset.tipos.split(' ').includes(prefixo));
  });
  m.hidden = false;
  const larg = m.offsetWidth;
  const alt = m.offsetHeight;
  m.style.left = Math.max(8, Math.min(x, larguraDaTela() - larg - 8)) + 'px';
  m.style.top = Math.max(8, Math.min(y, alturaDaTela() - alt - 8)) + 'px';
  if (peloTeclado) {
    itensVisiveis(m)[0].focus();
  }
}

// Opens a menu of the toolbar inside the screen, under its button: moved
// left when it would run off the right edge, no taller than the room below
// it. It is placed against the screen (position: fixed), so that it never
// reaches past the right edge, not even before it is moved: on a phone that
// would widen the page.
function abreMenu(menu, peloTeclado) {
  const itens = menu.querySelector('.itens');
  const botao = menu.querySelector(':scope > button');
  fechaMenus();
  const b = botao.getBoundingClientRect();
  itens.style.left = '0px';
  itens.style.top = Math.round(b.bottom + 4) + 'px';
  itens.style.maxHeight = '';
  menu.classList.add('aberto');
  botao.setAttribute('aria-expanded', 'true');
  if (itens.querySelector('.so-links')) {
    linksDisponiveis();
  }
  const largura = itens.offsetWidth;
  itens.style.left = Math.round(Math.max(4, Math.min(b.left, larguraDaTela() - largura - 4))) + 'px';
  itens.style.maxHeight = Math.max(120, alturaDaTela() - b.bottom - 12) + 'px';
  if (peloTeclado) {
    itensVisiveis(itens)[0].focus();
  }
}

function menuAberto() {
  const suspenso = document.querySelector('.menu-suspenso.aberto');
  if (suspenso) {
    return { itens: suspenso.querySelector('.itens'), botao: suspenso.querySelector(':scope > button') };
  }
  return $('menuContexto').hidden ? null : { itens: $('menuContexto'), botao: $('grafo') };
}

// Arrow keys, Home and End move among the items of the open menu; Esc
// closes it and gives the focus back to what opened it.
function teclaNoMenu(ev, menu) {
  const itens = itensVisiveis(menu.itens);
  const i = itens.indexOf(document.activeElement);
  const vai = (j) => itens[(j + itens.length) % itens.length].focus();
  if (ev.key === 'ArrowDown') {
    vai(i + 1);
  } else if (ev.key === 'ArrowUp') {
    vai(i < 0 ? -1 : i - 1);
  } else if (ev.key === 'Home') {
    vai(0);
  } else if (ev.key === 'End') {
    vai(-1);
  } else if (ev.key === 'Escape') {
    fechaMenus();
    menu.botao.focus();
  } else if (ev.key === 'Tab') {
    fechaMenus();
    return false;
  } else {
    return false;
  }
  ev.preventDefault();
  return true;
}

// The nearest item from the selected one in the direction of an arrow key:
// distance along the direction counts once, across it twice.
function itemNaDirecao(tecla) {
  const cy = estado.cy;
  const nos = cy.nodes();
  if (nos.length === 0) {
    return null;
  }
  const selecionados = cy.nodes(':selected');
  let atual = selecionados.length > 0 ? selecionados.last() : null;
  if (ordemSelecao.size > 0) {
    const ultimo = cy.getElementById(Array.from(ordemSelecao).pop());
    if (ultimo.length > 0 && ultimo.selected()) {
      atual = ultimo;
    }
  }
  if (!atual) {
    const ext = cy.extent();
    const centro = { x: (ext.x1 + ext.x2) / 2, y: (ext.y1 + ext.y2) / 2 };
    let melhor = null;
    nos.forEach((n) => {
      const p = n.position();
      const d = Math.hypot(p.x - centro.x, p.y - centro.y);
      if (!melhor || d < melhor.d) {
        melhor = { n, d };
      }
    });
    return melhor.n;
  }
  const dir = { ArrowRight: [1, 0], ArrowLeft: [-1, 0], ArrowDown: [0, 1], ArrowUp: [0, -1] }[tecla];
  const p0 = atual.position();
  let melhor = null;
  nos.forEach((n) => {
    if (n === atual) {
      return;
    }
    const p = n.position();
    const dx = p.x - p0.x;
    const dy = p.y - p0.y;
    const ao = dx * dir[0] + dy * dir[1];
    if (ao <= 0) {
      return;
    }
    const custo = ao + 2 * Math.abs(dx * dir[1] - dy * dir[0]);
    if (!melhor || custo < melhor.custo) {
      melhor = { n, custo };
    }
  });
  return melhor ? melhor.n : null;
}

function vaiNaDirecao(tecla, soma) {
  const cy = estado.cy;
  const n = itemNaDirecao(tecla);
  if (!n) {
    return;
  }
  if (!soma) {
    cy.elements().not(n).unselect();
  }
  n.unselect();
  n.select();
  const ext = cy.extent();
  const p = n.position();
  if (p.x < ext.x1 || p.x > ext.x2 || p.y < ext.y1 || p.y > ext.y2) {
    cy.animate({ center: { eles: n } }, { duration: 150 });
  }
  status(rotuloEmLinha(n.data('no')));
}

function abreDialogo(id) {
  const d = $(id);
  d.returnValue = '';
  d.showModal();
}

// The web search opens with the name of the item selected last, or with
// the last search; selected, so that what is typed replaces it.
function abreBuscaWeb() {
  const ultimo = Array.from(ordemSelecao).pop();
  const n = ultimo ? estado.cy.getElementById(ultimo) : null;
  if (n && n.length > 0 && n.selected()) {
    $('tBusca').value = nomeDoNo(n.data('no'));
  }
  abreDialogo('dlgBusca');
  $('tBusca').focus();
  $('tBusca').select();
}

// The dialog opens with the text of the last insertion selected: what is
// typed replaces it, and an arrow key keeps it to be edited.
export function abreInserir(valor) {
  const d = $('dlgInserir');
  if (valor !== undefined) {
    $('tInserir').value = valor;
  }
  d.returnValue = '';
  d.showModal();
  $('tInserir').focus();
  $('tInserir').select();
}

const acoes = {
  salvar: () => salvaNoServidor(false),
  reescrever: () => salvaNoServidor(true),
  abrir: abrirPedindoNome,
  apagar: apagaDoServidor,
  enviarArquivo: () => $('arquivoEnviar').click(),
  abrirJsonLocal: () => $('arquivoJsonLocal').click(),
  baixarJson: baixaJson,
  xlsx: () => exporta('xlsx'),
  anx: () => exporta('anx'),
  mapa: abreMapa,
  baseLocal: guardaNaBaseLocal,
  acao: enviaParaAcao,
  links: async () => {
    if (!(await linksDisponiveis())) {
      await mostraMensagem('Este servidor não tem uma tabela de ligações de valor.');
      return;
    }
    if (!(await exigeSelecao())) {
      return;
    }
    abreDialogo('dlgLinks');
  },
  buscaWeb: abreBuscaWeb,
  editarNo: editaNo,
  ligar: ligaSelecionados,
  remover: removeSelecionados,
  vizinhos: () => estado.cy.nodes(':selected').closedNeighborhood().select(),
  todos: () => estado.cy.elements().select(),
  leiaute: reorganiza,
  ajustar: () => enquadra(estado.cy.elements(), 50),
  rotulos: alternaRotulos,
  desfazer,
  limpar: limpaGrafo,
  consulta: () => {
    const pj = idsSelecionados().find((id) => id.startsWith('PJ_'));
    abrePaginaConsulta(pj ? pj.slice(3) : '');
  },
  ajuda: () => $('dlgAjuda').showModal(),
  paginaAjuda: () => window.open(BASE + 'pag/ajuda', '_blank'),
  sobre: () => window.open(BASE + 'pag/sobre', '_blank'),
  caminhos: abreCaminhos,
  expandir1: () => expandir(1),
  expandir2: () => expandir(2),
  dados: () => mostraDados(),
  consultaNo: () => {
    const pj = idsSelecionados().find((id) => id.startsWith('PJ_'));
    if (pj) {
      abrePaginaConsulta(pj.slice(3));
    } else {
      mostraMensagem('A página de consulta é de empresas (CNPJ).');
    }
  },
  // The item the menu was opened on, whatever else is selected.
  caminhoGrupo1: () => defineGrupo(1, noDoMenu ? [noDoMenu.id()] : idsSelecionados()),
  caminhoGrupo2: () => defineGrupo(2, noDoMenu ? [noDoMenu.id()] : idsSelecionados()),
  // Offered on pages and files only; the item the menu was opened on.
  palavrasChave: () => {
    const id = noDoMenu ? noDoMenu.id() : idsSelecionados().find((x) => x.startsWith('LI_') || x.startsWith('AR_'));
    if (id && (id.startsWith('LI_') || id.startsWith('AR_'))) {
      buscaWeb('', 1, 10, id);
    } else {
      mostraMensagem('As palavras-chave são de uma página da web ou de um arquivo enviado ao servidor: selecione um deles.');
    }
  },
  abrirArquivo: () => {
    const id = noDoMenu ? noDoMenu.id() : idsSelecionados().find((x) => x.startsWith('AR_'));
    if (id && id.startsWith('AR_')) {
      abreArquivoNoComputador(id);
    } else {
      mostraMensagem('Só um arquivo enviado ao servidor se abre no computador: selecione um deles.');
    }
  },
};

function algumDialogoAberto() {
  return Array.from(document.querySelectorAll('dialog')).some((d) => d.open);
}

function teclas(ev) {
  const alvo = ev.target;
  if (algumDialogoAberto() || (alvo && (alvo.tagName === 'INPUT' || alvo.tagName === 'TEXTAREA' || alvo.tagName === 'SELECT'))) {
    return;
  }
  const menu = menuAberto();
  if (menu && teclaNoMenu(ev, menu)) {
    return;
  }
  const k = ev.key;
  const ctrl = ev.ctrlKey || ev.metaKey;
  let tratado = true;
  if (ctrl && (k === 'a' || k === 'A')) {
    estado.cy.elements().select();
  } else if (ctrl && (k === 'z' || k === 'Z')) {
    desfazer();
  } else if (ctrl || ev.altKey) {
    tratado = false;
  } else if (k === 'Escape') {
    paraLeiaute();
    fechaMenus();
    $('painel').hidden = true;
  } else if (k === 'Delete' || k === 'Backspace') {
    removeSelecionados();
  } else if (k.startsWith('Arrow') && (!alvo || alvo === document.body || alvo.id === 'grafo')) {
    vaiNaDirecao(k, ev.shiftKey);
  } else if (k === 'ContextMenu' || (k === 'F10' && ev.shiftKey)) {
    const sel = estado.cy.nodes(':selected');
    if (sel.length > 0) {
      const r = $('grafo').getBoundingClientRect();
      const p = sel.last().renderedPosition();
      mostraMenuContexto(sel.last(), r.left + p.x, r.top + p.y, true);
    }
  } else if (/^[1-9]$/.test(k)) {
    expandir(Number(k));
  } else {
    const mapa = {
      i: () => abreInserir(), e: () => expandir(Number($('sCamadasExpandir').value) || 1), d: () => mostraDados(),
      c: acoes.caminhos, n: editaNo, l: ligaSelecionados, v: acoes.vizinhos, s: () => salvaNoServidor(false),
      o: abrirPedindoNome, r: reorganiza, f: acoes.ajustar, t: alternaRotulos, '?': acoes.ajuda, h: acoes.ajuda,
    };
    const f = mapa[k.toLowerCase()];
    if (f) {
      f();
    } else {
      tratado = false;
    }
  }
  if (tratado) {
    ev.preventDefault();
  }
}

// A long press on a touch screen opens the context menu (taphold); the tap
// and the click that lifting the finger then makes must not close it.
// The mark is cleared by the next touch.
let seguraEm = 0;
function acabaDeSegurar() {
  return seguraEm !== 0 && performance.now() - seguraEm < 5000;
}

// Taps, double taps and the context menu on the drawing.
function ligaGrafo() {
  const cy = estado.cy;
  cy.on('tap', (ev) => {
    if (ev.target === cy && !acabaDeSegurar()) {
      fechaMenus();
      if (!ev.originalEvent || !ev.originalEvent.shiftKey) {
        cy.elements().unselect();
      }
    }
  });
  cy.on('tap', 'node', (ev) => {
    if (acabaDeSegurar()) {
      return;
    }
    fechaMenus();
    const oe = ev.originalEvent;
    if (!oe || !(oe.shiftKey || oe.ctrlKey || oe.metaKey)) {
      cy.elements().not(ev.target).unselect();
    }
  });
  // On a phone a tap opens the data already (ligaToque).
  cy.on('dbltap', 'node', (ev) => {
    if (!P.mobile) {
      mostraDados(ev.target.id());
    }
  });
  cy.on('tapstart', () => {
    seguraEm = 0;
  });
  cy.on('cxttap taphold', 'node', (ev) => {
    if (!ev.target.selected()) {
      cy.elements().unselect();
      ev.target.select();
    }
    if (ev.type === 'taphold') {
      // Lifting the finger would toggle the item's selection.
      seguraEm = performance.now();
      const n = ev.target;
      n.unselectify();
      cy.one('tapend', () => setTimeout(() => n.selectify(), 0));
    }
    const oe = ev.originalEvent;
    const r = $('grafo').getBoundingClientRect();
    const x = oe && oe.clientX !== undefined ? oe.clientX : r.left + ev.renderedPosition.x;
    const y = oe && oe.clientY !== undefined ? oe.clientY : r.top + ev.renderedPosition.y;
    mostraMenuContexto(ev.target, x, y);
  });
  cy.on('mouseover', 'node', (ev) => {
    $('grafo').title = rotuloEmLinha(ev.target.data('no'));
  });
  cy.on('mouseout', 'node', () => { $('grafo').title = ''; });
}

// On a phone, where a double tap zooms and there is no pointer to rest on an
// item, a tap on an item opens its data, as a double click does on the
// desktop (the tap selects it as everywhere). Not the tap that ends a long
// press: that one opened the item's menu.
function ligaToque() {
  if (!P.mobile) {
    return;
  }
  const cy = estado.cy;
  cy.on('tap', 'node', async (ev) => {
    const oe = ev.originalEvent;
    if (acabaDeSegurar() || (oe && (oe.shiftKey || oe.ctrlKey || oe.metaKey))) {
      return;
    }
    const n = ev.target;
    await mostraDados(n.id());
    // The panel covers the bottom of the screen: the item goes above it.
    const a = areaLivre();
    const p = n.renderedPosition();
    if (!n.removed() && (p.x < a.x1 || p.x > a.x2 || p.y < a.y1 || p.y > a.y2 - 30)) {
      cy.animate({ panBy: { x: (a.x1 + a.x2) / 2 - p.x, y: (a.y1 + a.y2) / 2 - p.y } }, { duration: 200 });
    }
  });
}

export function ligaInterface() {
  ligaGrafo();
  ligaToque();
  buscaDisponivel();
  $('bInserir').addEventListener('click', () => abreInserir());
  $('bExpandir').addEventListener('click', () => expandir(Number($('sCamadasExpandir').value) || 1));
  $('bDados').addEventListener('click', () => mostraDados());
  $('bCaminhos').addEventListener('click', acoes.caminhos);
  $('bFecharPainel').addEventListener('click', () => { $('painel').hidden = true; });
  $('bPararLeiaute').addEventListener('click', paraLeiaute);

  document.querySelectorAll('.menu-suspenso > button').forEach((b) => {
    b.addEventListener('click', (ev) => {
      ev.stopPropagation();
      const menu = b.parentElement;
      if (menu.classList.contains('aberto')) {
        fechaMenus();
      } else {
        // A click from the keyboard (Enter, Space) has no pointer detail.
        abreMenu(menu, ev.detail === 0);
      }
    });
  });
  document.querySelectorAll('[data-acao]').forEach((b) => {
    b.addEventListener('click', (ev) => {
      ev.stopPropagation();
      fechaMenus();
      const f = acoes[b.dataset.acao];
      if (f) {
        f();
      }
    });
  });
  document.addEventListener('click', (ev) => {
    // The click that ends a long press on the graph keeps its menu open.
    if (!(ev.target && ev.target.closest && ev.target.closest('#grafo') && acabaDeSegurar())) {
      fechaMenus();
    }
  });
  document.addEventListener('keydown', teclas);

  aoResponder($('dlgMensagem'), mensagemFechada);
  aoResponder($('dlgInserir'), (valor) => {
    if (valor === 'ok') {
      inserir($('tInserir').value, Number($('sCamadasInserir').value));
    }
  });
  $('tInserir').addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter' && !ev.shiftKey) {
      ev.preventDefault();
      ev.target.form.requestSubmit($('bInserirOk'));
    }
  });
  $('bGrupo1').addEventListener('click', () => defineGrupo(1, idsSelecionados()));
  $('bGrupo2').addEventListener('click', () => defineGrupo(2, idsSelecionados()));
  aoResponder($('dlgCaminhos'), (valor) => {
    if (valor === 'ok') {
      buscaCaminhos($('sCriterio').value, Number($('sCamadasCaminhos').value));
    }
  });
  aoResponder($('dlgLinks'), (valor) => {
    if (valor === 'ok') {
      const n = (id) => Math.max(0, Math.floor(Number($(id).value) || 0));
      expandirLinks(Math.max(1, n('nLinksCamadas')), n('nLinksItens'), n('nLinksMin'), n('nLinksMax'));
    }
  });
  aoResponder($('dlgBusca'), (valor) => {
    if (valor === 'ok' && $('tBusca').value.trim()) {
      buscaWeb($('tBusca').value.trim(), Number($('nBuscaPagina').value) || 1, P.bbusca_chaves ? Number($('nBuscaChaves').value) || 0 : 0);
    }
  });
  $('arquivoEnviar').addEventListener('change', (ev) => {
    const f = ev.target.files && ev.target.files[0];
    ev.target.value = '';
    if (f) {
      enviaArquivo(f);
    }
  });
  $('arquivoJsonLocal').addEventListener('change', (ev) => {
    const f = ev.target.files && ev.target.files[0];
    ev.target.value = '';
    if (f) {
      abreJsonLocal(f);
    }
  });
  ligaBuscaRapida();
}

// The zoom at which the quick search shows what it found, at most: the
// labels at a size one reads (a single item would otherwise fill the
// screen).
const ZOOM_ACHADOS = 1.2;

// The quick search: what is typed selects the items whose text holds it and
// brings them into view. Enter goes to the drawing and stays there; Esc
// goes back to the view from before the search, with what was found still
// selected (and so marked in that view): the analyst looked something up
// and returns to the work the search interrupted, which is where the view
// was.
function ligaBuscaRapida() {
  const cy = estado.cy;
  const campo = $('tBuscaRapida');
  let espera = null;
  let pendente = false;
  let vistaAntes = null;
  // Esc starts a new round: searches of the round before no longer move the
  // view.
  let rodada = 0;
  const procura = (t) => {
    const desta = rodada;
    pendente = false;
    return localiza(t).then((achados) => {
      if (achados && achados.length > 0 && desta === rodada) {
        animaPara(achados, 80, 200, ZOOM_ACHADOS);
      }
    });
  };
  campo.addEventListener('keydown', (ev) => {
    if (ev.key !== 'Escape' && ev.key !== 'Enter') {
      return;
    }
    ev.preventDefault();
    clearTimeout(espera);
    if (ev.key === 'Escape') {
      rodada += 1;
      if (vistaAntes) {
        cy.stop(true);
        cy.animate(vistaAntes, { duration: 200 });
      }
    }
    // What was typed last is still looked up (it selects what it finds).
    if (pendente) {
      procura(campo.value);
    }
    vistaAntes = null;
    $('grafo').focus();
  });
  campo.addEventListener('input', () => {
    if (!vistaAntes) {
      vistaAntes = { zoom: cy.zoom(), pan: { ...cy.pan() } };
    }
    clearTimeout(espera);
    pendente = true;
    espera = setTimeout(() => procura(campo.value), 200);
  });
  // Leaving the field another way (a click on the drawing) keeps the view.
  campo.addEventListener('blur', () => {
    vistaAntes = null;
  });
}
