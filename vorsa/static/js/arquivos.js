// Files: graphs saved on the server (save, open, delete), files sent to the
// server, graph files of this computer, the local database and the action
// plug-in of the local user.
import { P, ICONE_ARQUIVO, enquadra, estado, texto, textoEmPartes } from './comum.js';
import { executa, mostraMensagem, pedeTexto, status } from './mensagens.js';
import { chamaServidor, postJson, segmentoDuplo } from './servidor.js';
import { documentoGrafo, eGrafo, exigeGrafo, incorporaDocumento } from './grafo.js';
import { andamento, fimDoAndamento } from './andamento.js';

function salvosLembrados() {
  try {
    return JSON.parse(localStorage.getItem('vorsa_salvos') || '[]');
  } catch (e) {
    return [];
  }
}

function lembraSalvo(nome) {
  try {
    const lista = salvosLembrados().filter((n) => n !== nome);
    lista.unshift(nome);
    localStorage.setItem('vorsa_salvos', JSON.stringify(lista.slice(0, 30)));
  } catch (e) {
    // no local storage: the names are just not remembered
  }
}

export async function salvaNoServidor(reescreve) {
  if (!(await exigeGrafo())) {
    return;
  }
  let nome = estado.ultimoArquivoSalvo;
  if (!reescreve || !nome) {
    nome = await pedeTexto('Salvar no servidor', 'Nome do arquivo (o servidor pode acrescentar um número ou um código).',
      estado.ultimoArquivoSalvo.replace(/(\.[0-9a-f]{20})?\.json$/, ''));
    if (!nome) {
      return;
    }
    reescreve = false;
  }
  await executa('Salvando…', async () => {
    const r = await postJson('arquivos_json_upload/' + segmentoDuplo(nome) + (reescreve ? '?reescreve=S' : ''), documentoGrafo());
    if (r.nomeArquivoServidor) {
      estado.ultimoArquivoSalvo = r.nomeArquivoServidor;
      lembraSalvo(r.nomeArquivoServidor);
      status('Salvo no servidor como ' + r.nomeArquivoServidor);
      mostraMensagem('Gráfico salvo no servidor como:\n' + r.nomeArquivoServidor +
        (P.usuarioLocal ? '' : '\n\nGuarde este nome: só com ele o gráfico pode ser aberto, regravado ou apagado.'), 'Salvo');
    } else {
      mostraMensagem(r.mensagem || 'O servidor não salvou o arquivo.');
    }
  });
}

export async function abreDoServidor(nome, substitui) {
  await executa('Abrindo ' + nome + '…', async () => {
    const doc = await chamaServidor('arquivos_json/' + encodeURIComponent(nome));
    if (!eGrafo(doc)) {
      throw new Error('O arquivo ' + nome + NAO_E_GRAFO);
    }
    await incorporaDocumento(doc, { substitui: substitui !== false, seleciona: false }).posicionado;
    enquadra(estado.cy.nodes(), 50);
    estado.ultimoArquivoSalvo = /\.json$/.test(nome) ? nome : nome + '.json';
    status('Aberto: ' + nome);
    if (doc.mensagem) {
      mostraMensagem(doc.mensagem);
    }
  });
}

export async function abrirPedindoNome() {
  const nome = await pedeTexto('Abrir gráfico do servidor', 'Nome do arquivo salvo no servidor.', '', salvosLembrados());
  if (nome) {
    await abreDoServidor(nome, true);
  }
}

export async function apagaDoServidor() {
  const nome = await pedeTexto('Apagar gráfico do servidor', 'Nome do arquivo a apagar do servidor (o gráfico desenhado não muda).',
    estado.ultimoArquivoSalvo, salvosLembrados());
  if (!nome) {
    return;
  }
  await executa('Apagando…', async () => {
    await chamaServidor('arquivos_json/' + encodeURIComponent(nome), { method: 'DELETE' });
    status('Apagado do servidor: ' + nome);
    if (nome === estado.ultimoArquivoSalvo) {
      estado.ultimoArquivoSalvo = '';
    }
  });
}

