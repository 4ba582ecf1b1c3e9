// gestor-web end to end, in the system's Chromium (headless) driven by
// puppeteer-core: the token and its refusals, a customer added through the
// page and found in the data file, a reload in the middle of an edit, two
// sessions at once, a second tab taking a session over, the page's screens
// against the headless dumps of the same keys, and SIGTERM ending every
// engine without storing what was half typed.
//
// Run by ctest with GESTOR_WEB, GESTOR_BINARY and GESTOR_SOURCE_DIR set.
// GESTOR_WEB_SCREENSHOT=FILE also saves a picture of the customers' window.
// Anything missing (puppeteer-core, the browser) fails the test.
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import assert from 'node:assert/strict';

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const WEB = process.env.GESTOR_WEB;
const GESTOR = process.env.GESTOR_BINARY;
assert.ok(WEB && GESTOR, 'GESTOR_WEB and GESTOR_BINARY must name the built programs');
assert.ok(fs.existsSync(CHROMIUM), `no browser at ${CHROMIUM} (install the chromium package)`);
let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch (e) {
  console.error('puppeteer-core is missing: run "make web-deps"');
  throw e;
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gestor-web-e2e-'));
const root = path.join(work, 'root');
fs.mkdirSync(root);
const env = { ...process.env, GESTOR_ROOT: root };
delete env.GESTOR_DISPLAY;
const customersFile = path.join(root, 'My Documents', 'clientes.FD');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let failures = 0;

async function step(name, fn) {
  const started = Date.now();
  try {
    await fn();
    console.log(`ok   ${name} (${Date.now() - started} ms)`);
  } catch (e) {
    failures++;
    console.log(`FAIL ${name}\n${e.stack || e}`);
  }
}

// The headless dumps of a key script, each a list of rows.
function headlessDumps(keys) {
  const dir = fs.mkdtempSync(path.join(work, 'headless-'));
  fs.cpSync(root, path.join(dir, 'root'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'keys.txt'), keys);
  const r = spawnSync(GESTOR, [], {
    env: { ...env, GESTOR_ROOT: path.join(dir, 'root'), GESTOR_DISPLAY: 'headless',
      GESTOR_KEYS: path.join(dir, 'keys.txt'), GESTOR_SCREEN: path.join(dir, 'screen.txt') },
    timeout: 60000,
  });
  assert.equal(r.status, 0, `headless run: ${r.stderr}`);
  return fs.readFileSync(path.join(dir, 'screen.txt'), 'utf8').split('----\n')
    .filter((d) => d.length > 0).map((d) => d.split('\n').slice(0, -1));
}

// The page's screen rows, trailing blanks removed.
async function pageRows(page) {
  const rows = await page.$$eval('#grid .row', (els) => els.map((e) => e.textContent));
  return rows.map((r) => r.replace(/ +$/, ''));
}

// The page's rows against a headless dump: the same texts cell by cell,
// frame pieces (box drawing in the page) where the dump has its ASCII frame.
function assertSameScreen(rows, dump) {
  assert.equal(rows.length, dump.length, 'rows');
  rows.forEach((row, y) => {
    const page = Array.from(row);
    const want = Array.from(dump[y]);
    const same = page.length === want.length && page.every((ch, x) => {
      const c = ch.codePointAt(0);
      return c >= 0x2500 && c <= 0x257f ? '+-=|'.includes(want[x]) : ch === want[x];
    });
    assert.ok(same, `row ${y}:\npage: ${row}\ndump: ${dump[y]}`);
  });
}

async function waitGrid(page, text, timeout = 30000) {
  await page.waitForFunction((t) => document.getElementById('grid').textContent.includes(t),
    { timeout }, text);
}

async function focusedLabel(page) {
  return page.evaluate(() => document.activeElement && (document.activeElement.getAttribute('aria-label')
    || document.activeElement.textContent));
}

async function waitFocus(page, label, timeout = 30000) {
  await page.waitForFunction((l) => document.activeElement
    && document.activeElement.getAttribute('aria-label') === l, { timeout }, label);
}

function request(base, pathName, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(new URL(pathName, base), { headers }, (res) => {
      res.resume();
      resolve(res);
    });
    req.on('upgrade', (res, socket) => { socket.destroy(); resolve(res); });
    req.on('error', reject);
    req.end();
  });
}

