// The main page in chromium against the real server and small fixture
// databases: inserting, expanding, the record panel and the lookup page,
// paths, exports, the map button on a graph without addresses (the map
// itself: mapa.test.mjs), saving and reopening, and hostile input in the
// path.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { iniciaServidor, iniciaNavegador, abrePagina, documento, fotografa, exigeRota, esperaOperacao, insere } from './servidor.mjs';

const ACME = 'PJ_11222333000181';
const BETA = 'PJ_44555666000170';
const JOAO = 'PF_***123456**-JOAO DA SILVA';
const MARIA = 'PF_***654321**-MARIA SOUZA';

let srv;
let nav;

before(async () => {
  srv = await iniciaServidor();
  nav = await iniciaNavegador();
});

after(async () => {
  if (nav) {
    await nav.fecha();
  }
  if (srv) {
    await srv.para();
  }
});

const ids = (doc) => doc.no.map((n) => n.id).sort();
const exigeRotaGrafo = () => exigeRota(srv.base, 'grafojson/cnpj/0/_', { listaIds: [] });

test('inserir um CNPJ e expandir mantém o que já estava desenhado', async () => {
  await exigeRotaGrafo();
  const p = await abrePagina(nav.contexto, srv.base);
  await insere(p, '11.222.333/0001-81', 0);
  let doc = await documento(p);
  assert.deepEqual(ids(doc), [ACME]);
  assert.equal(doc.no[0].descricao, 'ACME COMERCIO DE ALIMENTOS LTDA');
  assert.equal(doc.no[0].imagem, 'icone-grafo-empresa.png');
  const antes = doc.no[0].posicao;

  await esperaOperacao(p, () => p.keyboard.press('1'));
  doc = await documento(p);
  assert.deepEqual(ids(doc), [ACME, JOAO, MARIA].sort());
  assert.deepEqual(doc.no.find((n) => n.id === ACME).posicao, antes);
  assert.ok(doc.ligacao.some((l) => l.origem === JOAO && l.destino === ACME));
  const imagens = await p.evaluate(() => Array.from(document.images).every((i) => i.complete && i.naturalWidth > 0));
  assert.ok(imagens, 'todos os ícones carregam');
  assert.deepEqual(p.errosDaPagina, []);
  await fotografa(p, 'expandido');
  await p.close();
});

test('inserir resolve CNPJ, nome e id com a contagem de camadas pedida', async () => {
  await exigeRotaGrafo();
  const casos = [
    { texto: '11.222.333/0001-81', camadas: 0, esperados: [ACME] },
    { texto: 'ACME COMERCIO', camadas: 1, esperados: [ACME, JOAO, MARIA] },
    { texto: '11222333000181', camadas: 2, esperados: [ACME, BETA, JOAO, MARIA] },
    { texto: JOAO, camadas: 2, esperados: [ACME, BETA, JOAO, MARIA] },
    { texto: '11222333000181;44555666000170', camadas: 0, esperados: [ACME, BETA] },
    {
      texto: '11222333000181', camadas: 5, esperados: [ACME, BETA, JOAO, MARIA],
      mensagem: 'A camada 5 não foi alcançada, pois não havia mais itens além da camada 2.',
    },
  ];
  for (const caso of casos) {
    const p = await abrePagina(nav.contexto, srv.base);
    await insere(p, caso.texto, caso.camadas);
    const doc = await documento(p);
    assert.deepEqual(ids(doc), caso.esperados.slice().sort(), caso.texto + ' / ' + caso.camadas);
    const selecionados = await p.evaluate(() => window.vorsa.grafo().nodes(':selected').map((n) => n.id()));
    assert.ok(selecionados.length > 0, caso.texto + ': os itens de partida ficam selecionados');
    if (caso.mensagem) {
      await p.waitForSelector('#dlgMensagem[open]');
      assert.equal(await p.textContent('#dlgMensagemTexto'), caso.mensagem);
    } else {
      assert.equal(await p.evaluate(() => document.getElementById('dlgMensagem').open), false, caso.texto);
    }
    assert.deepEqual(p.errosDaPagina, []);
    await p.close();
  }
});

// The members of the panel's record tables, by member name.
const membrosDoPainel = (p) => p.evaluate(() => Object.fromEntries(
  Array.from(document.querySelectorAll('#painelCorpo tr[data-membro]')).map((tr) => [tr.dataset.membro, tr.querySelector('td').innerText])));

async function abrePainel(p, id) {
  await p.evaluate((x) => window.selecionaNoid(x, false), id);
  await esperaOperacao(p, () => p.keyboard.press('d'));
  await p.waitForSelector('#painel:not([hidden])');
}

