// The page's server under load, on the loopback address, bounded in count and time:
//   1. 100 clients that send one header line a second and one that sends 100 MB of
//      header lines (reconnecting whenever the server closes on it): a request with the
//      token is still answered within 1 s, the server grows by less than 64 MiB, and the
//      slow clients are cut off at the deadline for a request head;
//   2. 600 clients that connect and send nothing, each reconnecting when the server
//      drops it, more than the server's cap of 512 connections: a request with the token
//      is still answered within 1 s;
//   3. 20 bursts of 200 connections: every one is answered;
//   4. heads that frame a body two ways, or a second Host, are answered 400; the page
//      carries its Content-Security-Policy;
//   5. previews on six targets at once, with --max-jobs 2: no more than two run at once,
//      the others are refused with 429;
//   6. 50 previews: the server's memory ends within 20 MiB of where it was after the first;
//   7. a valid 256 MB transfer file of over a million rows uploaded, then its classes
//      counted, and a 256 MB upload of one long text: the server grows by less than
//      64 MiB in each.
// Memory is the resident size of the server process (VmRSS), started here as a child.
// Usage: node server_load.mjs IMPEXP WORK_DIR
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

const [impexp, work] = process.argv.slice(2);
const MiB = 1 << 20;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
let server;
let port, token;  // of the server under test
// The whole test stops by itself, whatever hangs.
const guard = setTimeout(() => {
  console.error('load: over the time limit');
  if (server) server.kill('SIGKILL');
  process.exit(1);
}, 330_000);

function rssBytes(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) * 1024;
}

// The peak resident size while `work` runs, sampled every 50 ms.
async function peakDuring(pid, work) {
  let peak = rssBytes(pid);
  const timer = setInterval(() => { peak = Math.max(peak, rssBytes(pid)); }, 50);
  try { await work(); } finally { clearInterval(timer); }
  return Math.max(peak, rssBytes(pid));
}

// One request on a connection of its own; resolves with {status, body, ms} or status 0.
function request(port, token, method, target, body, timeoutMs = 10_000) {
  return new Promise((resolve) => {
    const started = Date.now();
    const socket = net.connect(port, '127.0.0.1');
    let data = Buffer.alloc(0);
    const done = (status) => {
      socket.destroy();
      const text = data.toString('utf8');
      resolve({ status, body: text.slice(text.indexOf('\r\n\r\n') + 4), ms: Date.now() - started });
    };
    socket.setTimeout(timeoutMs, () => done(0));
    socket.on('error', () => done(0));
    socket.on('data', (chunk) => { data = Buffer.concat([data, chunk]); });
    socket.on('end', () => {
      const m = /^HTTP\/1\.1 (\d{3})/.exec(data.toString('latin1', 0, 12));
      done(m ? Number(m[1]) : 0);
    });
    const payload = body === undefined ? '' : JSON.stringify(body);
    socket.write(`${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n` +
      `X-Impexp-Token: ${token}\r\n` +
      (body === undefined ? '' : `Content-Type: application/json\r\nContent-Length: ${Buffer.byteLength(payload)}\r\n`) +
      `\r\n${payload}`);
  });
}