function children(pid) {
  try {
    return execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' }).trim().split('\n')
      .filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

// The first start writes the application's sample data; the headless runs
// and the browser start from it.
{
  const r = spawnSync(GESTOR, ['/RUN:PrcExec X'], { env: { ...env, GESTOR_DISPLAY: 'headless' }, timeout: 60000 });
  assert.equal(r.status, 0, `first start: ${r.stderr}`);
}

// Starts gestor-web; its process and the address it printed.
async function startServer(args) {
  const proc = spawn(WEB, ['--listen', '127.0.0.1:0', ...args], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  const address = await new Promise((resolve, reject) => {
    proc.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{64}/);
      if (m) resolve(m[0]);
    });
    proc.on('exit', (code) => reject(new Error(`gestor-web ended with ${code}: ${out}`)));
    setTimeout(() => reject(new Error('gestor-web printed no address')), 15000);
  });
  return { proc, address };
}

const { proc: server, address: url } = await startServer(['--grace', '30']);
const base = new URL(url).origin;
const browser = await puppeteer.launch({
  executablePath: CHROMIUM,
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
});

await step('without the token or its cookie every path is refused', async () => {
  for (const p of ['/', '/app.js', '/app.css', '/ws', '/nothing']) {
    assert.equal((await request(base, p)).statusCode, 401, p);
  }
  assert.equal((await request(base, '/?token=' + '0'.repeat(64))).statusCode, 403);
  assert.equal((await request(base, '/', { Cookie: 'gestor_session=' + 'f'.repeat(64) })).statusCode, 403);
});

await step('the WebSocket is refused from a foreign or missing Origin', async () => {
  const res = await request(base, new URL(url).pathname + new URL(url).search);
  assert.equal(res.statusCode, 303);
  const cookie = String(res.headers['set-cookie']).split(';')[0];
  assert.match(String(res.headers['set-cookie']), /HttpOnly/);
  assert.match(String(res.headers['set-cookie']), /SameSite=Strict/);
  const upgrade = { Cookie: cookie, Connection: 'Upgrade', Upgrade: 'websocket',
    'Sec-WebSocket-Version': '13', 'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==' };
  assert.equal((await request(base, '/ws', { ...upgrade, Origin: 'http://evil.example' })).statusCode, 403);
  assert.equal((await request(base, '/ws', upgrade)).statusCode, 403);
  assert.equal((await request(base, '/ws', { ...upgrade, Origin: base })).statusCode, 101);
  assert.equal((await request(base, '/app.js', { Cookie: cookie })).statusCode, 200);
});

const page = await browser.newPage();
await page.setViewport({ width: 1100, height: 760 });
page.on('pageerror', (e) => { failures++; console.log(`FAIL page error: ${e}`); });

await step('the token opens the start menu: buttons, key bar, texts as the terminal', async () => {
  await page.goto(url);
  assert.equal(new URL(page.url()).search, '', 'the token leaves the address');
  await waitGrid(page, 'Gestion Korma');
  const entries = await page.$$eval('#windows button', (els) => els.map((e) => e.textContent.trim()));
  for (const e of ['Clientes', 'Articulos', 'Pedidos', 'Utilidades', 'Ayuda']) assert.ok(entries.includes(e), e);
  const keys = await page.$$eval('#keybar button', (els) => els.map((e) => e.dataset.key));
  assert.ok(keys.includes('Esc') && keys.includes('F1') && keys.includes('Enter'), keys.join(' '));
  assert.equal(await focusedLabel(page), 'Clientes');
  const [start] = headlessDumps('dump\n');
  assertSameScreen(await pageRows(page), start);
  // The key bar's buttons press their keys: F1 opens the help, Esc closes it.
  await page.click('#keybar button[data-key="F1"]');
  await waitGrid(page, 'Ayuda de Gestion Korma');
  await page.click('#keybar button[data-key="Esc"]');
  await page.waitForFunction(() => !document.getElementById('grid').textContent.includes('Ayuda de Gestion Korma'),
    { timeout: 30000 });
  await page.waitForFunction(() => document.activeElement.textContent.trim() === 'Clientes', { timeout: 30000 });
});

await step('a customer added through the page, a reload in the middle of it', async () => {
  await page.keyboard.press('Enter');                    // Clientes
  await waitGrid(page, 'Fichero de clientes');
  await page.keyboard.press('Enter');                    // Fichero de clientes
  await waitFocus(page, 'Codigo');
  const [shown] = headlessDumps('Enter\nEnter\ndump\n');
  assertSameScreen(await pageRows(page), shown);
  assert.equal(await page.$eval('label[for]', (l) => document.getElementById(l.htmlFor).tagName), 'INPUT');
  await page.keyboard.type('000005');
  await page.keyboard.press('Enter');
  await waitFocus(page, 'Nombre');
  await page.keyboard.type('Pinturas Arag');
  await waitGrid(page, 'Pinturas Arag');                  // the engine holds it
  await page.reload();
  await waitFocus(page, 'Nombre');
  assert.equal(await page.$eval('input[aria-label="Nombre"]', (i) => i.value.trimEnd()), 'Pinturas Arag');
  await page.keyboard.press('Tab');
  await waitFocus(page, 'NIF');
  await page.keyboard.type('B55555555');
  if (process.env.GESTOR_WEB_SCREENSHOT) await page.screenshot({ path: process.env.GESTOR_WEB_SCREENSHOT });
  await page.keyboard.down('Control');
  await page.keyboard.press('End');
  await page.keyboard.up('Control');
  for (let i = 0; i < 100 && !fs.readFileSync(customersFile, 'latin1').includes('000005Pinturas Arag'); i++) {
    await sleep(100);
  }
  const data = fs.readFileSync(customersFile, 'latin1');
  assert.ok(data.includes('000005Pinturas Arag'), 'the new customer is in the data file');
  assert.ok(data.includes('B55555555'), 'with the NIF typed after the reload');
});

