// The real vantor.exe, built as it ships, under Wine on this Xvfb display, with the fake runtime's
// WebView2Loader.dll beside it in a folder of the test's own, against the development server on
// loopback. The fake plays the page's side as this script asks over its control channel (the
// port in FAKE_WEBVIEW2_CONTROL, which only the fake reads); the program itself is started as an
// operator starts it. Shows: the window comes up with the view in it; the console's index page is
// served from the program's embedded table; the bridge's handshake, then signed calls of the
// page (the server address, requests) reach the development server and their answers come back,
// its session kept; a text the page saves goes where the operator types in the system's save
// dialog, and a file of that name is replaced only once confirmed; a link the console hands to the
// system starts the prefix's handler of web links (a stub); closing the window ends the
// program with 0, the address it was given kept in its settings.
//   node program_under_wine.js <vantor.exe> <fake WebView2Loader.dll> <vantor-devserver>
//                              <the console's index.html> <work folder>
// Needs WINEPREFIX (a made prefix, copied for this run) and DISPLAY.

'use strict';
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');

const [program, fakeLoader, devserverBinary, indexHtml, work] = process.argv.slice(2);
const password = 'wine-drive-password';
const children = [];
const started = Date.now();
const log = (line) => console.log(`[${((Date.now() - started) / 1000).toFixed(1)} s] ${line}`);

function waitFor(what, check, seconds = 60) {
  const end = Date.now() + seconds * 1000;
  return new Promise((resolve, reject) => {
    const poll = async () => {
      try {
        const value = await check();
        if (value) return resolve(value);
      } catch (error) {
        return reject(error);
      }
      if (Date.now() > end) return reject(new Error(`timed out waiting for ${what}`));
      setTimeout(poll, 100);
    };
    poll();
  });
}

// The visible windows whose title matches `name`.
function visibleWindows(name) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', name], { encoding: 'utf8' }).split('\n')
      .filter(Boolean);
  } catch {
    return [];
  }
}

// What `then` gives after `seconds`; the timer keeps nothing waiting once the test is done.
const after = (seconds, then) => new Promise((resolve) => setTimeout(resolve, seconds * 1000).unref()).then(then);

// The development server, with a data folder and a password of this run's; resolves with its
// address once it listens.
function startDevserver() {
  const child = spawn(devserverBinary, ['--port', '0', '--data-dir', path.join(work, 'devserver'), '--no-traffic'], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, VANTOR_DEV_USER: 'executor', VANTOR_DEV_PASSWORD: password },
  });
  children.push(child);
  let said = '';
  child.stdout.on('data', (data) => { said += data; });
  child.stderr.on('data', (data) => { said += data; });
  return waitFor('the development server', () => {
    if (child.exitCode !== null) throw new Error(`the development server ended:\n${said}`);
    const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(said);
    return match && match[1];
  }, 30);
}

// The fake's side of the channel: one line out, one answer back ("<length>\n<bytes>", or "-\n"
// for nothing at that index); answers come in the order asked.
class Channel {
  constructor(socket) {
    this.socket = socket;
    this.buffer = Buffer.alloc(0);
    this.waiting = [];
    socket.on('data', (data) => {
      this.buffer = Buffer.concat([this.buffer, data]);
      this.settle();
    });
  }

  settle() {
    while (this.waiting.length) {
      const end = this.buffer.indexOf('\n');
      if (end < 0) return;
      const head = this.buffer.subarray(0, end).toString();
      if (head === '-') {
        this.buffer = this.buffer.subarray(end + 1);
        this.waiting.shift()(null);
        continue;
      }
      const length = Number(head);
      if (this.buffer.length < end + 1 + length) return;
      const answer = this.buffer.subarray(end + 1, end + 1 + length);
      this.buffer = this.buffer.subarray(end + 1 + length);
      this.waiting.shift()(answer);
    }
  }

  ask(line) {
    return new Promise((resolve) => {
      this.waiting.push(resolve);
      this.socket.write(`${line}\n`);
    });
  }

  async text(line) {
    const answer = await this.ask(line);
    return answer && answer.toString('utf8');
  }
}