async function main() {
  fs.rmSync(work, { recursive: true, force: true });
  const data = path.join(work, 'data');
  fs.mkdirSync(data, { recursive: true });
  for (const args of [['sample', path.join(data, 'source.db'), '--employees', '300', '-q'],
                      ['sample', path.join(data, 'large.db'), '--employees', '3000', '-q'],
                      ['init', path.join(data, 'target.db')]])
    assert.equal(spawnSync(impexp, args).status, 0, args.join(' '));

  server = spawn(impexp, ['serve', '--data', data, '--port', '0', '--max-jobs', '2'],
                 { stdio: ['ignore', 'pipe', 'inherit'] });
  const address = await new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+)/.exec(out);
      if (m) resolve({ port: Number(m[1]), token: m[2] });
    });
    server.on('exit', () => reject(new Error('the server ended: ' + out)));
  });
  ({ port, token } = address);
  const pid = server.pid;
  const places = () => request(port, token, 'GET', '/api/places');
  assert.equal((await places()).status, 200);

  // 1. Slow clients and an endless head.
  const before = rssBytes(pid);
  const slow = [];
  let slowClosed = 0;
  for (let i = 0; i < 100; ++i) {
    const s = net.connect(port, '127.0.0.1');
    s.on('error', () => {});
    s.on('close', () => { ++slowClosed; });
    s.write('GET /api/places HTTP/1.1\r\nHost: 127.0.0.1\r\n');
    slow.push(s);
  }
  const trickle = setInterval(() => { for (const s of slow) if (!s.destroyed) s.write('X-Slow: 1\r\n'); }, 1000);
  let flooded = 0;
  let floodStop = false;
  const line = Buffer.from('X-Flood: ' + 'a'.repeat(1000) + '\r\n');
  const flood = (async () => {
    while (!floodStop && flooded < 100 * MiB) {
      await new Promise((resolve) => {
        const s = net.connect(port, '127.0.0.1');
        s.on('error', resolve);
        s.on('close', resolve);
        s.on('connect', () => {
          s.write('GET /api/places HTTP/1.1\r\nHost: 127.0.0.1\r\n');
          const pump = () => {
            while (!floodStop && flooded < 100 * MiB && !s.destroyed) {
              flooded += line.length;
              if (!s.write(line)) return s.once('drain', pump);
            }
            s.destroy();
          };
          pump();
        });
      });
    }
  })();
  const latencies = [];
  const peak1 = await peakDuring(pid, async () => {
    for (let i = 0; i < 8; ++i) {
      await sleep(400);
      const r = await places();
      assert.equal(r.status, 200, 'a request with the token during the attack');
      latencies.push(r.ms);
    }
  });
  floodStop = true;
  await flood;
  // The deadline for a request head (10 s from the connection) cuts the slow clients off.
  const deadline = Date.now() + 15_000;
  while (slowClosed < 100 && Date.now() < deadline) await sleep(200);
  clearInterval(trickle);
  for (const s of slow) s.destroy();
  const growth = peak1 - before;
  console.log(`load: slow clients 100, header lines sent ${(flooded / MiB).toFixed(0)} MB; ` +
    `token request answered in at most ${Math.max(...latencies)} ms; server grew by ` +
    `${(growth / MiB).toFixed(1)} MiB (from ${(before / MiB).toFixed(1)} MiB); slow clients ` +
    `cut off by the head deadline: ${slowClosed}/100`);
  assert.ok(Math.max(...latencies) < 1000, 'answered within 1 s');
  assert.ok(growth < 64 * MiB, 'grew by less than 64 MiB');
  assert.equal(slowClosed, 100, 'every slow client cut off');

  // 2. Silent clients beyond the connection cap, each reconnecting when dropped.
  let silentStop = false;
  let silentDropped = 0;
  const silentOpen = new Set();
  const silent = () => {
    if (silentStop) return;
    const s = net.connect(port, '127.0.0.1');
    silentOpen.add(s);
    s.on('error', () => {});
    s.on('close', () => {
      silentOpen.delete(s);
      if (silentStop) return;
      ++silentDropped;
      silent();
    });
  };
  for (let i = 0; i < 600; ++i) silent();
  await sleep(1000);
  const silentLatencies = [];
  let silentAnswered = 0;
  for (let i = 0; i < 8; ++i) {
    await sleep(250);
    const r = await places();
    if (r.status === 200) ++silentAnswered;
    assert.equal(r.status, 200, 'a request with the token while the cap is full of silent clients');
    silentLatencies.push(r.ms);
  }
  silentStop = true;
  for (const s of silentOpen) s.destroy();
  console.log(`load: silent clients 600 over the cap of 512; token requests answered ` +
    `${silentAnswered}/8, in at most ${Math.max(...silentLatencies)} ms; silent connections ` +
    `dropped: ${silentDropped}`);
  assert.ok(Math.max(...silentLatencies) < 1000, 'answered within 1 s');
  await sleep(500);

  // 3. Bursts.
  let answered = 0;
  for (let burst = 0; burst < 20; ++burst) {
    const replies = await Promise.all(Array.from({ length: 200 }, () => places()));
    answered += replies.filter((r) => r.status === 200).length;
  }
  console.log(`load: bursts 20 x 200 connections, answered ${answered}/4000`);
  assert.equal(answered, 4000);

  // 4. Framing and the page's headers.
  // Each would create a database if its body were read by its Content-Length.
  const framed = (headers, body) => `POST /api/databases HTTP/1.1\r\nHost: 127.0.0.1\r\n` +
    `X-Impexp-Token: ${token}\r\nContent-Type: application/json\r\n${headers}` +
    `Connection: close\r\n\r\n${body}`;
  const json = (name) => JSON.stringify({ name });
  const framing = [
    ['a second Host', `GET /api/places HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n` +
      `X-Impexp-Token: ${token}\r\nConnection: close\r\n\r\n`],
    ['xchunked beside a length', framed(`Transfer-Encoding: xchunked\r\n` +
      `Content-Length: ${json('f1').length}\r\n`, json('f1'))],
    ['chunked, identity beside a length', framed(`Transfer-Encoding: chunked, identity\r\n` +
      `Content-Length: ${json('f2').length}\r\n`, json('f2'))],
    ['a chunk size beyond 64 bits', framed('Transfer-Encoding: chunked\r\n',
      `1ffffffffffffffff\r\n${json('f3')}\r\n0\r\n\r\n`)],
  ];
  let framingRefused = 0;
  for (const [what, raw] of framing) {
    const reply = await rawRequest(port, raw);
    if (reply.status === 400 && /not a well-formed HTTP request/.test(reply.body)) ++framingRefused;
    assert.equal(reply.status, 400, what);
    assert.match(reply.body, /not a well-formed HTTP request/, what);
  }
  const page = await rawRequest(port, `GET /?token=${token} HTTP/1.1\r\nHost: 127.0.0.1\r\n` +
    `Connection: close\r\n\r\n`);
  assert.equal(page.status, 200);
  assert.match(page.head, /\r\nContent-Security-Policy: [^\r]*frame-ancestors 'none'/i);
  assert.match(page.head, /\r\nContent-Security-Policy: [^\r]*script-src 'self'/i);
  const csp = /\r\nContent-Security-Policy: ([^\r]*)/i.exec(page.head);
  console.log(`load: framing: ${framingRefused}/${framing.length} heads framed two ways answered ` +
    `400; the page's Content-Security-Policy: ${csp ? csp[1] : 'none'}`);

  // 5. Previews on six targets at once, over the limit of two running jobs.
  for (let i = 1; i <= 6; ++i)
    assert.equal((await request(port, token, 'POST', '/api/databases', { name: `t${i}.db` })).status,
                 200);
  const started = await Promise.all(Array.from({ length: 6 }, (_, i) =>
    request(port, token, 'POST', '/api/jobs', { mode: 'preview',
      source: { kind: 'file', name: 'large.db' }, target: { kind: 'file', name: `t${i + 1}.db` },
      class: 1 })));
  const refusedJobs = started.filter((r) => r.status === 429);
  assert.ok(started.every((r) => r.status === 200 || r.status === 429),
            started.map((r) => r.status).join(' '));
  for (const r of refusedJobs) assert.match(r.body, /--max-jobs/);
  let mostRunning = 0;
  for (;;) {
    const jobs = JSON.parse((await request(port, token, 'GET', '/api/jobs')).body).jobs;
    const running = jobs.filter((j) => j.phase !== 'done' && j.phase !== 'failed').length;
    mostRunning = Math.max(mostRunning, running);
    if (running === 0) break;
    await sleep(50);
  }
  console.log(`load: 6 previews at once with --max-jobs 2: ${started.length - refusedJobs.length} ` +
    `started, ${refusedJobs.length} refused with 429; at most ${mostRunning} running`);
  assert.ok(refusedJobs.length >= 1, 'jobs beyond the limit are refused');
  assert.ok(mostRunning <= 2, 'no more than two running');

  // 6. Previews, before the upload: what the allocator keeps of the upload's check for a
  // while would otherwise be returned during them and blur what they leave behind.
  const preview = { mode: 'preview', source: { kind: 'file', name: 'source.db' },
                    target: { kind: 'file', name: 'target.db' }, class: 1 };
  let afterFirst = 0;
  for (let i = 0; i < 50; ++i) {
    const started = await request(port, token, 'POST', '/api/jobs', preview);
    assert.equal(started.status, 200, started.body);
    const id = JSON.parse(started.body).id;
    for (;;) {
      const status = JSON.parse((await request(port, token, 'GET', `/api/jobs/${id}`)).body);
      if (status.phase === 'done') break;
      assert.notEqual(status.phase, 'failed', status.error);
      await sleep(20);
    }
    if (i === 0) afterFirst = rssBytes(pid);
  }
  const afterLast = rssBytes(pid);
  console.log(`load: 50 previews; server ${(afterFirst / MiB).toFixed(1)} MiB after the first, ` +
    `${(afterLast / MiB).toFixed(1)} MiB after the last`);
  assert.ok(Math.abs(afterLast - afterFirst) < 20 * MiB, 'within 20 MiB of after the first');

  // 7. A valid 256 MB transfer file, made as it is sent: the server streams it to a file,
  // checks it without keeping its rows and takes it.
  const uploadBytes = 256_000_000;
  const beforeUpload = rssBytes(pid);
  let uploadStatus = 0;
  const head = Buffer.from('{\n  "format": "impexp-transfer",\n  "version": "1.0",\n' +
    '  "origin": {"payroll_class": 1, "exported_at": "2026-01-02T03:04:05.000Z", ' +
    '"sections": ["Emp"], "impexp_version": "0.1.0"},\n  "recordsets": [\n    {"key": "Emp", ' +
    '"columns": [{"name": "FItemID", "type": 3}, {"name": "FName", "type": 202}], "rows": [\n');
  const tail = Buffer.from('\n    ]}\n  ]\n}\n');
  // Rows of one length (ids of eight digits), so the body's length is known beforehand.
  const row = (id) => `[${id}, "员工 ${id} Zoë${' '.repeat(160)}"]`;
  const firstId = 10_000_000;
  const rowBytes = Buffer.byteLength(row(firstId)) + 2;  // with the ",\n" between rows
  const rowCount = Math.floor((uploadBytes - head.length - tail.length + 2) / rowBytes);
  const bodyBytes = head.length + tail.length + rowCount * rowBytes - 2;
  const peak3 = await peakDuring(pid, () => upload('big.json', bodyBytes, (s) => {
    s.write(head);
    let next = 0;  // rows are made a few thousand at a time, as the socket drains
    const pump = () => {
      while (next < rowCount) {
        const first = next, rows = [];
        for (const end = Math.min(rowCount, first + 4096); next < end; ++next)
          rows.push(row(firstId + next));
        if (!s.write((first > 0 ? ',\n' : '') + rows.join(',\n'))) return s.once('drain', pump);
      }
      s.end(tail);
    };
    pump();
  }).then((status) => { uploadStatus = status; }));
  const uploadGrowth = peak3 - beforeUpload;
  console.log(`load: upload of a ${(bodyBytes / 1e6).toFixed(0)} MB transfer file (${rowCount} ` +
    `rows) answered ${uploadStatus}; server grew by ${(uploadGrowth / MiB).toFixed(1)} MiB ` +
    `(peak ${(peak3 / MiB).toFixed(1)} MiB)`);
  assert.equal(uploadStatus, 200, 'the transfer file is taken');
  assert.ok(uploadGrowth < 64 * MiB, 'grew by less than 64 MiB during a 256 MB upload');

  // Its classes, counted as the file is read, without keeping its rows.
  const beforeClasses = rssBytes(pid);
  let classes;
  const peakClasses = await peakDuring(pid, async () => {
    classes = await request(port, token, 'GET', `/api/classes?kind=transfer&name=big.json`,
                            undefined, 60_000);
  });
  assert.equal(classes.status, 200, classes.body);
  const employees = JSON.parse(classes.body).classes[0].employees;
  const classesGrowth = peakClasses - beforeClasses;
  console.log(`load: classes of the ${rowCount}-row transfer file: ${employees} employees; server ` +
    `grew by ${(classesGrowth / MiB).toFixed(1)} MiB`);
  assert.equal(employees, rowCount);
  assert.ok(classesGrowth < 64 * MiB, 'grew by less than 64 MiB counting the classes');

  // One long text: refused once it is longer than any value may be, in bounded memory.
  const textHead = Buffer.from('{"format": "impexp-transfer", "version": "1.0", "origin": ' +
    '{"payroll_class": 1}, "recordsets": [{"key": "Emp", "columns": [{"name": "FNote", ' +
    '"type": 202}], "rows": [["');
  const textTail = Buffer.from('"]]}]}\n');
  const textBytes = 256_000_000;
  const filler = Buffer.alloc(1 << 20, 'a');
  let textStatus = 0, textReply = '';
  const beforeText = rssBytes(pid);
  const peakText = await peakDuring(pid, () => upload('long.json', textBytes, (s) => {
    s.write(textHead);
    let left = textBytes - textHead.length - textTail.length;
    const pump = () => {
      while (left > 0) {
        const piece = filler.subarray(0, Math.min(left, filler.length));
        left -= piece.length;
        if (!s.write(piece)) return s.once('drain', pump);
      }
      s.end(textTail);
    };
    pump();
  }, (reply) => { textReply = reply; }).then((status) => { textStatus = status; }));
  const textGrowth = peakText - beforeText;
  console.log(`load: upload of ${(textBytes / 1e6).toFixed(0)} MB holding one text answered ` +
    `${textStatus}; server grew by ${(textGrowth / MiB).toFixed(1)} MiB`);
  assert.equal(textStatus, 422, textReply);
  assert.match(textReply, /a text longer than 4 MB/);
  assert.ok(textGrowth < 64 * MiB, 'grew by less than 64 MiB checking one long text');

  server.kill('SIGTERM');
  clearTimeout(guard);
}

