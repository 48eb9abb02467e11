// The user files routes over real sockets: a client bound to 127.0.0.2 is a
// remote user (token names only), 127.0.0.1 the local one unless its request
// comes from a page of another site.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { iniciaServidor } from './servidor.mjs';

let srv;

before(async () => {
  srv = await iniciaServidor({ args: ['-d'] });
});

after(async () => {
  if (srv) {
    await srv.para();
  }
});

function pede(metodo, caminho, { corpo, de = '127.0.0.1', cabecalhos = {} } = {}) {
  const url = new URL(srv.base + caminho);
  return new Promise((resolve, reject) => {
    const r = http.request({
      host: '127.0.0.1', port: url.port, path: url.pathname + url.search, method: metodo, localAddress: de,
      headers: Object.assign({ 'Content-Type': 'application/json' }, cabecalhos),
    }, (resp) => {
      let t = '';
      resp.setEncoding('utf8');
      resp.on('data', (d) => { t += d; });
      resp.on('end', () => resolve({ status: resp.statusCode, corpo: t, cabecalhos: resp.headers }));
    });
    r.on('error', reject);
    if (corpo !== undefined) {
      r.write(typeof corpo === 'string' ? corpo : JSON.stringify(corpo));
    }
    r.end();
  });
}

test('usuário remoto salva com token e só regrava ou apaga com ele', async () => {
  const salvo = await pede('POST', 'arquivos_json_upload/grafo', { corpo: { no: [], v: 1 }, de: '127.0.0.2' });
  assert.equal(salvo.status, 200);
  const nome = JSON.parse(salvo.corpo).nomeArquivoServidor;
  assert.match(nome, /^grafo\.[0-9a-f]{20}\.json$/);

  const regravado = await pede('POST', 'arquivos_json_upload/' + nome + '?reescreve=S', { corpo: { v: 2 }, de: '127.0.0.2' });
  assert.deepEqual(JSON.parse(regravado.corpo), { nomeArquivoServidor: nome });
  assert.equal((await pede('GET', 'arquivos_json/' + nome, { de: '127.0.0.2' })).corpo, '{"v": 2}');

  const local = await pede('POST', 'arquivos_json_upload/grafo', { corpo: { dono: 'local' } });
  assert.deepEqual(JSON.parse(local.corpo), { nomeArquivoServidor: 'grafo.json' });
  const recusa = await pede('POST', 'arquivos_json_upload/grafo.json?reescreve=S', { corpo: {}, de: '127.0.0.2' });
  assert.deepEqual(JSON.parse(recusa.corpo), { mensagem: 'O arquivo grafo.json não foi encontrado no servidor.' });
  const apagarAlheio = await pede('DELETE', 'arquivos_json/grafo.json', { de: '127.0.0.2' });
  assert.equal(apagarAlheio.status, 400);
  assert.equal(apagarAlheio.corpo, 'Solicitação não autorizada');

  const apagado = await pede('DELETE', 'arquivos_json/' + nome, { de: '127.0.0.2' });
  assert.equal(apagado.status, 200);
  assert.equal(apagado.corpo, '{"v": 2}');
  assert.equal((await pede('GET', 'arquivos_json/' + nome)).status, 400);
  assert.equal((await pede('GET', 'arquivos_json/grafo')).corpo, '{"dono": "local"}');
});

test('abrir arquivo: remoto e página de outro site são recusados', async () => {
  const remoto = await pede('POST', 'abrir_arquivo', { corpo: ['nada.txt'], de: '127.0.0.2' });
  assert.deepEqual(JSON.parse(remoto.corpo), { retorno: false, mensagem: 'Operação não autorizada,' });
  const outroSite = await pede('POST', 'abrir_arquivo', { corpo: ['nada.txt'], cabecalhos: { Origin: 'http://malicioso.example' } });
  assert.deepEqual(JSON.parse(outroSite.corpo), { retorno: false, mensagem: 'Operação não autorizada,' });
  const local = await pede('POST', 'abrir_arquivo', { corpo: ['nada.txt'] });
  assert.deepEqual(JSON.parse(local.corpo), { retorno: false, mensagem: 'Não foi localizado na pasta arquivos do projeto.' });
});

test('envio de arquivo multipart pelo usuário local', async () => {
  const limite = 'XyZ123';
  const corpo = `--${limite}\r\nContent-Disposition: form-data; name="arquivo"; filename="notas.txt"\r\n` +
    `Content-Type: text/plain\r\n\r\nconteúdo\r\n--${limite}--\r\n`;
  const tipo = { 'Content-Type': 'multipart/form-data; boundary=' + limite };
  const r = await pede('POST', 'arquivo_upload/', { corpo, cabecalhos: tipo });
  assert.deepEqual(JSON.parse(r.corpo), { nomeArquivoServidor: 'notas.txt' });
  const remoto = await pede('POST', 'arquivo_upload/', { corpo, cabecalhos: tipo, de: '127.0.0.2' });
  assert.deepEqual(JSON.parse(remoto.corpo), { nomeArquivoServidor: '', mensagem: 'salvamento de arquivo não autorizado' });
});