const other = await browser.createBrowserContext();
const second = await other.newPage();
await second.setViewport({ width: 1100, height: 760 });

await step('two sessions at once, each its own engine, one data file', async () => {
  const before = children(server.pid).length;
  await second.goto(url);
  await waitGrid(second, 'Gestion Korma');
  assert.equal(children(server.pid).length, before + 1, 'one engine per session');
  await second.keyboard.press('Enter');
  await waitGrid(second, 'Fichero de clientes');
  await second.keyboard.press('Enter');
  await waitFocus(second, 'Codigo');
  await second.keyboard.type('000005');
  await second.keyboard.press('Enter');
  await waitFocus(second, 'Nombre');
  assert.equal(await second.$eval('input[aria-label="Nombre"]', (i) => i.value.trimEnd()), 'Pinturas Arag');
  // Half typed in the second session, never saved.
  await second.keyboard.press('Tab');
  await waitFocus(second, 'NIF');
  await second.click('input[aria-label="Nombre"]');
  await waitFocus(second, 'Nombre');
  await second.keyboard.type(' Sin Grabar');
  await waitGrid(second, 'Sin Grabar');
});

await step('the same cookie in a second tab takes the session over', async () => {
  const before = children(server.pid).length;
  const tab = await browser.newPage();
  await tab.goto(base + '/');
  await waitGrid(tab, 'Mantenimiento de Ficheros');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('otra pesta'),
    { timeout: 30000 });
  assert.equal(children(server.pid).length, before, 'no engine more');
  await tab.close();
});

await step('SIGTERM ends every engine without storing the half-typed text, exit 0', async () => {
  const engines = children(server.pid);
  const code = new Promise((resolve) => server.on('exit', (c, s) => resolve(s || c)));
  server.kill('SIGTERM');
  assert.equal(await code, 0);
  for (const pid of engines) {
    assert.throws(() => process.kill(pid, 0), undefined, `engine ${pid} still there`);
  }
  const data = fs.readFileSync(customersFile, 'latin1');
  assert.ok(!data.includes('Sin Grabar'), 'nothing half typed stored');
  assert.ok(data.includes('000005Pinturas Arag'));
});

// A second server: one session at most, a grace period of one second.
const short = await startServer(['--grace', '1', '--max-sessions', '1']);
await step('after the grace period the engine ends, nothing half typed stored', async () => {
  const ctx = await browser.createBrowserContext();
  const tab = await ctx.newPage();
  await tab.goto(short.address);
  await waitGrid(tab, 'Gestion Korma');
  const shortBase = new URL(short.address).origin;
  assert.equal((await request(shortBase, new URL(short.address).pathname + new URL(short.address).search)).statusCode,
    503, 'one session at most');
  const [engine] = children(short.proc.pid);
  assert.ok(engine, 'an engine runs');
  await tab.keyboard.press('Enter');
  await waitGrid(tab, 'Fichero de clientes');
  await tab.keyboard.press('Enter');
  await waitFocus(tab, 'Codigo');
  await tab.keyboard.type('000001');
  await tab.keyboard.press('Enter');
  await waitFocus(tab, 'Nombre');
  await tab.keyboard.type(' Perdido');
  await waitGrid(tab, 'Perdido');
  const cookies = await tab.cookies();
  await ctx.close();
  let gone = false;
  for (let i = 0; i < 200 && !gone; i++) {
    try { process.kill(engine, 0); await sleep(100); } catch { gone = true; }
  }
  assert.ok(gone, 'the engine ended');
  assert.ok(!fs.readFileSync(customersFile, 'latin1').includes('Perdido'), 'nothing half typed stored');
  const cookie = cookies.map((c) => `${c.name}=${c.value}`).join('; ');
  assert.equal((await request(shortBase, '/', { Cookie: cookie })).statusCode, 403, 'the session is over');
});
short.proc.kill('SIGTERM');

await browser.close();
if (server.exitCode === null) server.kill('SIGKILL');
fs.rmSync(work, { recursive: true, force: true });
console.log(failures === 0 ? 'all passed' : `${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
