// Client script of the main page: draws the relationship graph with
// cytoscape and talks to the server routes under the base path. The server
// hands its parameters in window.parametros.
(function () {
  'use strict';

  const P = window.parametros || {};
  const BASE = P.base || '/vorsa/';
  const IMG = '/static/imagem/';
  const ICONE_PADRAO = 'icone-grafo-id.png';
  const ICONE_ARQUIVO = 'icone-grafo-arquivo.png';
  const MAX_DESFAZER = 30;

  let cy = null;
  let rotuloEmbaixo = P.btextoEmbaixoIcone !== false;
  let ultimoArquivoSalvo = '';
  const grupos = { 1: [], 2: [] };
  const ordemSelecao = [];
  const pilhaDesfazer = [];
  let contadorLigacao = 0;

  const $ = (id) => document.getElementById(id);
  const texto = (v) => (v === null || v === undefined ? '' : String(v));

  // ------------------------------------------------------------ messages

  function status(msg) {
    $('status').textContent = msg || '';
  }

  // Messages wait in line: one dialog at a time, in the order they came.
  const filaMensagens = [];
  function mostraProxima() {
    const d = $('dlgMensagem');
    if (d.open || filaMensagens.length === 0) {
      return;
    }
    const m = filaMensagens[0];
    $('dlgMensagemTitulo').textContent = m.titulo;
    $('dlgMensagemTexto').textContent = m.texto;
    d.showModal();
  }

  function mostraMensagem(msg, titulo) {
    return new Promise((resolve) => {
      filaMensagens.push({ texto: texto(msg), titulo: titulo || 'Aviso', resolve });
      mostraProxima();
    });
  }

  let emCurso = 0;
  function carregando(ativo, msg) {
    emCurso += ativo ? 1 : -1;
    $('carregandoTexto').textContent = msg || 'Consultando…';
    $('carregando').hidden = emCurso <= 0;
  }

  // Runs an operation with the busy sign and turns every failure into a
  // message that the user can read.
  async function executa(msg, operacao) {
    carregando(true, msg);
    try {
      return await operacao();
    } catch (e) {
      mostraMensagem(e && e.message ? e.message : texto(e), 'Erro');
      return undefined;
    } finally {
      carregando(false);
      document.body.dataset.operacoes = String(Number(document.body.dataset.operacoes || 0) + 1);
    }
  }

  function textoDeErro(statusHttp, dados, corpo) {
    if (dados && typeof dados === 'object' && dados.mensagem) {
      return texto(dados.mensagem);
    }
    const limpo = texto(corpo).replace(/<[^>]*>/g, ' ').replace(/\s+/g, ' ').trim();
    if (statusHttp === 429) {
      return 'O servidor recusou por excesso de consultas em pouco tempo. Aguarde e tente de novo.' +
        (limpo ? ' (' + limpo + ')' : '');
    }
    if (statusHttp === 404 && (!limpo || /not found/i.test(limpo))) {
      return 'Esta função não está disponível neste servidor (404).';
    }
    if (statusHttp === 405) {
      return 'Operação não permitida neste servidor (405).';
    }
    return 'O servidor respondeu ' + statusHttp + (limpo ? ': ' + limpo.slice(0, 300) : '.');
  }

  async function chamaServidor(caminho, opcoes) {
    let resp;
    try {
      resp = await fetch(BASE + caminho, opcoes || {});
    } catch (e) {
      throw new Error('Não foi possível falar com o servidor: ' + e.message);
    }
    const corpo = await resp.text();
    let dados = null;
    try {
      dados = JSON.parse(corpo);
    } catch (e) {
      dados = null;
    }
    if (!resp.ok) {
      throw new Error(textoDeErro(resp.status, dados, corpo));
    }
    if (dados === null) {
      throw new Error('Resposta inesperada do servidor.');
    }
    return dados;
  }

  function postJson(caminho, valor) {
    return chamaServidor(caminho, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(valor),
    });
  }

  // A path segment that the server decodes twice (once the framework, once
  // the route).
  const segmentoDuplo = (s) => encodeURIComponent(encodeURIComponent(s));

  // ------------------------------------------------------------ labels

  function formataCnpj(d) {
    if (!/^\d{14}$/.test(d)) {
      return d;
    }
    return d.slice(0, 2) + '.' + d.slice(2, 5) + '.' + d.slice(5, 8) + '/' + d.slice(8, 12) + '-' + d.slice(12);
  }

  function rotuloDoNo(no) {
    const id = texto(no.id);
    const prefixo = id.slice(0, 3);
    const descricao = texto(no.descricao);
    let linhas;
    if (prefixo === 'PJ_') {
      linhas = [formataCnpj(id.slice(3)), descricao];
    } else if (prefixo === 'PF_') {
      linhas = [descricao || id.slice(15), id.slice(3, 14)];
    } else if (prefixo === 'PE_') {
      linhas = [id.slice(3), descricao];
    } else if (['EN_', 'TE_', 'EM_', 'CH_'].includes(prefixo)) {
      linhas = [id.slice(3)];
    } else if (id.length > 3 && id[2] === '_') {
      linhas = [descricao || id.slice(3)];
    } else {
      linhas = [descricao || id];
    }
    if (no.nota) {
      linhas.push('[' + texto(no.nota) + ']');
    }
    if (no.situacao_fiscal) {
      linhas.push('(' + texto(no.situacao_fiscal) + ')');
    }
    return linhas.filter((l) => l !== '').join('\n');
  }

  function semAcentos(s) {
    return texto(s).normalize('NFKD').replace(/[\u0300-\u036f]/g, '').toUpperCase();
  }

  // ------------------------------------------------------------ graph

  function dadosDoNo(no) {
    return {
      id: texto(no.id),
      rotulo: rotuloDoNo(no),
      icone: IMG + (no.imagem ? encodeURIComponent(no.imagem) : ICONE_PADRAO),
      cor: texto(no.cor),
      no: Object.assign({}, no),
    };
  }

  function classesDoNo(no) {
    const c = [];
    if (no.situacao_ativa === false) {
      c.push('inativa');
    }
    if (no.cor) {
      c.push('colorido');
    }
    if (no.camada === 0) {
      c.push('inicial');
    }
    return c.join(' ');
  }

  function chaveDaLigacao(l) {
    return texto(l.origem) + '\u0001' + texto(l.destino) + '\u0001' + texto(l.label);
  }

  function idDaLigacao(l) {
    contadorLigacao += 1;
    return 'lig' + contadorLigacao + '_' + chaveDaLigacao(l).length;
  }

  function atualizaContagem() {
    const n = cy.nodes().length;
    const e = cy.edges().length;
    $('contagem').textContent = n + (n === 1 ? ' item, ' : ' itens, ') + e + (e === 1 ? ' ligação' : ' ligações');
    $('vazio').hidden = n > 0;
  }

  function guardaParaDesfazer() {
    pilhaDesfazer.push(cy.elements().jsons());
    if (pilhaDesfazer.length > MAX_DESFAZER) {
      pilhaDesfazer.shift();
    }
  }

  function desfazer() {
    const anterior = pilhaDesfazer.pop();
    if (!anterior) {
      status('Nada a desfazer.');
      return;
    }
    cy.elements().remove();
    cy.add(anterior);
    atualizaContagem();
    status('Desfeito.');
  }

  // The graph document of the page: nodes with their positions, links.
  function documentoGrafo(somenteSelecao) {
    const nos = somenteSelecao ? cy.nodes(':selected') : cy.nodes();
    const ids = new Set(nos.map((n) => n.id()));
    const doc = { no: [], ligacao: [], mensagem: '' };
    nos.forEach((n) => {
      const no = Object.assign({}, n.data('no'));
      const p = n.position();
      no.posicao = { x: Math.round(p.x), y: Math.round(p.y) };
      doc.no.push(no);
    });
    cy.edges().forEach((e) => {
      const l = e.data('ligacao');
      if (ids.has(l.origem) && ids.has(l.destino)) {
        doc.ligacao.push(Object.assign({}, l));
      }
    });
    return doc;
  }

  function temPosicao(no) {
    return no && no.posicao && typeof no.posicao.x === 'number' && typeof no.posicao.y === 'number';
  }

  // Force-directed placement that keeps labels apart; locked nodes stay.
  function leiauteCose(aleatorio) {
    return {
      name: 'cose', animate: false, randomize: aleatorio, fit: false, nodeDimensionsIncludeLabels: true,
      nodeRepulsion: () => 12000, nodeOverlap: 20, idealEdgeLength: () => 60, edgeElasticity: () => 100,
      gravity: 1, numIter: 2000, componentSpacing: 60,
    };
  }

  // Rings around the start items, one ring per step away from them.
  function leiauteAneis(nos) {
    const distancia = new Map();
    let fila = nos.filter((n) => n.data('no').camada === 0);
    if (fila.length === 0) {
      fila = nos.sort((a, b) => b.degree() - a.degree()).slice(0, 1);
    }
    fila.forEach((n) => distancia.set(n.id(), 0));
    for (let i = 0; i < fila.length; i += 1) {
      const d = distancia.get(fila[i].id());
      fila[i].neighborhood('node').forEach((v) => {
        if (!distancia.has(v.id())) {
          distancia.set(v.id(), d + 1);
          fila.push(v);
        }
      });
    }
    const maior = Math.max(0, ...distancia.values()) + 1;
    return {
      name: 'concentric', animate: false, fit: false, avoidOverlap: true, nodeDimensionsIncludeLabels: true,
      minNodeSpacing: 18, spacingFactor: 0.9, levelWidth: () => 1, startAngle: (3 / 2) * Math.PI,
      concentric: (n) => maior - (distancia.has(n.id()) ? distancia.get(n.id()) : maior),
    };
  }

  function posicionaNovos(novos, todosComPosicao) {
    if (novos.length === 0 || todosComPosicao) {
      return;
    }
    const antigos = cy.nodes().not(novos);
    if (antigos.length === 0) {
      // Rings read well around one start item; with several, forces keep
      // the links between them short and off the other nodes.
      const iniciais = novos.filter((n) => n.data('no').camada === 0).length;
      let leiaute = { name: 'grid', fit: false };
      if (novos.length > 1) {
        leiaute = iniciais <= 1 ? leiauteAneis(novos) : leiauteCose(true);
      }
      cy.layout(leiaute).run();
      return;
    }
    // Each new node goes on a ring around the first drawn node it links to;
    // the ring opens away from the centre of the drawing.
    const caixa = antigos.boundingBox();
    const centro = { x: (caixa.x1 + caixa.x2) / 2, y: (caixa.y1 + caixa.y2) / 2 };
    const porAncora = new Map();
    const soltos = [];
    const pontes = [];
    novos.forEach((n) => {
      const vizinhos = n.neighborhood('node').intersection(antigos);
      if (vizinhos.length === 0) {
        soltos.push(n);
        return;
      }
      if (vizinhos.length > 1) {
        pontes.push({ n, vizinhos });
        return;
      }
      const id = vizinhos[0].id();
      if (!porAncora.has(id)) {
        porAncora.set(id, []);
      }
      porAncora.get(id).push(n);
    });
    porAncora.forEach((lista, id) => {
      const c = cy.getElementById(id).position();
      const raio = Math.max(120, lista.length * 22);
      const dx = c.x - centro.x;
      const dy = c.y - centro.y;
      const fora = dx === 0 && dy === 0 ? -Math.PI / 2 : Math.atan2(dy, dx);
      const abertura = antigos.length === 1 ? 2 * Math.PI : Math.min(2 * Math.PI, Math.PI * 0.9 + lista.length * 0.25);
      lista.forEach((n, i) => {
        const passo = abertura >= 2 * Math.PI ? abertura / lista.length : abertura / Math.max(1, lista.length - 1);
        const inicio = abertura >= 2 * Math.PI ? fora + passo / 2 : fora - abertura / 2;
        const angulo = lista.length === 1 ? fora : inicio + i * passo;
        n.position({ x: c.x + raio * Math.cos(angulo), y: c.y + raio * Math.sin(angulo) });
      });
    });
    // A new node between several drawn ones goes beside the middle of them,
    // off the line that joins the first two, so that its links do not run
    // through the other nodes.
    const ocupados = antigos.map((a) => a.position());
    porAncora.forEach((lista) => lista.forEach((n) => ocupados.push(n.position())));
    pontes.forEach(({ n, vizinhos }, i) => {
      const ps = vizinhos.map((v) => v.position());
      const meio = { x: ps.reduce((t, p) => t + p.x, 0) / ps.length, y: ps.reduce((t, p) => t + p.y, 0) / ps.length };
      const dx = ps[1].x - ps[0].x;
      const dy = ps[1].y - ps[0].y;
      const comp = Math.hypot(dx, dy) || 1;
      const lado = i % 2 === 0 ? 1 : -1;
      const normal = { x: (-dy / comp) * lado, y: (dx / comp) * lado };
      let pos = meio;
      for (let passo = 1; passo <= 12; passo += 1) {
        pos = { x: meio.x + normal.x * 170 * passo, y: meio.y + normal.y * 170 * passo };
        if (ocupados.every((o) => Math.hypot(o.x - pos.x, o.y - pos.y) > 90)) {
          break;
        }
      }
      n.position(pos);
      ocupados.push(pos);
    });
    soltos.forEach((n, i) => {
      n.position({ x: caixa.x2 + 140 + 110 * (i % 4), y: caixa.y1 + 100 * Math.floor(i / 4) });
    });
  }

  function ajustaVisao(novos, eraVazio) {
    if (eraVazio) {
      cy.fit(cy.nodes(), 50);
      if (cy.zoom() > 1.2) {
        cy.zoom(1.2);
        cy.center();
      }
      return;
    }
    const ext = cy.extent();
    const fora = novos.some((n) => {
      const p = n.position();
      return p.x < ext.x1 || p.x > ext.x2 || p.y < ext.y1 || p.y > ext.y2;
    });
    if (fora) {
      cy.animate({ fit: { eles: cy.nodes(), padding: 50 } }, { duration: 250 });
    }
  }

  // Merges a graph document into the drawing: nodes already drawn keep their
  // place and data; new nodes are placed near their neighbours (or where the
  // document says). Returns the new nodes.
  function incorporaDocumento(doc, opcoes) {
    opcoes = opcoes || {};
    if (!doc || typeof doc !== 'object') {
      throw new Error('O servidor não devolveu um gráfico.');
    }
    const nos = Array.isArray(doc.no) ? doc.no : [];
    const ligacoes = Array.isArray(doc.ligacao) ? doc.ligacao : [];
    guardaParaDesfazer();
    if (opcoes.substitui) {
      cy.elements().remove();
    }
    const eraVazio = cy.nodes().length === 0;
    const novosEls = [];
    const todosComPosicao = nos.length > 0 && nos.every(temPosicao);
    cy.startBatch();
    nos.forEach((no) => {
      if (!no || no.id === undefined || no.id === null) {
        return;
      }
      const existente = cy.getElementById(texto(no.id));
      if (existente.length > 0) {
        return;
      }
      const el = { group: 'nodes', data: dadosDoNo(no), classes: classesDoNo(no) };
      if (temPosicao(no) && (todosComPosicao || !eraVazio)) {
        el.position = { x: no.posicao.x, y: no.posicao.y };
      }
      novosEls.push(el);
    });
    const novos = cy.add(novosEls);
    const existentes = new Set();
    cy.edges().forEach((e) => existentes.add(chaveDaLigacao(e.data('ligacao'))));
    const novasLigacoes = [];
    ligacoes.forEach((l) => {
      if (!l) {
        return;
      }
      const chave = chaveDaLigacao(l);
      if (existentes.has(chave)) {
        return;
      }
      if (cy.getElementById(texto(l.origem)).length === 0 || cy.getElementById(texto(l.destino)).length === 0) {
        return;
      }
      existentes.add(chave);
      novasLigacoes.push({
        group: 'edges',
        data: {
          id: idDaLigacao(l), source: texto(l.origem), target: texto(l.destino),
          rotulo: texto(l.label), cor: texto(l.cor), ligacao: Object.assign({}, l),
        },
      });
    });
    const novasArestas = cy.add(novasLigacoes);
    cy.endBatch();
    posicionaNovos(novos, todosComPosicao);
    atualizaContagem();
    ajustaVisao(novos, eraVazio);
    if (opcoes.seleciona === 'iniciais') {
      const iniciais = novos.filter((n) => n.data('no').camada === 0);
      if (iniciais.length > 0) {
        cy.elements().unselect();
        iniciais.select();
      }
    } else if (opcoes.seleciona === 'novos' && novos.length > 0) {
      cy.elements().unselect();
      novos.select();
    }
    return { novos, novasArestas };
  }

  function idsSelecionados() {
    return cy.nodes(':selected').map((n) => n.id());
  }

  async function exigeSelecao() {
    const ids = idsSelecionados();
    if (ids.length === 0) {
      await mostraMensagem('Selecione um ou mais itens do gráfico (clique; Shift+clique ou Shift+arrastar para vários).');
      return null;
    }
    return ids;
  }

  // ------------------------------------------------------------ server calls

  async function respostaDeGrafo(doc, vazioMsg, seleciona) {
    const r = incorporaDocumento(doc, { seleciona });
    const msg = texto(doc && doc.mensagem);
    if (msg) {
      mostraMensagem(msg);
    } else if (r.novos.length === 0 && r.novasArestas.length === 0) {
      status(vazioMsg || 'Nada de novo encontrado.');
    } else {
      status(r.novos.length + ' itens novos, ' + r.novasArestas.length + ' ligações novas.');
    }
    return r;
  }

  function entradasDoTexto(t) {
    return texto(t).split(/\r?\n/).map((s) => s.trim()).filter((s) => s !== '');
  }

  function inserir(textoEntradas, camadas) {
    const entradas = entradasDoTexto(textoEntradas);
    if (entradas.length === 0) {
      return Promise.resolve();
    }
    return executa('Buscando…', async () => {
      let lista = entradas;
      let aviso = '';
      if (camadas >= 2) {
        // From two layers on the server takes the entries as node ids as
        // they are: CNPJs, CPFs and names are first resolved by a one-layer
        // query, whose start items (layer 0) are then expanded.
        const inicial = await postJson('grafojson/cnpj/1/_', { listaIds: entradas });
        const ids = new Set((inicial.no || []).filter((n) => n && n.camada === 0).map((n) => texto(n.id)));
        entradas.filter(eIdDeNo).forEach((e) => ids.add(e));
        if (ids.size === 0) {
          await respostaDeGrafo(inicial, 'Não encontrou informações.', 'iniciais');
          return;
        }
        lista = Array.from(ids);
        aviso = texto(inicial.mensagem);
      }
      const doc = await postJson('grafojson/cnpj/' + camadas + '/_', { listaIds: lista });
      if (aviso && doc && typeof doc === 'object') {
        doc.mensagem = [aviso, texto(doc.mensagem)].filter((m) => m !== '').join('\n');
      }
      await respostaDeGrafo(doc, 'Não encontrou informações.', 'iniciais');
    });
  }

  // An entry that the server takes unchanged as a node id: a two-letter
  // upper-case kind, "_" and a key.
  function eIdDeNo(e) {
    return e.length > 3 && e[2] === '_' && e.slice(0, 3) === e.slice(0, 3).toUpperCase();
  }

  async function expandir(camadas) {
    const ids = await exigeSelecao();
    if (!ids) {
      return;
    }
    await executa('Expandindo ' + camadas + (camadas === 1 ? ' camada…' : ' camadas…'), async () => {
      const doc = await postJson('grafojson/cnpj/' + camadas + '/_', { listaIds: ids });
      await respostaDeGrafo(doc, 'A expansão não trouxe itens novos.');
    });
  }

  async function buscaCaminhos(criterio, camadas) {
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
      const r = incorporaDocumento(doc);
      const ids = new Set((doc.no || []).map((n) => texto(n.id)));
      cy.elements().unselect();
      cy.nodes().filter((n) => ids.has(n.id())).select();
      const pares = Array.isArray(doc.origem_destino) ? doc.origem_destino.length / 2 : 0;
      if (doc.mensagem) {
        mostraMensagem(doc.mensagem);
      } else if ((doc.ligacao || []).length === 0) {
        mostraMensagem('Não encontrou caminhos com ' + camadas + (camadas === 1 ? ' camada.' : ' camadas.'));
      } else {
        status('Caminhos: ' + pares + (pares === 1 ? ' par ligado, ' : ' pares ligados, ') + r.novos.length + ' itens novos.');
      }
    });
  }

  async function expandirLinks(camadas, itens, minimo, maximo) {
    const ids = await exigeSelecao();
    if (!ids) {
      return;
    }
    await executa('Expandindo por ligações de valor…', async () => {
      const doc = await postJson('grafojson/links/' + camadas + '/' + itens + '/' + minimo + '/' + maximo + '/_', ids);
      await respostaDeGrafo(doc, 'Não encontrou ligações de valor.');
    });
  }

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

  function valorDoRegistro(registro, chave) {
    const v = registro[chave];
    if (DDD[chave] && !vazioOuNulo(v) && !vazioOuNulo(registro[DDD[chave]])) {
      return '(' + texto(registro[DDD[chave]]).trim() + ') ' + texto(v);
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
      const detalhes = [texto(s.cnpj_cpf_socio), texto(s.cod_qualificacao),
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
    const n = cy.getElementById(idNo);
    const socios = [];
    const outras = [];
    if (n.length === 0) {
      return { socios, outras };
    }
    n.connectedEdges().forEach((e) => {
      const l = e.data('ligacao');
      const entrando = texto(l.destino) === idNo;
      const outro = cy.getElementById(entrando ? texto(l.origem) : texto(l.destino));
      if (outro.length === 0) {
        return;
      }
      const item = { id: outro.id(), rotulo: rotuloDoNo(outro.data('no')).replace(/\n/g, ' · '), label: texto(l.label), entrando };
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
      b.title = 'Selecionar ' + it.id;
      b.addEventListener('click', () => selecionaNoid(it.id, false));
      li.append(b);
      if (it.label) {
        li.append(elemento('span', 'dica', ' · ' + it.label));
      }
      lista.append(li);
    });
    corpo.append(lista);
  }

  function mostraPainel(titulo, registro, no) {
    $('painelTitulo').textContent = titulo;
    const corpo = $('painelCorpo');
    corpo.replaceChildren();
    const idNo = no ? texto(no.id) : texto(registro && registro.id);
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
    if (vazio) {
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
    if (cy.getElementById(idNo).length > 0) {
      botao('Expandir', () => { selecionaNoid(idNo, false); expandir(1); });
      botao('Selecionar', () => selecionaNoid(idNo, false));
    }
    corpo.append(acoes);
    $('painel').hidden = false;
  }

  async function mostraDados(id) {
    if (!id) {
      const ids = await exigeSelecao();
      if (!ids) {
        return;
      }
      id = ids[0];
    }
    const n = cy.getElementById(id);
    const no = n.length > 0 ? n.data('no') : null;
    await executa('Buscando dados…', async () => {
      const registro = await postJson('dadosjson/_', { idin: id });
      const titulo = (registro && registro.razao_social) || (no && (no.descricao || no.id)) || id;
      mostraPainel(titulo, registro, no);
    });
  }

  function abrePaginaConsulta(cnpj) {
    window.open(BASE + 'consulta_cnpj' + (cnpj ? '?cnpj=' + encodeURIComponent(cnpj) : ''), '_blank');
  }

  function selecionaNoid(id, bAdiciona) {
    const n = cy.getElementById(texto(id));
    if (n.length === 0) {
      status('Item ' + id + ' não está no gráfico.');
      return false;
    }
    if (!bAdiciona) {
      cy.elements().unselect();
    }
    n.select();
    cy.animate({ center: { eles: n } }, { duration: 200 });
    return true;
  }

  // ---- files, exports and the other routes

  function nomeDoCabecalho(cd, padrao) {
    if (!cd) {
      return padrao;
    }
    const estendido = /filename\*=UTF-8''([^;]+)/i.exec(cd);
    if (estendido) {
      try {
        return decodeURIComponent(estendido[1]);
      } catch (e) {
        return padrao;
      }
    }
    const simples = /filename="?([^";]+)"?/i.exec(cd);
    return simples ? simples[1] : padrao;
  }

  function baixaBlob(blob, nome) {
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = nome;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 30000);
  }

  async function exigeGrafo() {
    if (cy.nodes().length === 0) {
      await mostraMensagem('O gráfico está vazio.');
      return false;
    }
    return true;
  }

  async function exporta(formato) {
    if (!(await exigeGrafo())) {
      return;
    }
    await executa('Exportando…', async () => {
      const corpo = new URLSearchParams({ data: JSON.stringify(documentoGrafo()) });
      let resp;
      try {
        resp = await fetch(BASE + 'dadosemarquivo/' + formato, { method: 'POST', body: corpo });
      } catch (e) {
        throw new Error('Não foi possível falar com o servidor: ' + e.message);
      }
      const tipo = resp.headers.get('Content-Type') || '';
      if (!resp.ok || (tipo.includes('json') && !resp.headers.get('Content-Disposition'))) {
        const t = await resp.text();
        let dados = null;
        try { dados = JSON.parse(t); } catch (e) { dados = null; }
        throw new Error(resp.ok && dados && dados.mensagem ? dados.mensagem : textoDeErro(resp.status, dados, t));
      }
      const nome = nomeDoCabecalho(resp.headers.get('Content-Disposition'), 'quelmor.' + formato);
      baixaBlob(await resp.blob(), nome);
      status('Exportado: ' + nome);
    });
  }

  function temEndereco(no) {
    return ['municipio', 'logradouro', 'uf', 'pais'].some((k) => k in no);
  }

  async function abreMapa() {
    if (!(await exigeGrafo())) {
      return;
    }
    const doc = documentoGrafo();
    const comEndereco = doc.no.filter(temEndereco).length;
    if (comEndereco === 0) {
      await mostraMensagem('Nenhum item do gráfico tem endereço.');
      return;
    }
    // The map route takes only POST: a GET that finds it answers 405, one
    // that does not find it 404. Asking first spares an error page in the
    // new window.
    let presente = true;
    try {
      presente = (await fetch(BASE + 'mapa', { method: 'GET' })).status !== 404;
    } catch (e) {
      await mostraMensagem('Não foi possível falar com o servidor: ' + e.message, 'Erro');
      return;
    }
    if (!presente) {
      await mostraMensagem('O mapa dos endereços não está disponível neste servidor.');
      return;
    }
    const nomeJanela = 'vorsa_mapa';
    const janela = window.open('', nomeJanela);
    if (!janela) {
      await mostraMensagem('O navegador bloqueou a nova janela do mapa.');
      return;
    }
    const form = document.createElement('form');
    form.method = 'POST';
    form.action = BASE + 'mapa';
    form.target = nomeJanela;
    const campo = document.createElement('input');
    campo.type = 'hidden';
    campo.name = 'data';
    campo.value = JSON.stringify(doc);
    form.append(campo);
    document.body.append(form);
    form.submit();
    form.remove();
    if (comEndereco > (P.geocode_max || 15)) {
      status('Mais de ' + (P.geocode_max || 15) + ' endereços: o mapa usa o centro dos municípios.');
    }
  }

  function lembraSalvo(nome) {
    try {
      const lista = JSON.parse(localStorage.getItem('vorsa_salvos') || '[]').filter((n) => n !== nome);
      lista.unshift(nome);
      localStorage.setItem('vorsa_salvos', JSON.stringify(lista.slice(0, 30)));
    } catch (e) {
      // no local storage: the names are just not remembered
    }
  }

  function salvosLembrados() {
    try {
      return JSON.parse(localStorage.getItem('vorsa_salvos') || '[]');
    } catch (e) {
      return [];
    }
  }

  function pedeTexto(titulo, dica, valor, comSalvos) {
    const d = $('dlgTexto');
    $('dlgTextoTitulo').textContent = titulo;
    $('dlgTextoDica').textContent = dica || '';
    const entrada = $('tDlgTexto');
    entrada.value = valor || '';
    const lista = $('listaSalvos');
    lista.replaceChildren();
    if (comSalvos) {
      salvosLembrados().forEach((n) => {
        const o = document.createElement('option');
        o.value = n;
        lista.append(o);
      });
      entrada.setAttribute('list', 'listaSalvos');
    } else {
      entrada.removeAttribute('list');
    }
    d.returnValue = '';
    d.showModal();
    entrada.select();
    return new Promise((resolve) => {
      d.addEventListener('close', () => {
        resolve(d.returnValue === 'ok' ? entrada.value.trim() : null);
      }, { once: true });
    });
  }

  async function salvaNoServidor(reescreve) {
    if (!(await exigeGrafo())) {
      return;
    }
    let nome = ultimoArquivoSalvo;
    if (!reescreve || !nome) {
      nome = await pedeTexto('Salvar no servidor', 'Nome do arquivo (o servidor pode acrescentar um número ou um código).',
        ultimoArquivoSalvo.replace(/(\.[0-9a-f]{20})?\.json$/, ''));
      if (!nome) {
        return;
      }
      reescreve = false;
    }
    await executa('Salvando…', async () => {
      const r = await postJson('arquivos_json_upload/' + segmentoDuplo(nome) + (reescreve ? '?reescreve=S' : ''), documentoGrafo());
      if (r.nomeArquivoServidor) {
        ultimoArquivoSalvo = r.nomeArquivoServidor;
        lembraSalvo(r.nomeArquivoServidor);
        status('Salvo no servidor como ' + r.nomeArquivoServidor);
        mostraMensagem('Gráfico salvo no servidor como:\n' + r.nomeArquivoServidor +
          (P.usuarioLocal ? '' : '\n\nGuarde este nome: só com ele o gráfico pode ser aberto, regravado ou apagado.'), 'Salvo');
      } else {
        mostraMensagem(r.mensagem || 'O servidor não salvou o arquivo.');
      }
    });
  }

  async function abreDoServidor(nome, substitui) {
    await executa('Abrindo ' + nome + '…', async () => {
      const doc = await chamaServidor('arquivos_json/' + encodeURIComponent(nome));
      incorporaDocumento(doc, { substitui: substitui !== false, seleciona: false });
      cy.fit(cy.nodes(), 50);
      ultimoArquivoSalvo = /\.json$/.test(nome) ? nome : nome + '.json';
      status('Aberto: ' + nome);
      if (doc.mensagem) {
        mostraMensagem(doc.mensagem);
      }
    });
  }

  async function abrirPedindoNome() {
    const nome = await pedeTexto('Abrir gráfico do servidor', 'Nome do arquivo salvo no servidor.', '', true);
    if (nome) {
      await abreDoServidor(nome, true);
    }
  }

  async function apagaDoServidor() {
    const nome = await pedeTexto('Apagar gráfico do servidor', 'Nome do arquivo a apagar (o conteúdo volta para o gráfico atual).', ultimoArquivoSalvo, true);
    if (!nome) {
      return;
    }
    await executa('Apagando…', async () => {
      await chamaServidor('arquivos_json/' + encodeURIComponent(nome), { method: 'DELETE' });
      status('Apagado do servidor: ' + nome);
      if (nome === ultimoArquivoSalvo) {
        ultimoArquivoSalvo = '';
      }
    });
  }

  async function enviaArquivo(arquivo) {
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

  async function abreArquivoNoComputador(id) {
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

  async function guardaNaBaseLocal() {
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

  async function enviaParaAcao() {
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

  async function buscaWeb(q, pagina, chaves, link) {
    await executa('Buscando na web…', async () => {
      const params = new URLSearchParams();
      if (q) {
        params.set('q', q);
      }
      if (link) {
        params.set('link', link);
      }
      params.set('pag', String(pagina || 1));
      params.set('palavras_chave', String(chaves || 0));
      const doc = await chamaServidor('busca_google?' + params.toString());
      await respostaDeGrafo(doc, 'A busca não trouxe itens novos.');
    });
  }

  // ------------------------------------------------------------ editing

  function editaNo() {
    const n = cy.nodes(':selected');
    if (n.length !== 1) {
      mostraMensagem('Selecione um único item para editar.');
      return;
    }
    const no = n.data('no');
    $('tNoDescricao').value = texto(no.descricao);
    $('tNoNota').value = texto(no.nota);
    $('tNoCor').value = texto(no.cor);
    const grade = $('listaIcones');
    grade.replaceChildren();
    let escolhido = texto(no.imagem);
    (P.listaImagens || []).forEach((nome) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.title = nome;
      b.className = nome === escolhido ? 'icone escolhido' : 'icone';
      const img = document.createElement('img');
      img.src = IMG + encodeURIComponent(nome);
      img.alt = nome;
      b.append(img);
      b.addEventListener('click', () => {
        escolhido = nome;
        grade.querySelectorAll('.icone').forEach((x) => x.classList.toggle('escolhido', x === b));
      });
      grade.append(b);
    });
    const d = $('dlgNo');
    d.returnValue = '';
    d.showModal();
    d.addEventListener('close', () => {
      if (d.returnValue !== 'ok') {
        return;
      }
      guardaParaDesfazer();
      const novo = Object.assign({}, no, {
        descricao: $('tNoDescricao').value, nota: $('tNoNota').value, cor: $('tNoCor').value.trim(), imagem: escolhido,
      });
      const dados = dadosDoNo(novo);
      delete dados.id;
      n.data(dados);
      n.classes(classesDoNo(novo));
    }, { once: true });
  }

  async function ligaSelecionados() {
    const sel = ordemSelecao.filter((id) => cy.getElementById(id).selected());
    if (sel.length !== 2) {
      await mostraMensagem('Selecione exatamente dois itens: a ligação vai do primeiro para o segundo.');
      return;
    }
    const rotulo = await pedeTexto('Ligar itens', 'Rótulo da ligação de ' + sel[0] + ' para ' + sel[1] + '.', '');
    if (rotulo === null) {
      return;
    }
    incorporaDocumento({ no: [], ligacao: [{ origem: sel[0], destino: sel[1], label: rotulo, cor: 'silver', camada: 0, tipoDescricao: '' }] });
  }

  function removeSelecionados() {
    const sel = cy.elements(':selected');
    if (sel.length === 0) {
      status('Nada selecionado.');
      return;
    }
    guardaParaDesfazer();
    sel.remove();
    atualizaContagem();
    status(sel.length + ' elementos removidos.');
  }

  function limpaGrafo() {
    guardaParaDesfazer();
    cy.elements().remove();
    grupos[1] = [];
    grupos[2] = [];
    atualizaContagem();
    $('painel').hidden = true;
    status('Gráfico limpo (Ctrl+Z desfaz).');
  }

  function reorganiza() {
    if (cy.nodes().length === 0) {
      return;
    }
    cy.layout(Object.assign(leiauteCose(true), { fit: true, padding: 50 })).run();
  }

  function alternaRotulos() {
    rotuloEmbaixo = !rotuloEmbaixo;
    cy.style(estilo());
  }

  function localiza(t) {
    const alvo = semAcentos(t).trim();
    cy.elements().unselect();
    if (!alvo) {
      return;
    }
    const achados = cy.nodes().filter((n) => semAcentos(n.data('rotulo') + ' ' + n.id()).includes(alvo));
    achados.select();
    if (achados.length > 0) {
      cy.animate({ fit: { eles: achados, padding: 80 } }, { duration: 200 });
    }
    status(achados.length + ' itens localizados.');
  }

  function defineGrupo(g) {
    const ids = idsSelecionados();
    grupos[g] = ids;
    $('cGrupo' + g).textContent = ids.length === 0 ? 'vazio' : ids.length + (ids.length === 1 ? ' item' : ' itens');
    status('Grupo ' + g + ' dos caminhos: ' + ids.length + ' itens.');
  }

  // ------------------------------------------------------------ style

  function estilo() {
    return [
      {
        selector: 'node',
        style: {
          'background-image': 'data(icone)', 'background-fit': 'contain', 'background-clip': 'none',
          'background-opacity': 0, 'background-color': '#ffffff', width: 40, height: 40, shape: 'round-rectangle',
          label: 'data(rotulo)', 'font-size': 10, 'font-family': 'system-ui, Segoe UI, Roboto, sans-serif',
          color: '#1f2933', 'text-wrap': 'wrap', 'text-max-width': 170,
          'text-valign': rotuloEmbaixo ? 'bottom' : 'center', 'text-halign': rotuloEmbaixo ? 'center' : 'right',
          'text-margin-y': rotuloEmbaixo ? 4 : 0, 'text-margin-x': rotuloEmbaixo ? 0 : 4,
          'text-background-color': '#ffffff', 'text-background-opacity': 0.85, 'text-background-padding': 2,
          'text-background-shape': 'round-rectangle',
          'min-zoomed-font-size': 5,
        },
      },
      { selector: 'node.colorido', style: { 'background-color': 'data(cor)', 'background-opacity': 0.35, 'border-width': 2, 'border-color': 'data(cor)' } },
      { selector: 'node.inicial', style: { 'border-width': 3, 'border-color': 'orange', 'background-color': 'orange', 'background-opacity': 0.18 } },
      { selector: 'node.inativa', style: { color: '#b71c1c' } },
      {
        selector: 'edge',
        style: {
          width: 1.4, 'curve-style': 'bezier', 'line-color': '#a8b3bd', 'target-arrow-color': '#a8b3bd',
          'target-arrow-shape': 'triangle', 'arrow-scale': 0.8, label: 'data(rotulo)', 'font-size': 8,
          color: '#52606d', 'text-rotation': 'none', 'text-background-color': '#f7f9fa',
          'text-background-opacity': 0.9, 'text-background-padding': 1, 'min-zoomed-font-size': 6,
        },
      },
      { selector: 'edge[cor != "silver"][cor != ""]', style: { 'line-color': 'data(cor)', 'target-arrow-color': 'data(cor)' } },
      { selector: 'node:selected', style: { 'border-width': 3, 'border-color': '#1565c0', 'background-color': '#1565c0', 'background-opacity': 0.18, 'text-background-color': '#dbe9ff', 'text-background-opacity': 1 } },
      { selector: 'edge:selected', style: { 'line-color': '#1565c0', 'target-arrow-color': '#1565c0', width: 2.5, color: '#0d47a1' } },
    ];
  }

  // ------------------------------------------------------------ menus

  function fechaMenus() {
    document.querySelectorAll('.menu-suspenso.aberto').forEach((m) => m.classList.remove('aberto'));
    $('menuContexto').hidden = true;
  }

  function mostraMenuContexto(x, y) {
    const m = $('menuContexto');
    m.hidden = false;
    const larg = m.offsetWidth;
    const alt = m.offsetHeight;
    m.style.left = Math.min(x, window.innerWidth - larg - 8) + 'px';
    m.style.top = Math.min(y, window.innerHeight - alt - 8) + 'px';
  }

  const acoes = {
    salvar: () => salvaNoServidor(false),
    reescrever: () => salvaNoServidor(true),
    abrir: abrirPedindoNome,
    apagar: apagaDoServidor,
    enviarArquivo: () => $('arquivoEnviar').click(),
    abrirJsonLocal: () => $('arquivoJsonLocal').click(),
    baixarJson: async () => {
      if (await exigeGrafo()) {
        baixaBlob(new Blob([JSON.stringify(documentoGrafo())], { type: 'application/json' }), 'grafico.json');
      }
    },
    xlsx: () => exporta('xlsx'),
    anx: () => exporta('anx'),
    mapa: abreMapa,
    baseLocal: guardaNaBaseLocal,
    acao: enviaParaAcao,
    links: async () => {
      if (!(await exigeSelecao())) {
        return;
      }
      const d = $('dlgLinks');
      d.returnValue = '';
      d.showModal();
    },
    buscaWeb: () => {
      const d = $('dlgBusca');
      d.returnValue = '';
      d.showModal();
    },
    editarNo: editaNo,
    ligar: ligaSelecionados,
    remover: removeSelecionados,
    vizinhos: () => cy.nodes(':selected').closedNeighborhood().select(),
    todos: () => cy.elements().select(),
    leiaute: reorganiza,
    ajustar: () => cy.fit(cy.elements(), 50),
    rotulos: alternaRotulos,
    desfazer,
    limpar: limpaGrafo,
    consulta: () => {
      const pj = idsSelecionados().find((id) => id.startsWith('PJ_'));
      abrePaginaConsulta(pj ? pj.slice(3) : '');
    },
    ajuda: () => $('dlgAjuda').showModal(),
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
    caminhoGrupo1: () => defineGrupo(1),
    caminhoGrupo2: () => defineGrupo(2),
    palavrasChave: () => {
      const id = idsSelecionados().find((x) => x.startsWith('LI_') || x.startsWith('AR_'));
      if (id) {
        buscaWeb('', 1, 10, id);
      } else {
        mostraMensagem('Selecione um item de link (LI_) ou de arquivo (AR_).');
      }
    },
    abrirArquivo: () => {
      const id = idsSelecionados().find((x) => x.startsWith('AR_'));
      if (id) {
        abreArquivoNoComputador(id);
      } else {
        mostraMensagem('Selecione um item de arquivo (AR_).');
      }
    },
  };

  function abreInserir(valor) {
    const d = $('dlgInserir');
    if (valor !== undefined) {
      $('tInserir').value = valor;
    }
    d.returnValue = '';
    d.showModal();
    $('tInserir').focus();
  }

  function algumDialogoAberto() {
    return Array.from(document.querySelectorAll('dialog')).some((d) => d.open);
  }

  function teclas(ev) {
    const alvo = ev.target;
    if (algumDialogoAberto() || (alvo && (alvo.tagName === 'INPUT' || alvo.tagName === 'TEXTAREA' || alvo.tagName === 'SELECT'))) {
      return;
    }
    const k = ev.key;
    const ctrl = ev.ctrlKey || ev.metaKey;
    let tratado = true;
    if (ctrl && (k === 'a' || k === 'A')) {
      cy.elements().select();
    } else if (ctrl && (k === 'z' || k === 'Z')) {
      desfazer();
    } else if (ctrl || ev.altKey) {
      tratado = false;
    } else if (k === 'Escape') {
      fechaMenus();
      $('painel').hidden = true;
    } else if (k === 'Delete' || k === 'Backspace') {
      removeSelecionados();
    } else if (/^[1-9]$/.test(k)) {
      expandir(Number(k));
    } else {
      const mapa = {
        i: () => abreInserir(), e: () => expandir(Number($('sCamadasExpandir').value) || 1), d: () => mostraDados(),
        c: () => acoes.caminhos(), n: editaNo, l: ligaSelecionados, v: acoes.vizinhos, s: () => salvaNoServidor(false),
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

  acoes.caminhos = () => {
    const d = $('dlgCaminhos');
    d.returnValue = '';
    d.showModal();
  };

  function ligaInterface() {
    $('bInserir').addEventListener('click', () => abreInserir());
    $('bExpandir').addEventListener('click', () => expandir(Number($('sCamadasExpandir').value) || 1));
    $('bDados').addEventListener('click', () => mostraDados());
    $('bCaminhos').addEventListener('click', acoes.caminhos);
    $('bFecharPainel').addEventListener('click', () => { $('painel').hidden = true; });

    document.querySelectorAll('.menu-suspenso > button').forEach((b) => {
      b.addEventListener('click', (ev) => {
        ev.stopPropagation();
        const menu = b.parentElement;
        const aberto = menu.classList.contains('aberto');
        fechaMenus();
        menu.classList.toggle('aberto', !aberto);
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
    document.addEventListener('click', fechaMenus);
    document.addEventListener('keydown', teclas);

    $('dlgMensagem').addEventListener('close', () => {
      const m = filaMensagens.shift();
      if (m) {
        m.resolve();
      }
      mostraProxima();
    });
    $('dlgInserir').addEventListener('close', () => {
      if ($('dlgInserir').returnValue === 'ok') {
        inserir($('tInserir').value, Number($('sCamadasInserir').value));
      }
    });
    $('tInserir').addEventListener('keydown', (ev) => {
      if (ev.key === 'Enter' && !ev.shiftKey) {
        ev.preventDefault();
        $('dlgInserir').close('ok');
      }
    });
    $('bGrupo1').addEventListener('click', () => defineGrupo(1));
    $('bGrupo2').addEventListener('click', () => defineGrupo(2));
    $('dlgCaminhos').addEventListener('close', () => {
      if ($('dlgCaminhos').returnValue === 'ok') {
        buscaCaminhos($('sCriterio').value, Number($('sCamadasCaminhos').value));
      }
    });
    $('dlgLinks').addEventListener('close', () => {
      if ($('dlgLinks').returnValue === 'ok') {
        const n = (id) => Math.max(0, Math.floor(Number($(id).value) || 0));
        expandirLinks(Math.max(1, n('nLinksCamadas')), n('nLinksItens'), n('nLinksMin'), n('nLinksMax'));
      }
    });
    $('dlgBusca').addEventListener('close', () => {
      if ($('dlgBusca').returnValue === 'ok' && $('tBusca').value.trim()) {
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
      if (!f) {
        return;
      }
      f.text().then((t) => {
        incorporaDocumento(JSON.parse(t), { substitui: true, seleciona: false });
        cy.fit(cy.nodes(), 50);
      }).catch((e) => mostraMensagem('Arquivo JSON inválido: ' + e.message, 'Erro'));
    });
    let espera = null;
    $('tBuscaRapida').addEventListener('input', (ev) => {
      clearTimeout(espera);
      espera = setTimeout(() => localiza(ev.target.value), 200);
    });
  }

  function criaGrafo() {
    cy = cytoscape({
      container: $('grafo'),
      style: estilo(),
      minZoom: 0.05,
      maxZoom: 4,
      boxSelectionEnabled: true,
      selectionType: 'additive',
    });
    cy.on('tap', (ev) => {
      if (ev.target === cy) {
        fechaMenus();
        if (!ev.originalEvent || !ev.originalEvent.shiftKey) {
          cy.elements().unselect();
        }
      }
    });
    cy.on('tap', 'node', (ev) => {
      fechaMenus();
      const oe = ev.originalEvent;
      if (!oe || !(oe.shiftKey || oe.ctrlKey || oe.metaKey)) {
        cy.elements().not(ev.target).unselect();
      }
    });
    cy.on('select', 'node', (ev) => {
      const id = ev.target.id();
      const i = ordemSelecao.indexOf(id);
      if (i >= 0) {
        ordemSelecao.splice(i, 1);
      }
      ordemSelecao.push(id);
    });
    cy.on('dbltap', 'node', (ev) => mostraDados(ev.target.id()));
    cy.on('cxttap taphold', 'node', (ev) => {
      if (!ev.target.selected()) {
        cy.elements().unselect();
        ev.target.select();
      }
      const oe = ev.originalEvent;
      const r = $('grafo').getBoundingClientRect();
      const x = oe && oe.clientX !== undefined ? oe.clientX : r.left + ev.renderedPosition.x;
      const y = oe && oe.clientY !== undefined ? oe.clientY : r.top + ev.renderedPosition.y;
      mostraMenuContexto(x, y);
    });
    cy.on('mouseover', 'node', (ev) => {
      const no = ev.target.data('no');
      $('grafo').title = texto(no.id) + (no.descricao ? ' - ' + no.descricao : '');
    });
    cy.on('mouseout', 'node', () => { $('grafo').title = ''; });
    atualizaContagem();
  }

  // A list handed over at start (option -a, or posted by another window):
  // one or more entries per line, cells separated by TAB.
  async function insereLista(lista) {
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

  async function inicia() {
    criaGrafo();
    ligaInterface();
    document.body.classList.toggle('usuario-local', !!P.usuarioLocal);
    document.body.classList.toggle('demo', !!P.demo);
    document.body.classList.toggle('com-chaves', !!P.bbusca_chaves);
    document.body.classList.toggle('movel', !!P.mobile);
    $('referencia').textContent = texto(P.referenciaBDCurto);
    $('referencia').title = texto(P.referenciaBD);
    let algo = false;
    const avisoLido = P.mensagem ? mostraMensagem(P.mensagem, 'Aviso') : Promise.resolve();
    if (P.json && typeof P.json === 'object') {
      algo = true;
      try {
        incorporaDocumento(P.json, { seleciona: false });
        cy.fit(cy.nodes(), 50);
      } catch (e) {
        mostraMensagem('Gráfico recebido inválido: ' + e.message, 'Erro');
      }
    }
    if (P.idArquivoServidor) {
      algo = true;
      await abreDoServidor(P.idArquivoServidor, false);
    }
    if (P.cpfcnpj) {
      algo = true;
      await inserir(P.cpfcnpj, Number(P.camada) || 0);
    }
    if (P.lista) {
      algo = true;
      await insereLista(P.lista);
    }
    if (!algo && P.bMenuInserirInicial) {
      avisoLido.then(() => abreInserir(P.inserirDefault || ''));
    }
    document.body.dataset.pronto = '1';
  }

  // Called by the map page that this page opened.
  window.menu_dados = function (bMostra, id) {
    selecionaNoid(id, false);
    if (bMostra) {
      mostraDados(texto(id));
    }
  };
  window.selecionaNoid = selecionaNoid;
  window.vorsa = {
    documento: () => documentoGrafo(),
    incorpora: (doc) => {
      const r = incorporaDocumento(doc);
      return { novos: r.novos.length, ligacoes: r.novasArestas.length };
    },
    grafo: () => cy,
  };

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', inicia);
  } else {
    inicia();
  }
})();