async function main() {
  // A folder of the test's own: the program as it ships, the fake loader in place of the SDK's.
  const folder = path.join(work, 'program');
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  fs.copyFileSync(program, path.join(folder, 'vantor.exe'));
  fs.copyFileSync(fakeLoader, path.join(folder, 'WebView2Loader.dll'));
  // A prefix and so a Wine server of its own, whose session starts on this display.
  const prefix = path.join(work, 'prefix');
  execFileSync('cp', ['-a', process.env.WINEPREFIX, prefix]);
  log('the prefix copied');

  // The system's handler of web links in this prefix: a stub that writes down what it was given.
  const opened = path.join(work, 'opened.txt');
  execFileSync('wine', ['reg', 'add', 'HKLM\\Software\\Classes\\https\\shell\\open\\command', '/ve', '/f', '/d',
    `C:\\windows\\system32\\cmd.exe /c echo %1>Z:${opened.replaceAll('/', '\\')}`],
  { env: { ...process.env, WINEPREFIX: prefix, WINEDEBUG: '-all' }, stdio: 'ignore' });

  const serverUrl = await startDevserver();
  log(`the development server listens on ${serverUrl}`);

  const control = net.createServer();
  await new Promise((resolve) => control.listen(0, '127.0.0.1', resolve));
  const connected = new Promise((resolve) => control.once('connection', resolve));
  const env = {
    ...process.env,
    WINEPREFIX: prefix,
    WINEDEBUG: '-all',
    // Links the program hands to the system must not reach the build machine's browser.
    WINEDLLOVERRIDES: 'winebrowser.exe=d',
    FAKE_WEBVIEW2_CONTROL: String(control.address().port),
  };
  const wine = spawn('wine', [path.join(folder, 'vantor.exe')], { env, stdio: ['ignore', 'inherit', 'pipe'] });
  children.push(wine);
  let stderr = '';
  wine.stderr.on('data', (d) => { stderr += d; });
  const ended = new Promise((resolve) => wine.on('exit', (code) => resolve(code)));

  const socket = await Promise.race([
    connected,
    ended.then((code) => { throw new Error(`the program ended with ${code} before the fake runtime called:\n${stderr}`); }),
    after(120, () => { throw new Error('the fake runtime never called'); }),
  ]);
  const page = new Channel(socket);
  log('the fake runtime called');

  // The window and the view in it: set up, the console asked for, shown.
  await waitFor('the view to be shown', async () => (await page.text('log')).includes('put_IsVisible 1'));
  const calls = await page.text('log');
  assert.match(calls, /Navigate https:\/\/vantor\.example\/index\.html/);
  assert.doesNotMatch(calls, /unimplemented/);
  const [title, visible, size] = (await page.text('window')).split('\n');
  assert.deepEqual({ title, visible, size }, { title: '塔霖', visible: '1', size: '1440x900' });
  const [onScreen] = visibleWindows('^塔霖$');
  assert.ok(onScreen, 'no window of the title on the display');
  log(`ok the window: "${title}", ${size}, on the display as ${onScreen}`);

  // The console's index page, from the program's embedded table.
  await page.text('commit https://vantor.example/index.html');
  const response = await page.ask('request https://vantor.example/index.html');
  const headEnd = response.indexOf('\n\n');
  const [status, ...headers] = response.subarray(0, headEnd).toString().split('\n');
  assert.equal(status, '200');
  assert.match(headers.join('\n'), /Content-Type: text\/html/);
  assert.deepEqual(response.subarray(headEnd + 2), fs.readFileSync(indexHtml));
  log(`ok the index page: ${response.length - headEnd - 2} bytes, as the console's build made it`);

  // The page's calls, signed with the secret of the script injected for the console.
  const script = await page.text('script 0');
  const secret = /const token = "([0-9a-f]{32})"/.exec(script)[1];
  let number = 0;
  let seen = 0;
  const call = async (command, args = {}) => {
    const id = String(++number);
    await page.text(`message c${id} ${secret}${JSON.stringify({ command, args })}`);
    return waitFor(`the answer to ${command}`, async () => {
      for (let text; (text = await page.text(`posted ${seen}`)) !== null; seen++)
        if (text.startsWith(`r${id} `)) return text.slice(id.length + 2);
      return null;
    });
  };
  assert.equal(await call('__ready'), '1null');
  assert.equal(await call('get_server_url'), '1"https://console.tarnix.com"');
  assert.equal(await call('set_server_url', { url: `${serverUrl}/` }), `1${JSON.stringify(serverUrl)}`);
  log(`ok the handshake, and the server address set to ${serverUrl}`);

  // A request's answer: "2" + the response's JSON, a line break, the body as it came.
  const request = async (request) => {
    const reply = await call('http_request', { request });
    assert.equal(reply[0], '2', reply);
    const lineBreak = reply.indexOf('\n');
    return { ...JSON.parse(reply.slice(1, lineBreak)), body: reply.slice(lineBreak + 1) };
  };
  const login = (secretWord) => request({
    method: 'POST', path: '/api/auth/login', body: { username: 'executor', password: secretWord },
  });
  // Only the development server knows this run's password: its refusal and its welcome both
  // come from it.
  const refused = await login('not-the-password');
  assert.equal(refused.status, 401, JSON.stringify(refused));
  const welcomed = await login(password);
  assert.equal(welcomed.status, 200, JSON.stringify(welcomed));
  assert.equal(JSON.parse(welcomed.body).username, 'executor');
  // The session the server set is the program's from then on: its client keeps the cookie.
  const me = await request({ path: '/api/auth/me' });
  assert.equal(me.status, 200, JSON.stringify(me));
  assert.equal(JSON.parse(me.body).username, 'executor');
  log('ok a wrong password refused, the right one welcomed by the development server, its session kept');

  // A link the console hands to the system starts the handler with its address.
  const link = 'https://docs.example.com/console/guide?from=vantor#start';
  await page.text(`message l ${secret}${link}`);
  const handed = await waitFor('the link handler', () => fs.existsSync(opened) && fs.readFileSync(opened, 'utf8').trim());
  assert.equal(handed, link);
  log(`ok the link handed to the system's handler: ${handed}`);

  // The page saves a text: the system's save dialog shows over the window, the operator types
  // where, and the host writes the text there.
  const saved = path.join(work, 'saved');
  fs.mkdirSync(saved);
  const where = `Z:${saved.replaceAll('/', '\\')}\\report.txt`;
  const save = async (text, picture) => {
    const answer = call('save_text_file', { text, suggested_name: 'report.txt' });
    const dialog = await waitFor('the save dialog', () => visibleWindows('^保存文件$')[0]);
    execFileSync('import', ['-window', 'root', path.join(work, picture)]);
    execFileSync('xdotool', ['windowfocus', '--sync', dialog]);
    execFileSync('xdotool', ['key', 'ctrl+a']);
    execFileSync('xdotool', ['type', '--delay', '20', where]);
    execFileSync('xdotool', ['key', 'Return']);
    return { answer, dialog };
  };
  const first = await save('塔霖 saved under Wine\n', 'save-dialog.png');
  assert.equal(await first.answer, '1{"saved":true,"file_name":"report.txt"}');
  assert.equal(fs.readFileSync(path.join(saved, 'report.txt'), 'utf8'), '塔霖 saved under Wine\n');
  // The same name again: the dialog asks before the file is replaced.
  const second = await save('replaced\n', 'save-dialog-again.png');
  const prompt = await waitFor('the question whether to replace the file',
    () => visibleWindows('^保存文件$').find((id) => id !== second.dialog));
  execFileSync('import', ['-window', 'root', path.join(work, 'overwrite-prompt.png')]);
  assert.equal(fs.readFileSync(path.join(saved, 'report.txt'), 'utf8'), '塔霖 saved under Wine\n');
  execFileSync('xdotool', ['windowfocus', '--sync', prompt]);
  execFileSync('xdotool', ['key', 'Return']);
  assert.equal(await second.answer, '1{"saved":true,"file_name":"report.txt"}');
  assert.equal(fs.readFileSync(path.join(saved, 'report.txt'), 'utf8'), 'replaced\n');
  log(`ok the save dialog: the text written where the operator said, replaced only once confirmed (pictures in ${work})`);

  // Closed as by its close button: the program ends with 0, the address kept in its settings.
  await page.text('close');
  const code = await Promise.race([ended, after(60, () => 'still running')]);
  assert.equal(code, 0, stderr);
  socket.destroy();
  control.close();
  execFileSync('wineserver', ['--wait'], { env });
  const settings = execFileSync('find', [path.join(prefix, 'drive_c', 'users'), '-path', '*com.tarnix.vantor*', '-type', 'f',
    '-name', '*.json'], { encoding: 'utf8' }).trim().split('\n').filter(Boolean);
  assert.ok(settings.some((file) => fs.readFileSync(file, 'utf8').includes(serverUrl)),
    `no settings file holds ${serverUrl}: ${settings.join(', ')}`);
  log('ok the window closed: the program ended with 0 and kept the server address');
}

main().then(
  () => process.exitCode = 0,
  (error) => {
    console.error(`FAIL ${error.stack}`);
    process.exitCode = 1;
  },
).finally(() => {
  for (const child of children) if (child.exitCode === null) child.kill('SIGKILL');
  try {
    execFileSync('wineserver', ['-k'], { env: { ...process.env, WINEPREFIX: path.join(work, 'prefix') }, stdio: 'ignore' });
  } catch {
    // No server left to end.
  }
});
