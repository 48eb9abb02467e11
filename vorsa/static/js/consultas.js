// The graph queries: inserting entries, expanding the selection by layers
// or by value links, and the list handed over at start.
import { P, contagem, texto } from './comum.js';
import { cnpjDaEntrada, formataCnpj } from './cnpj.js';
import { executa, mostraMensagem, status } from './mensagens.js';
import { postJson } from './servidor.js';
import { eGrafo, exigeSelecao, incorporaDocumento } from './grafo.js';

// In demonstration mode the server leaves out the addresses, phones and
// e-mails that establishments share; the first graph says so, once.
const AVISO_DEMO = 'Versão de demonstração: as ligações por endereço, telefone e e-mail ' +
  'compartilhados não aparecem no gráfico.';
let avisoDemoDado = false;

export async function respostaDeGrafo(doc, vazioMsg, seleciona) {
  if (!eGrafo(doc) && doc && typeof doc === 'object' && doc.mensagem) {
    mostraMensagem(doc.mensagem);
    return { novos: [], novasArestas: [] };
  }
  const r = incorporaDocumento(doc, { seleciona });
  await r.posicionado;
  let msg = texto(doc && doc.mensagem);
  if (P.demo && !avisoDemoDado) {
    avisoDemoDado = true;
    msg = [msg, AVISO_DEMO].filter((m) => m !== '').join('\n');
  }
  if (msg) {
    mostraMensagem(msg);
  } else if (r.novos.length === 0 && r.novasArestas.length === 0) {
    status(vazioMsg || 'Nada de novo encontrado.');
  } else {
    status(contagem(r.novos.length, 'item novo', 'itens novos') + ', ' +
      contagem(r.novasArestas.length, 'ligação nova', 'ligações novas') + '.');
  }
  return r;
}

function entradasDoTexto(t) {
  return texto(t).split(/\r?\n/).map((s) => s.trim()).filter((s) => s !== '');
}

// An entry that the server takes unchanged as a node id: a two-letter
// upper-case kind, "_" and a key.
function eIdDeNo(e) {
  return e.length > 3 && e[2] === '_' && e.slice(0, 3) === e.slice(0, 3).toUpperCase();
}

