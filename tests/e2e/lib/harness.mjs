// What the browser tests run against: the real manager with a temporary HOME, a real microsocks
// upstream with a login, a small local target server, and headless Chromium. Everything listens
// on 127.0.0.1 and every process started here is ended by stopAll().
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, existsSync, readFileSync, openSync, readSync, closeSync, fstatSync } from 'node:fs';
import { createServer } from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const BINARY = process.env.VOSTEK_BINARY || path.join(REPO, 'build', 'vostek-proxy-manager');
export const ARTIFACTS = path.join(REPO, 'test-artifacts');
const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

const cleanups = [];
export async function stopAll() {
  while (cleanups.length) {
    const fn = cleanups.pop();
    try { await fn(); } catch { /* already gone */ }
  }
}

export function sleep(ms) { return new Promise(r => setTimeout(r, ms)); }

export async function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.unref();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

export async function canBind(port) {
  return new Promise(resolve => {
    const s = net.createServer();
    s.once('error', () => resolve(false));
    s.listen(port, '0.0.0.0', () => s.close(() => resolve(true)));
  });
}

// A port p such that p and its inspection port p + 2000 are both free.
export async function freePortPair() {
  for (let i = 0; i < 200; i++) {
    const p = await freePort();
    if (p + 2000 <= 65535 && await canBind(p) && await canBind(p + 2000)) return p;
  }
  throw new Error('no free port pair');
}

export async function waitFor(fn, { timeout = 10000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) { last = e; }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}

async function waitListening(port) {
  await waitFor(() => new Promise(resolve => {
    const c = net.connect(port, '127.0.0.1', () => { c.destroy(); resolve(true); });
    c.on('error', () => resolve(false));
  }), { what: `a listener on 127.0.0.1:${port}` });
}

function track(child, name) {
  cleanups.push(() => new Promise(resolve => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.once('exit', resolve);
    child.kill('SIGTERM');
    setTimeout(() => { if (child.exitCode === null) child.kill('SIGKILL'); }, 3000);
  }));
  child.on('error', e => console.error(`${name}: ${e.message}`));
  return child;
}

export async function startUpstream(user = 'upuser', password = 'uppass') {
  const port = await freePort();
  const child = track(spawn('microsocks', ['-i', '127.0.0.1', '-p', String(port), '-u', user, '-P', password],
    { stdio: 'ignore' }), 'microsocks');
  await waitListening(port);
  return { port, user, password, server: `127.0.0.1:${port}`, child };
}

// GET /bytes/N answers N bytes; any other path answers a short text naming the path.
export async function startTarget() {
  const server = createServer((req, res) => {
    const m = /^\/bytes\/(\d+)/.exec(req.url);
    const body = m ? Buffer.alloc(Number(m[1]), 120) : Buffer.from(`target ${req.method} ${req.url}`);
    res.writeHead(200, { 'Content-Type': 'text/plain', 'Content-Length': body.length });
    res.end(body);
  });
  await new Promise(r => server.listen(0, '127.0.0.1', r));
  cleanups.push(() => new Promise(r => { server.closeAllConnections(); server.close(r); }));
  return { port: server.address().port, server };
}

// A stand-in for the vendor's account service: sign-in, get_config and set_config.
export async function startAccountService({ user, password, session, proxyLists }) {
  const calls = [];
  const server = createServer(async (req, res) => {
    const chunks = [];
    for await (const c of req) chunks.push(c);
    const raw = Buffer.concat(chunks).toString();
    const fields = parseForm(raw, req.headers['content-type'] || '');
    calls.push({ path: req.url, fields });
    const cors = {
      'Access-Control-Allow-Origin': req.headers.origin || '*',
      'Access-Control-Allow-Headers': 'Content-Type',
      'Access-Control-Allow-Methods': 'POST, OPTIONS',
    };
    if (req.method === 'OPTIONS') { res.writeHead(204, cors); res.end(); return; }
    const reply = obj => { res.writeHead(200, { ...cors, 'Content-Type': 'application/json' }); res.end(JSON.stringify(obj)); };
    if (req.url === '/proxy_manage/login') {
      if (fields.username === user && fields.password === password) reply({ code: 0, msg: 'OK', data: { session, username: user } });
      else reply({ code: 1001, msg: 'Wrong user name or password', data: {} });
    } else if (req.url === '/proxy_manage/get_config') {
      if (fields.session !== session) { reply({ code: 401, msg: 'bad session', data: {} }); return; }
      const b64 = v => Buffer.from(JSON.stringify(v)).toString('base64');
      reply({ code: 0, success: true, msg: 'OK', data: { proxy_lists: b64(proxyLists), browser_type: b64({ chrome: [], edge: [] }) } });
    } else if (req.url === '/proxy_manage/set_config') {
      reply({ code: 0, msg: 'OK', data: {} });
    } else {
      res.writeHead(404, cors); res.end();
    }
  });
  await new Promise(r => server.listen(0, '127.0.0.1', r));
  cleanups.push(() => new Promise(r => { server.closeAllConnections(); server.close(r); }));
  return { url: `http://127.0.0.1:${server.address().port}`, calls };
}