export async function enviaArquivo(arquivo) {
  await executa('Enviando ' + arquivo.name + '…', async () => {
    const form = new FormData();
    form.append('arquivo', arquivo, arquivo.name);
    const r = await chamaServidor('arquivo_upload/', { method: 'POST', body: form });
    if (r.nomeArquivoServidor) {
      incorporaDocumento({
        no: [{ id: 'AR_' + r.nomeArquivoServidor, descricao: r.nomeArquivoServidor, imagem: ICONE_ARQUIVO, cor: '', nota: '', camada: 0 }],
        ligacao: [],
      });
      status('Arquivo enviado: ' + r.nomeArquivoServidor);
    } else {
      mostraMensagem(r.mensagem || 'O servidor não guardou o arquivo.');
    }
  });
}

const NAO_E_GRAFO = ' não é um gráfico desta aplicação (um objeto JSON com a lista de itens "no"). ' +
  'O gráfico desenhado foi mantido.';

// A graph file of this computer replaces the drawing; any other file is
// refused and the drawing kept. The bar tells how much of it was read from
// the moment it is chosen, and then how its items are made, placed and
// shown.
export async function abreJsonLocal(arquivo) {
  let doc;
  const lendo = 'Lendo ' + arquivo.name + '…';
  andamento(lendo, 0, { imediato: true });
  try {
    const lido = (n) => andamento(lendo, arquivo.size > 0 ? n / arquivo.size : 0);
    doc = JSON.parse(typeof arquivo.stream === 'function' ? await textoEmPartes(arquivo.stream(), lido) : await arquivo.text());
  } catch (e) {
    mostraMensagem('O arquivo ' + arquivo.name + ' não é um JSON válido. O gráfico desenhado foi mantido.', 'Erro');
    return;
  } finally {
    fimDoAndamento();
  }
  if (!eGrafo(doc)) {
    mostraMensagem('O arquivo ' + arquivo.name + NAO_E_GRAFO, 'Erro');
    return;
  }
  await incorporaDocumento(doc, { substitui: true, seleciona: false }).posicionado;
  enquadra(estado.cy.nodes(), 50);
  status('Aberto: ' + arquivo.name);
}

export async function abreArquivoNoComputador(id) {
  const nome = id.startsWith('AR_') || id.startsWith('LI_') ? id.slice(3) : id;
  await executa('Abrindo arquivo…', async () => {
    const r = await postJson('abrir_arquivo', [nome]);
    if (r.mensagem) {
      status(r.mensagem + ' ' + nome);
      if (!r.retorno) {
        mostraMensagem(r.mensagem + ' ' + nome);
      }
    }
  });
}

export async function guardaNaBaseLocal() {
  if (!(await exigeGrafo())) {
    return;
  }
  const comentario = await pedeTexto('Guardar na base local', 'Comentário para os itens guardados.', '');
  if (comentario === null) {
    return;
  }
  await executa('Guardando…', async () => {
    const r = await postJson('json_para_base/' + segmentoDuplo(comentario || '-'), documentoGrafo());
    if (r.retorno === 'ok') {
      status('Guardado na base local.');
    } else {
      mostraMensagem(r.mensagem || 'A base local não guardou o gráfico.');
    }
  });
}

export async function enviaParaAcao() {
  if (!(await exigeGrafo())) {
    return;
  }
  const acao = await pedeTexto('Ação do servidor', 'Nome da ação.', '');
  if (!acao) {
    return;
  }
  await executa('Enviando…', async () => {
    const r = await postJson('envia_json/' + encodeURIComponent(acao), documentoGrafo());
    const m = r.mensagem;
    mostraMensagem(typeof m === 'object' ? JSON.stringify(m, null, 1) : texto(m), r.retorno === 'ok' ? 'Ação' : 'Aviso');
  });
}