// The pieces of the entries (";" separates them too) without their limit
// suffix ("#20").
function pecas(entradas) {
  return entradas.flatMap((e) => e.split(';')).map((p) => p.replace(/#[^#]*$/, '').trim()).filter((p) => p !== '');
}

// A piece that draws nothing with 0 layers: a person's name, CPF or id
// (the start items of 0 layers are companies).
function pessoaOuNome(p) {
  if (eIdDeNo(p)) {
    return p.startsWith('PF_');
  }
  return cnpjDaEntrada(p) === null && !/^\d{8}$/.test(p.replace(/[\s./-]/g, ''));
}

// The ids of the CNPJ entries whose check digits are wrong.
function cnpjsErrados(entradas) {
  const errados = new Map();
  pecas(entradas).forEach((p) => {
    const c = cnpjDaEntrada(p);
    if (c && !c.valido) {
      errados.set('PJ_' + c.cnpj, formataCnpj(c.cnpj));
    }
  });
  return errados;
}

const NAO_LOCALIZADO = 'NÃO FOI LOCALIZADO NA BASE';

// Takes out of an answer the companies of mistyped CNPJs that the registry
// does not hold (the server draws them as not found, or finds nothing) and
// answers the message that says why.
function semCnpjsErrados(doc, errados) {
  if (errados.size === 0 || !eGrafo(doc)) {
    return '';
  }
  const achados = new Set(doc.no.filter((n) => n && n.descricao !== NAO_LOCALIZADO).map((n) => n.id));
  const fora = new Set(Array.from(errados.keys()).filter((id) => !achados.has(id)));
  if (fora.size === 0) {
    return '';
  }
  doc.no = doc.no.filter((n) => !(n && fora.has(n.id)));
  doc.ligacao = (doc.ligacao || []).filter((l) => l && !fora.has(l.origem) && !fora.has(l.destino));
  const nomes = Array.from(fora).map((id) => errados.get(id));
  return (nomes.length === 1 ? 'O CNPJ ' + nomes[0] + ' tem dígitos verificadores errados e não está na base'
    : 'Os CNPJs ' + nomes.join(', ') + ' têm dígitos verificadores errados e não estão na base') +
    ': confira o número digitado.';
}

export function inserir(textoEntradas, camadas) {
  const entradas = entradasDoTexto(textoEntradas);
  if (entradas.length === 0) {
    return Promise.resolve();
  }
  const errados = cnpjsErrados(entradas);
  return executa('Buscando…', async () => {
    let lista = entradas;
    let aviso = '';
    if (camadas >= 2) {
      // From two layers on the server takes the entries as node ids as
      // they are: CNPJs, CPFs and names are first resolved by a one-layer
      // query, whose start items (layer 0) are then expanded.
      const inicial = await postJson('grafojson/cnpj/1/_', { listaIds: entradas });
      const erro = semCnpjsErrados(inicial, errados);
      const ids = new Set((inicial.no || []).filter((n) => n && n.camada === 0).map((n) => texto(n.id)));
      entradas.filter(eIdDeNo).forEach((e) => ids.add(e));
      if (ids.size === 0) {
        inicial.mensagem = [erro, texto(inicial.mensagem)].filter((m) => m !== '').join('\n');
        await respostaDeGrafo(inicial, 'Não encontrou informações.', 'iniciais');
        return;
      }
      lista = Array.from(ids);
      aviso = [erro, texto(inicial.mensagem)].filter((m) => m !== '').join('\n');
    }
    const doc = await postJson('grafojson/cnpj/' + camadas + '/_', { listaIds: lista });
    const erro = semCnpjsErrados(doc, errados);
    if (doc && typeof doc === 'object') {
      // "Nothing found" says less than the check digits do.
      const doServidor = erro && doc.no.length === 0 ? '' : texto(doc.mensagem);
      doc.mensagem = [erro, aviso, doServidor].filter((m) => m !== '').join('\n');
    }
    const vazio = !doc || !Array.isArray(doc.no) || doc.no.length === 0;
    if (camadas === 0 && vazio && !erro && pecas(entradas).some(pessoaOuNome)) {
      doc.mensagem = 'Com 0 camadas o gráfico mostra só empresas (CNPJ). Pessoas, procuradas pelo nome ou pelo CPF, ' +
        'aparecem a partir de 1 camada, ligadas às suas empresas: escolha 1 camada ou mais.';
    }
    await respostaDeGrafo(doc, 'Não encontrou informações.', 'iniciais');
  });
}

export async function expandir(camadas) {
  const ids = await exigeSelecao();
  if (!ids) {
    return;
  }
  await executa('Expandindo ' + camadas + (camadas === 1 ? ' camada…' : ' camadas…'), async () => {
    const doc = await postJson('grafojson/cnpj/' + camadas + '/_', { listaIds: ids });
    await respostaDeGrafo(doc, 'A expansão não trouxe itens novos.');
  });
}

export async function expandirLinks(camadas, itens, minimo, maximo) {
  const ids = await exigeSelecao();
  if (!ids) {
    return;
  }
  await executa('Expandindo por ligações de valor…', async () => {
    const doc = await postJson('grafojson/links/' + camadas + '/' + itens + '/' + minimo + '/' + maximo + '/_', ids);
    await respostaDeGrafo(doc, 'Não encontrou ligações de valor.');
  });
}

// A list handed over at start (option -a, or posted by another window):
// one or more entries per line, cells separated by TAB.
export async function insereLista(lista) {
  const linhas = texto(lista).split(/\r?\n/);
  if (linhas.length > 0 && linhas[0].startsWith('_>')) {
    const tipo = linhas.shift().trim();
    if (tipo === '_>p' || tipo === '_>j') {
      mostraMensagem('A lista de entrada é um script (' + tipo + '), que esta página não executa.');
      return;
    }
  } else if (linhas.length > 0 && /^_[+*]/.test(linhas[0])) {
    linhas[0] = linhas[0].slice(2);
  }
  const entradas = [];
  linhas.forEach((l) => l.split('\t').forEach((c) => {
    const t = c.trim();
    if (t) {
      entradas.push(t);
    }
  }));
  if (entradas.length > 0) {
    await inserir(entradas.join('\n'), P.camada > 0 ? P.camada : 1);
  }
}