test('o painel mostra o registro da empresa, legível, e os sócios desenhados', async () => {
  await exigeRota(srv.base, 'dadosjson/_', { idin: ACME });
  const casos = [
    {
      entrada: '11222333000181', id: ACME,
      membros: {
        cnpj_formatado: '11.222.333/0001-81', matriz_filial: 'Matriz', nome_fantasia: 'ACME',
        situacao_cadastral: '02 - Ativa', motivo_situacao_cadastral: '00-SEM MOTIVO',
        natureza_juridica: '2062-Sociedade Empresária Limitada', capital_social: 'R$ 150.000,00',
        cnae_fiscal: '6201501-Desenvolvimento de programas de computador sob encomenda',
        cnae_secundaria: '4721102-Padaria e confeitaria\n5611201-Restaurantes e similares',
        endereco: 'RUA DAS FLORES, 10, CENTRO', municipio: 'SAO PAULO', cep: '01001-000', telefone1: '(11) 3214-5678',
        correio_eletronico: 'contato@acme.com.br',
      },
      socios: ['JOAO DA SILVA', 'MARIA SOUZA'],
    },
    {
      entrada: '11222333000262', id: 'PJ_11222333000262',
      membros: { cnpj_formatado: '11.222.333/0002-62', matriz_filial: 'Filial', endereco: 'RUA DAS PALMEIRAS, 10, CENTRO', municipio: 'CAMPINAS' },
      socios: [], dicaSocios: 'Os sócios de uma filial estão na matriz.', outras: ['ACME COMERCIO DE ALIMENTOS LTDA'],
    },
  ];
  for (const caso of casos) {
    const p = await abrePagina(nav.contexto, srv.base + 'grafico/1/' + caso.entrada);
    await p.waitForFunction((id) => window.vorsa.documento().no.some((n) => n.id === id), caso.id);
    await abrePainel(p, caso.id);
    assert.equal(await p.textContent('#painelTitulo'), 'ACME COMERCIO DE ALIMENTOS LTDA', caso.id);
    const membros = await membrosDoPainel(p);
    for (const [k, v] of Object.entries(caso.membros)) {
      assert.equal(membros[k], v, caso.id + ' ' + k);
    }
    for (const [k, v] of Object.entries(membros)) {
      assert.notEqual(v.trim(), '', caso.id + ': linha vazia ' + k);
    }
    for (const k of ['cnpj', 'razao_social', 'ddd1', 'telefone2', 'fax', 'opcao_mei', 'pais', 'id']) {
      assert.equal(k in membros, false, caso.id + ': não mostra ' + k);
    }
    const socios = await p.$$eval('#painelCorpo ul[data-tipo="socios"] li', (lis) => lis.map((li) => li.innerText));
    const secoes = await p.$$eval('#painelCorpo h3', (hs) => hs.map((h) => h.textContent));
    assert.ok(secoes.includes('Sócios no gráfico'), caso.id);
    if (caso.socios.length > 0) {
      assert.equal(socios.length, caso.socios.length, caso.id);
      caso.socios.forEach((nome, i) => assert.match(socios[i], new RegExp('^' + nome), caso.id));
      assert.ok(socios.some((s) => /Sócio-Administrador/.test(s)), caso.id);
    } else {
      assert.match(await p.textContent('#painelCorpo'), new RegExp(caso.dicaSocios), caso.id);
      const outras = await p.$$eval('#painelCorpo ul[data-tipo="outras"] li', (lis) => lis.map((li) => li.innerText));
      caso.outras.forEach((o) => assert.ok(outras.some((x) => x.includes(o)), caso.id + ' ' + o));
    }
    assert.deepEqual(p.errosDaPagina, []);
    if (caso.id === ACME) {
      await fotografa(p, 'painel');
    }
    await p.close();
  }
});

test('a página de consulta abre do painel com o registro e os sócios', async () => {
  await exigeRota(srv.base, 'dadosjson/_', { idin: ACME });
  const p = await abrePagina(nav.contexto, srv.base + 'grafico/0/11222333000181');
  await p.waitForFunction((id) => window.vorsa.documento().no.some((n) => n.id === id), ACME);
  await abrePainel(p, ACME);
  const [consulta] = await Promise.all([nav.contexto.waitForEvent('page'), p.click('#bPainelConsulta')]);
  await consulta.waitForLoadState();
  assert.equal(new URL(consulta.url()).pathname, new URL(srv.base).pathname + 'consulta_cnpj');
  assert.equal(new URL(consulta.url()).searchParams.get('cnpj'), '11222333000181');
  assert.equal(await consulta.textContent('.empresa h3'), 'ACME COMERCIO DE ALIMENTOS LTDA');
  const texto = await consulta.textContent('.empresa');
  assert.match(texto, /11\.222\.333\/0001-81 \(Matriz\)/);
  assert.match(texto, /Telefone 1\s*11 32145678/);
  const socios = await consulta.$$eval('.empresa table:nth-of-type(2) tr td:first-child', (tds) => tds.map((td) => td.textContent));
  assert.deepEqual(socios, ['JOAO DA SILVA', 'MARIA SOUZA']);
  await fotografa(consulta, 'consulta');
  await consulta.close();
  await p.close();
});

