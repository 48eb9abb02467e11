// Path search between groups of items.
import { $, contagem, enquadra, estado, texto } from './comum.js';
import { executa, mostraMensagem, status } from './mensagens.js';
import { postJson } from './servidor.js';
import { exigeSelecao, incorporaDocumento } from './grafo.js';

const grupos = { 1: [], 2: [] };

// Group `g` of the path search becomes the items `ids`.
export function defineGrupo(g, ids) {
  grupos[g] = ids;
  $('cGrupo' + g).textContent = ids.length === 0 ? 'vazio' : contagem(ids.length, 'item', 'itens');
  status('Grupo ' + g + ' dos caminhos: ' + contagem(ids.length, 'item', 'itens') + '.');
}

export function esqueceGrupos() {
  grupos[1] = [];
  grupos[2] = [];
}

export function abreCaminhos() {
  const d = $('dlgCaminhos');
  d.returnValue = '';
  d.showModal();
}

// The pairs of distinct items that the answer joins: each pair comes once
// from each end, and once more for every group that an item stands in.
function paresLigados(origemDestino) {
  const pares = new Set();
  (Array.isArray(origemDestino) ? origemDestino : []).forEach((r) => {
    const a = texto(r && r.id_origem);
    const b = texto(r && r.id_destino);
    if (a !== b) {
      pares.add(a < b ? a + '\u0001' + b : b + '\u0001' + a);
    }
  });
  return pares.size;
}

export async function buscaCaminhos(criterio, camadas) {
  const cy = estado.cy;
  let lista;
  if (grupos[1].length > 0 && grupos[2].length > 0) {
    lista = [grupos[1], grupos[2]];
  } else if (grupos[1].length > 0 || grupos[2].length > 0) {
    lista = [grupos[1].length > 0 ? grupos[1] : grupos[2]];
  } else {
    const ids = await exigeSelecao();
    if (!ids) {
      return;
    }
    lista = ids.length === 2 && criterio === 'caminhos-extra' ? [[ids[0]], [ids[1]]] : [ids];
  }
  await executa('Buscando caminhos…', async () => {
    const doc = await postJson('grafojson/' + criterio + '/' + camadas + '/_', { listaIds: lista });
    const r = incorporaDocumento(doc, { caminho: true });
    await r.posicionado;
    const ids = new Set((doc.no || []).map((n) => texto(n.id)));
    const doCaminho = cy.nodes().filter((n) => ids.has(n.id()));
    cy.batch(() => {
      cy.elements(':selected').unselect();
      doCaminho.select();
    });
    const ext = cy.extent();
    const bb = doCaminho.boundingBox();
    if (doCaminho.length > 0 && (bb.x1 < ext.x1 || bb.x2 > ext.x2 || bb.y1 < ext.y1 || bb.y2 > ext.y2)) {
      enquadra(doCaminho, 60);
    }
    const pares = paresLigados(doc.origem_destino);
    if (doc.mensagem) {
      mostraMensagem(doc.mensagem);
    } else if ((doc.ligacao || []).length === 0) {
      mostraMensagem('Não encontrou caminhos com ' + camadas + (camadas === 1 ? ' camada.' : ' camadas.'));
    } else {
      status('Caminhos: ' + contagem(pares, 'par ligado', 'pares ligados') + ', ' +
        contagem(r.novos.length, 'item novo', 'itens novos') + '.');
    }
  });
}