function parseForm(raw, type) {
  const out = {};
  const m = /boundary=(?:"([^"]+)"|([^;]+))/.exec(type);
  if (m) {
    const boundary = m[1] || m[2];
    for (const part of raw.split(`--${boundary}`)) {
      const nm = /name="([^"]*)"\r\n(?:[^\r\n]*\r\n)*\r\n([\s\S]*?)\r\n$/.exec(part);
      if (nm) out[nm[1]] = nm[2];
    }
  } else {
    for (const [k, v] of new URLSearchParams(raw)) out[k] = v;
  }
  return out;
}

// The manager with its own HOME and ports. data: the data file to start with (object);
// useLog: text of logs/use.log to start with; prepare: called with { home, dataDir, logsDir }
// before the manager starts, to lay down files of its own.
export async function startManager({ data, useLog, prepare, env = {} } = {}) {
  if (!existsSync(BINARY)) throw new Error(`${BINARY} is missing: build the manager first`);
  const home = mkdtempSync(path.join(os.tmpdir(), 'vostek-e2e-'));
  cleanups.push(() => rmSync(home, { recursive: true, force: true }));
  const dataDir = path.join(home, 'Documents', 'VeldaManageProxy');
  mkdirSync(path.join(dataDir, 'logs'), { recursive: true });
  if (data) writeFileSync(path.join(dataDir, 'data.json'), JSON.stringify(data));
  if (useLog !== undefined) writeFileSync(path.join(dataDir, 'logs', 'use.log'), useLog);
  if (prepare) await prepare({ home, dataDir, logsDir: path.join(dataDir, 'logs') });
  const apiPort = await freePort();
  const monitorPort = await freePort();
  const out = path.join(home, 'stdout.txt');
  const child = track(spawn(BINARY, ['-api_port', String(apiPort)], {
    cwd: REPO,
    env: {
      ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'),
      VOSTEK_OPEN_BROWSER: '0', VOSTEK_STARTUP_PAUSE_MS: '0', VOSTEK_MONITOR_PORT: String(monitorPort),
      VOSTEK_ACCOUNT_SERVICE_URL: '', VOSTEK_PRODUCT_SERVICE_URL: '', ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  }), 'manager');
  let stdout = '';
  child.stdout.on('data', d => { stdout += d; });
  child.stderr.on('data', d => { stdout += d; });
  await waitListening(apiPort);
  const base = `http://127.0.0.1:${apiPort}`;
  return {
    home, dataDir, apiPort, monitorPort, base, child,
    output: () => stdout,
    async api(p, fields = {}) {
      const res = await fetch(base + p, { method: 'POST', body: new URLSearchParams(fields) });
      return JSON.parse(await res.text());
    },
    useLogLines() {
      const f = path.join(dataDir, 'logs', 'use.log');
      return existsSync(f) ? readFileSync(f, 'utf8').split('\n').filter(Boolean) : [];
    },
    async stop() {
      if (child.exitCode !== null) return;
      await new Promise(r => { child.once('exit', r); child.kill('SIGTERM'); setTimeout(() => child.kill('SIGKILL'), 3000); });
    },
  };
}

// A use log in the manager's own line format, made by the test tool built beside the manager:
// records spread over `ports` port numbers and `hosts` hosts.
export const MAKE_USE_LOG = process.env.VOSTEK_MAKE_USE_LOG || path.join(REPO, 'build', 'tools', 'make_use_log');
export function makeUseLog(file, { records, ports, hosts }) {
  if (!existsSync(MAKE_USE_LOG)) throw new Error(`${MAKE_USE_LOG} is missing: build the test tools first`);
  const args = ['--records', String(records), '--ports', String(ports), '--hosts', String(hosts), '--out', file];
  return new Promise((resolve, reject) => {
    execFile(MAKE_USE_LOG, args, { encoding: 'utf8' }, (err, stdout, stderr) => {
      if (err) reject(new Error(`make_use_log ${args.join(' ')}: ${stderr || err.message}`));
      else resolve(file);
    });
  });
}

// The newest records of a use log (its last lines, newest first), read from the end of the file
// so that a log of any size costs the same: every line in the last `bytes` that parses.
export function newestRecords(file, bytes = 4 << 20) {
  const fd = openSync(file, 'r');
  try {
    const size = fstatSync(fd).size;
    const start = Math.max(0, size - bytes);
    const buf = Buffer.alloc(size - start);
    readSync(fd, buf, 0, buf.length, start);
    const lines = buf.toString('utf8').split('\n');
    if (start > 0) lines.shift();   // cut in the middle
    const out = [];
    for (let i = lines.length - 1; i >= 0; i--) {
      if (!lines[i]) continue;
      try { out.push(JSON.parse(lines[i])); } catch { /* a damaged line */ }
    }
    return out;
  } finally {
    closeSync(fd);
  }
}

// The lines of a file that hold a text (grep -F), parsed; a large log is searched without
// reading it into this process.
export function linesHolding(file, text, { ignoreCase = false } = {}) {
  const args = ['-F', ...(ignoreCase ? ['-i'] : []), '--', text, file];
  return new Promise((resolve, reject) => {
    execFile('grep', args, { encoding: 'utf8', maxBuffer: 256 << 20 }, (err, stdout) => {
      if (err && err.code !== 1) return reject(err);   // 1: no line holds it
      const out = [];
      for (const line of (stdout || '').split('\n')) {
        if (!line) continue;
        try { out.push(JSON.parse(line)); } catch { /* a damaged line */ }
      }
      resolve(out);
    });
  });
}

// One SOCKS5 session through a proxy port to 127.0.0.1:targetPort (no client login), carrying one
// HTTP GET of `path`; resolves with the whole answer the target sent, after the session closed.
export function socksGet(proxyPort, targetPort, urlPath, { timeout = 20000 } = {}) {
  return new Promise((resolve, reject) => {
    const sock = net.connect(proxyPort, '127.0.0.1');
    let stage = 'greeting';
    let buf = Buffer.alloc(0);
    const timer = setTimeout(() => { sock.destroy(); reject(new Error(`SOCKS5 session for ${urlPath} timed out at ${stage}`)); }, timeout);
    sock.on('connect', () => sock.write(Buffer.from([5, 1, 0])));
    sock.on('data', chunk => {
      buf = Buffer.concat([buf, chunk]);
      if (stage === 'greeting' && buf.length >= 2) {
        if (buf[0] !== 5 || buf[1] !== 0) { sock.destroy(); return reject(new Error(`SOCKS5 greeting refused: ${buf.toString('hex')}`)); }
        buf = buf.subarray(2);
        stage = 'connect';
        sock.write(Buffer.from([5, 1, 0, 1, 127, 0, 0, 1, targetPort >> 8, targetPort & 255]));
      }
      if (stage === 'connect' && buf.length >= 10) {
        if (buf[1] !== 0) { sock.destroy(); return reject(new Error(`SOCKS5 connect refused: ${buf[1]}`)); }
        buf = buf.subarray(10);
        stage = 'answer';
        sock.write(`GET ${urlPath} HTTP/1.1\r\nHost: 127.0.0.1:${targetPort}\r\nConnection: close\r\n\r\n`);
      }
    });
    sock.on('error', e => { clearTimeout(timer); reject(e); });
    sock.on('close', () => {
      clearTimeout(timer);
      if (stage === 'answer') resolve(buf.toString('utf8'));
      else reject(new Error(`SOCKS5 session for ${urlPath} closed at ${stage}`));
    });
  });
}

// curl through a proxy port: HTTP-proxy by default, SOCKS5 with socks: true. Resolves with the
// exit code and the body.
// status: true also reports the HTTP status curl read (status, 0 when none).
export function curlThrough(proxyPort, url, { socks = false, status = false } = {}) {
  const args = ['-s', '--max-time', '10', socks ? '--socks5-hostname' : '-x',
    socks ? `127.0.0.1:${proxyPort}` : `http://127.0.0.1:${proxyPort}`, url];
  if (status) args.push('-w', '\n%{http_code}');
  return new Promise(resolve => {
    execFile('curl', args, { encoding: 'utf8' }, (err, stdout) => {
      const code = err ? (err.code ?? 1) : 0;
      if (!status) return resolve({ code, body: stdout });
      const cut = stdout.lastIndexOf('\n');
      resolve({ code, body: stdout.slice(0, cut), status: Number(stdout.slice(cut + 1)) });
    });
  });
}

export async function launchBrowser() {
  const userDataDir = mkdtempSync(path.join(os.tmpdir(), 'vostek-e2e-chromium-'));
  cleanups.push(() => rmSync(userDataDir, { recursive: true, force: true }));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    acceptDownloads: true,
    viewport: { width: 1366, height: 768 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  cleanups.push(() => context.close());
  return context;
}

// Screenshots of a page at the desktop size and at a narrow phone size.
export async function screenshots(page, name) {
  mkdirSync(ARTIFACTS, { recursive: true });
  const size = page.viewportSize();
  await page.screenshot({ path: path.join(ARTIFACTS, `${name}-1366.png`) });
  await page.setViewportSize({ width: 390, height: 844 });
  await sleep(150);
  await page.screenshot({ path: path.join(ARTIFACTS, `${name}-390.png`) });
  await page.setViewportSize(size);
  await sleep(100);
}