test('exportar XLSX e ANX posta o campo data e devolve um anexo', async () => {
  await exigeRota(srv.base, 'dadosemarquivo/xlsx', {});
  const casos = [
    { acao: 'xlsx', tipo: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', inicio: 'PK' },
    { acao: 'anx', tipo: 'application/octet-stream', inicio: '<Chart ' },
  ];
  const p = await abrePagina(nav.contexto, srv.base);
  await insere(p, '11222333000181', 1);
  for (const caso of casos) {
    await p.click('#bMenuArquivo');
    const [resposta, baixado] = await Promise.all([
      p.waitForResponse((r) => r.url().endsWith('/dadosemarquivo/' + caso.acao)),
      p.waitForEvent('download'),
      p.click('#menuArquivo [data-acao="' + caso.acao + '"]'),
    ]);
    const pedido = resposta.request();
    assert.equal(pedido.method(), 'POST');
    const enviado = JSON.parse(new URLSearchParams(pedido.postData()).get('data'));
    assert.deepEqual(ids(enviado), [ACME, JOAO, MARIA].sort(), caso.acao);
    assert.equal(enviado.ligacao.length, 2, caso.acao);
    const cab = resposta.headers();
    assert.equal(cab['content-type'], caso.tipo, caso.acao);
    const nome = new RegExp('^attachment; filename="quelmor-\\d{4}-\\d{2}-\\d{2}_\\d{2}h\\d{2}m\\.' + caso.acao + '"$');
    assert.match(cab['content-disposition'], nome, caso.acao);
    assert.match(baixado.suggestedFilename(), new RegExp('^quelmor-.*\\.' + caso.acao + '$'));
    const bytes = readFileSync(await baixado.path());
    assert.equal(bytes.subarray(0, caso.inicio.length).toString('latin1'), caso.inicio, caso.acao);
    assert.equal(bytes.length, Number(cab['content-length']), caso.acao);
  }
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('o mapa de um gráfico sem endereços dá um aviso em vez de uma janela vazia', async () => {
  const p = await abrePagina(nav.contexto, srv.base);
  await p.evaluate(() => window.vorsa.incorpora({
    no: [{ id: 'ID_SEM ENDERECO', descricao: 'SEM ENDERECO', camada: 0, imagem: 'icone-grafo-id.png', cor: 'orange', nota: '' }],
    ligacao: [],
    mensagem: '',
  }));
  const paginas = nav.contexto.pages().length;
  await p.click('#bMenuArquivo');
  await p.click('#menuArquivo [data-acao="mapa"]');
  await p.waitForSelector('#dlgMensagem[open]');
  assert.equal(await p.textContent('#dlgMensagemTexto'), 'Nenhum item do gráfico tem endereço.');
  assert.equal(nav.contexto.pages().length, paginas);
  await p.close();
});

test('caminhos entre duas empresas passam pelo sócio comum', async () => {
  await exigeRotaGrafo();
  const p = await abrePagina(nav.contexto, srv.base);
  await insere(p, '11222333000181; 44555666000170', 0);
  await p.waitForFunction(() => window.vorsa.documento().no.length === 2);
  await p.keyboard.press('Control+a');
  await p.click('#bCaminhos');
  await p.selectOption('#sCriterio', 'caminhos');
  await p.selectOption('#sCamadasCaminhos', '1');
  await esperaOperacao(p, () => p.click('#bCaminhosOk'));
  const doc = await documento(p);
  assert.ok(doc.ligacao.some((l) => l.origem === JOAO && l.destino === ACME));
  assert.ok(doc.ligacao.some((l) => l.origem === JOAO && l.destino === BETA));
  const selecionados = await p.evaluate(() => window.vorsa.grafo().nodes(':selected').map((n) => n.id()).sort());
  assert.deepEqual(selecionados, [ACME, BETA, JOAO].sort());
  await fotografa(p, 'caminhos');
  await p.close();
});

// Right-clicks the drawn node `id` and picks `acao` of the context menu;
// unless `todosSelecionados`, the node is first clicked (selected alone).
async function menuDoNo(p, id, acao, todosSelecionados) {
  const pos = await p.evaluate((x) => {
    const r = document.getElementById('grafo').getBoundingClientRect();
    const rp = window.vorsa.grafo().getElementById(x).renderedPosition();
    return { x: r.left + rp.x, y: r.top + rp.y };
  }, id);
  if (!todosSelecionados) {
    await p.mouse.click(pos.x, pos.y);
  }
  await p.mouse.click(pos.x, pos.y, { button: 'right' });
  await p.click('#menuContexto [data-acao="' + acao + '"]');
}

test('caminhos entre os grupos 1 e 2 definidos com o mouse', async () => {
  await exigeRotaGrafo();
  // Each group is the item that the menu was opened on, even when more
  // items are selected.
  const casos = [
    { criterio: 'caminhos-extra', ligacoes: [[JOAO, ACME], [JOAO, BETA]], status: 'Caminhos: 1 par ligado, 1 item novo.' },
    { criterio: 'caminhos-extra', todos: true, ligacoes: [[JOAO, ACME], [JOAO, BETA]], status: 'Caminhos: 1 par ligado, 1 item novo.' },
    { criterio: 'caminhos-intra', ligacoes: [], mensagem: 'Não encontrou caminhos com 1 camada.' },
  ];
  for (const caso of casos) {
    const p = await abrePagina(nav.contexto, srv.base);
    await insere(p, '11222333000181; 44555666000170', 0);
    if (caso.todos) {
      await p.keyboard.press('Control+a');
    }
    await menuDoNo(p, ACME, 'caminhoGrupo1', caso.todos);
    await menuDoNo(p, BETA, 'caminhoGrupo2', caso.todos);
    await p.click('#bCaminhos');
    assert.equal(await p.textContent('#cGrupo1'), '1 item');
    assert.equal(await p.textContent('#cGrupo2'), '1 item');
    await p.selectOption('#sCriterio', caso.criterio);
    await p.selectOption('#sCamadasCaminhos', '1');
    const [pedido] = await Promise.all([
      p.waitForRequest((r) => r.url().endsWith('/grafojson/' + caso.criterio + '/1/_')),
      esperaOperacao(p, () => p.click('#bCaminhosOk')),
    ]);
    assert.deepEqual(JSON.parse(pedido.postData()), { listaIds: [[ACME], [BETA]] }, caso.criterio);
    const doc = await documento(p);
    for (const [origem, destino] of caso.ligacoes) {
      assert.ok(doc.ligacao.some((l) => l.origem === origem && l.destino === destino), caso.criterio + ' ' + origem);
    }
    if (caso.mensagem) {
      await p.waitForSelector('#dlgMensagem[open]');
      assert.equal(await p.textContent('#dlgMensagemTexto'), caso.mensagem);
      assert.equal(doc.ligacao.length, 0);
    } else {
      assert.equal(await p.textContent('#status'), caso.status, caso.criterio);
    }
    await p.close();
  }
});

test('sem tabela de ligações de valor o menu não oferece a expansão por elas', async () => {
  await exigeRota(srv.base, 'grafojson/links/1/15/0/0/_', []);
  const p = await abrePagina(nav.contexto, srv.base + 'grafico/0/11222333000181');
  await p.waitForFunction(() => window.vorsa.documento().no.length === 1);
  await p.evaluate((id) => window.selecionaNoid(id, false), ACME);
  // Opening the menu asks the server once; its answer hides the item.
  const [resposta] = await Promise.all([
    p.waitForResponse((r) => r.url().includes('/grafojson/links/')),
    p.click('#bMenuGrafico'),
  ]);
  assert.equal((await resposta.json()).mensagem, 'Não há tabela de links configurada.');
  await p.waitForFunction(() => document.body.dataset.links === 'nao');
  assert.equal(await p.isVisible('#menuGrafico [data-acao="links"]'), false);
  assert.equal(await p.evaluate(() => document.getElementById('dlgLinks').open), false);
  await p.close();
});

test('salvar no servidor e reabrir o gráfico', async () => {
  await exigeRotaGrafo();
  const p = await abrePagina(nav.contexto, srv.base);
  await insere(p, '11222333000181', 1);
  const salvo = await documento(p);
  await p.click('#bMenuArquivo');
  await p.click('#menuArquivo [data-acao="salvar"]');
  await p.fill('#tDlgTexto', 'meu grafo');
  await esperaOperacao(p, () => p.click('#bTextoOk'));
  await p.waitForSelector('#dlgMensagem[open]');
  assert.match(await p.textContent('#dlgMensagemTexto'), /meu_grafo\.json/);
  await p.click('#dlgMensagem button');
  await p.close();

  const q = await abrePagina(nav.contexto, srv.base);
  await q.click('#bMenuArquivo');
  await q.click('#menuArquivo [data-acao="abrir"]');
  await q.fill('#tDlgTexto', 'meu_grafo.json');
  await esperaOperacao(q, () => q.click('#bTextoOk'));
  const aberto = await documento(q);
  assert.deepEqual(ids(aberto), ids(salvo));
  for (const no of salvo.no) {
    assert.deepEqual(aberto.no.find((n) => n.id === no.id).posicao, no.posicao, no.id);
  }
  await q.close();

  const r = await abrePagina(nav.contexto, srv.base + 'grafico_no_servidor/meu_grafo.json');
  await r.waitForFunction((n) => window.vorsa.documento().no.length === n, salvo.no.length);
  assert.equal(await r.evaluate(() => window.parametros.bgrafico_no_servidor), true);
  await r.close();
});

test('um formulário postado por outra janela abre o gráfico e as entradas que traz', async () => {
  await exigeRotaGrafo();
  const recebido = { no: [{ id: 'PE_OUTRA JANELA SA', descricao: '', imagem: 'icone-grafo-empresa.png', camada: 0, nota: 'de fora' }], ligacao: [] };
  const p = await nav.contexto.newPage();
  await p.goto(srv.base + 'consulta_cnpj');
  await p.evaluate(({ url, data }) => {
    const f = document.createElement('form');
    f.method = 'POST';
    f.action = url;
    const c = document.createElement('input');
    c.type = 'hidden';
    c.name = 'data';
    c.value = data;
    f.append(c);
    document.body.append(f);
    f.submit();
  }, { url: srv.base, data: JSON.stringify({ json: recebido, entradas: '44555666000170' }) });
  await p.waitForSelector('body[data-pronto="1"]');
  // The entries come in with one layer, as a list handed over at start.
  await p.waitForFunction(() => window.vorsa.documento().no.length === 3);
  const doc = await documento(p);
  assert.deepEqual(ids(doc), ['PE_OUTRA JANELA SA', JOAO, BETA]);
  assert.equal(doc.no.find((n) => n.id === 'PE_OUTRA JANELA SA').nota, 'de fora');
  assert.equal(await p.evaluate(() => window.parametros.bMenuInserirInicial), false);
  await p.close();
});

test('um cpfcnpj hostil no caminho não executa script', async () => {
  const hostil = '"</script><script>window.__xss=1</script><img src=x onerror="window.__xss=2">';
  const p = await abrePagina(nav.contexto, srv.base + 'grafico/0/' + encodeURIComponent(hostil));
  assert.equal(await p.evaluate(() => window.__xss), undefined);
  assert.equal(await p.evaluate(() => window.parametros.cpfcnpj), hostil);
  assert.equal(await p.locator('img[src="x"]').count(), 0);
  await p.close();
});

test('uma recusa do servidor aparece nas palavras dele', async () => {
  // The server's error page as a whole page, around its message.
  const paginaDeErro = '<!doctype html><html lang="pt-BR"><head><title>Erro 400</title><style>p{}</style></head>' +
    '<body><header>Vorsa</header><main><p>Arquivo não localizado</p></main></body></html>';
  const casos = [
    { acao: 'apagar', nome: 'nao_existe.json' },
    { acao: 'abrir', nome: 'nao_existe.json' },
    { acao: 'abrir', nome: 'outro.json', pagina: paginaDeErro },
  ];
  for (const caso of casos) {
    const p = await abrePagina(nav.contexto, srv.base);
    if (caso.pagina) {
      await p.route('**/arquivos_json/**', (r) => r.fulfill({ status: 400, contentType: 'text/html; charset=utf-8', body: caso.pagina }));
    }
    await p.click('#bMenuArquivo');
    await p.click('#menuArquivo [data-acao="' + caso.acao + '"]');
    await p.fill('#tDlgTexto', caso.nome);
    await p.click('#bTextoOk');
    await p.waitForSelector('#dlgMensagem[open]');
    assert.equal(await p.textContent('#dlgMensagemTitulo'), 'Erro', caso.acao);
    assert.equal(await p.textContent('#dlgMensagemTexto'), 'Arquivo não localizado', caso.acao + ' ' + caso.nome);
    await p.close();
  }
});