// An upload of `bytes` bytes, written by `send(socket)`; resolves with the status.
function upload(name, bytes, send, onReply = () => {}) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1');
    let reply = '';
    s.on('data', (c) => { reply += c; });
    s.on('error', () => resolve(0));
    s.on('close', () => {
      const m = /^HTTP\/1\.1 (\d{3})/.exec(reply);
      onReply(reply);
      resolve(m ? Number(m[1]) : 0);
    });
    s.write(`POST /api/upload?name=${name} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n` +
      `X-Impexp-Token: ${token}\r\nContent-Type: application/octet-stream\r\n` +
      `Content-Length: ${bytes}\r\n\r\n`);
    send(s);
  });
}

// Raw bytes on a connection of their own; resolves with {status, head}.
function rawRequest(port, raw) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1');
    let data = '';
    const done = () => {
      s.destroy();
      const m = /^HTTP\/1\.1 (\d{3})/.exec(data);
      const end = data.indexOf('\r\n\r\n');
      resolve({ status: m ? Number(m[1]) : 0, head: data.slice(0, end + 2), body: data.slice(end + 4) });
    };
    s.setTimeout(10_000, done);
    s.on('error', done);
    s.on('data', (c) => { data += c; });
    s.on('end', done);
    s.write(raw);
  });
}

main().catch((e) => {
  console.error(e);
  if (server) server.kill('SIGKILL');
  process.exit(1);
});
