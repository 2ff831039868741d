// The build machine's side of the tests that run under Wine: what a Windows program there cannot
// do itself. The Windows build's cpp-httplib has no TLS, and the build machine's tools (openssl,
// minisign) cannot be started from inside Wine. Answers on 127.0.0.1, plain http:
//   GET  /ca                           the PEM of a throw-away CA, made at the start
//   POST /front?to=<port>              opens a TLS listener with a certificate for 127.0.0.1, signed
//                                      by the CA, whose connections reach 127.0.0.1:<port> in
//                                      clear; answers its port
//   POST /key                          a new passwordless minisign key pair; answers its number
//                                      and, after a line break, the public-key file
//   POST /sign?key=<n>&legacy=<0|1>&comment=<text>
//                                      the signature file of the body by key <n>
// Writes its port to the file named by its one argument once it listens; ends on SIGTERM.
//   node linux_side.js <port file>

'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const tls = require('node:tls');

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vantor-linux-side-'));
const at = (name) => path.join(dir, name);
const run = (program, args) => execFileSync(program, args, { stdio: ['ignore', 'ignore', 'pipe'] });

const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
run('openssl', ['req', '-x509', ...ec, '-keyout', at('ca.key'), '-out', at('ca.crt'), '-days', '2',
  '-subj', '/CN=vantor-test-ca']);
run('openssl', ['req', ...ec, '-keyout', at('server.key'), '-out', at('server.csr'), '-subj', '/CN=127.0.0.1']);
// curl's Schannel backend checks a certificate it verifies against a CA file by its DNS names only
// (the system store's check knows addresses too): the address is named as both.
fs.writeFileSync(at('san.ext'), 'subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\n');
run('openssl', ['x509', '-req', '-in', at('server.csr'), '-CA', at('ca.crt'), '-CAkey', at('ca.key'),
  '-CAcreateserial', '-days', '2', '-extfile', at('san.ext'), '-out', at('server.crt')]);
const identity = { cert: fs.readFileSync(at('server.crt')), key: fs.readFileSync(at('server.key')) };

function front(port) {
  const server = tls.createServer(identity, (secure) => {
    const clear = net.connect(port, '127.0.0.1');
    secure.pipe(clear).pipe(secure);
    secure.on('error', () => clear.destroy());
    clear.on('error', () => secure.destroy());
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

let keys = 0;
function newKey() {
  const n = ++keys;
  run('minisign', ['-G', '-W', '-p', at(`key${n}.pub`), '-s', at(`key${n}.sec`)]);
  return `${n}\n${fs.readFileSync(at(`key${n}.pub`), 'latin1')}`;
}

let signed = 0;
function sign(query, data) {
  const key = Number(query.get('key'));
  const file = at(`data${++signed}`);
  fs.writeFileSync(file, data);
  run('minisign', ['-S', ...(query.get('legacy') === '1' ? ['-l'] : []), '-s', at(`key${key}.sec`), '-m', file,
    '-x', `${file}.sig`, '-t', query.get('comment') ?? '']);
  return fs.readFileSync(`${file}.sig`, 'latin1');
}

const control = http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (chunk) => chunks.push(chunk));
  req.on('end', async () => {
    const url = new URL(req.url, 'http://127.0.0.1');
    try {
      let answer;
      if (req.method === 'GET' && url.pathname === '/ca') answer = fs.readFileSync(at('ca.crt'), 'latin1');
      else if (req.method === 'POST' && url.pathname === '/front') answer = String(await front(Number(url.searchParams.get('to'))));
      else if (req.method === 'POST' && url.pathname === '/key') answer = newKey();
      else if (req.method === 'POST' && url.pathname === '/sign') answer = sign(url.searchParams, Buffer.concat(chunks));
      else {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' }).end(Buffer.from(answer, 'latin1'));
    } catch (error) {
      res.writeHead(500, { 'Content-Type': 'text/plain' }).end(`${error.message}\n${error.stderr ?? ''}`);
    }
  });
});

control.listen(0, '127.0.0.1', () => fs.writeFileSync(process.argv[2], String(control.address().port)));
process.on('SIGTERM', () => {
  fs.rmSync(dir, { recursive: true, force: true });
  process.exit(0);
});
