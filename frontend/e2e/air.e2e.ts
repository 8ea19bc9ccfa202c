// What the school Wi-Fi carries: the booth and the juror's phone are devices
// on networks of the test's own making, and their links are recorded while
// the juror signs in, the teacher enables the booth, the juror checks a
// student in and the student votes. The recording holds no password and no
// choice in any readable form, and the ballot names no student; requests
// taken from it and sent again, and a vote from the booth's address by
// anything but the booth, change nothing.
import { type ChildProcess, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signIn } from './fixtures';
import {
  type ApiClient,
  type Browser,
  type Program,
  openBrowser,
  setUpElection,
  startProgram,
} from './harness';
import { type TestNetwork, canCreateNetwork, createTestNetwork } from './netns';

const juror = { user: 'mesa-aire', password: 'Clave-Del-Jurado-7q' };
const candidates = [
  { id: 'aire-cand-quintero', name: 'Lucía Quintero' },
  { id: 'aire-cand-berrio', name: 'Mateo Berrío' },
];
const student = { grade: '9', course: 'B', name: 'Tomás Ñáñez Aire' };
const other = { grade: '9', course: 'B', name: 'Tamara Ortiz Aire' };

// ---- the recording ------------------------------------------------------

/** tcpdump on one link, writing every TCP packet of the program's port as it comes. */
async function record(link: string, port: number, file: string): Promise<() => Promise<void>> {
  const child: ChildProcess = spawn(
    'tcpdump',
    ['-i', link, '-U', '-s', '0', '-w', file, 'tcp', 'port', String(port)],
    { stdio: ['ignore', 'ignore', 'pipe'] },
  );
  await new Promise<void>((listening, failed) => {
    let said = '';
    const fail = (error: Error) => {
      clearTimeout(timer);
      child.kill('SIGKILL');
      failed(error);
    };
    const timer = setTimeout(
      () => fail(new Error(`tcpdump not listening after 10 s: ${said}`)),
      10_000,
    );
    child.stderr!.on('data', (chunk: Buffer) => {
      said += chunk.toString();
      if (said.includes('listening on')) {
        clearTimeout(timer);
        listening();
      }
    });
    child.once('error', fail);
    child.once('exit', (code) => fail(new Error(`tcpdump ended with ${code}: ${said}`)));
  });
  return () =>
    new Promise<void>((stopped) => {
      if (child.exitCode !== null) return stopped();
      const force = setTimeout(() => child.kill('SIGKILL'), 5000);
      child.once('exit', () => {
        clearTimeout(force);
        stopped();
      });
      child.kill('SIGINT');
    });
}

interface Segment {
  stream: string;
  toProgram: boolean;
  seq: number;
  payload: Buffer;
}

/** The TCP payloads of a pcap file of Ethernet frames (24-byte header, 16 per record). */
function readPcap(file: string, port: number): Segment[] {
  const data = readFileSync(file);
  expect(data.readUInt32LE(0)).toBe(0xa1b2c3d4);
  expect(data.readUInt32LE(20), 'Ethernet frames').toBe(1);
  const segments: Segment[] = [];
  for (let at = 24; at + 16 <= data.length;) {
    const length = data.readUInt32LE(at + 8);
    const frame = data.subarray(at + 16, at + 16 + length);
    at += 16 + length;
    if (frame.readUInt16BE(12) !== 0x0800) continue; // IPv4 only
    const ip = frame.subarray(14);
    if (ip[9] !== 6) continue;
    const tcp = ip.subarray((ip[0] & 0x0f) * 4, ip.readUInt16BE(2));
    const payload = tcp.subarray((tcp[12] >> 4) * 4);
    if (payload.length === 0) continue;
    const from = `${ip.subarray(12, 16).join('.')}:${tcp.readUInt16BE(0)}`;
    const to = `${ip.subarray(16, 20).join('.')}:${tcp.readUInt16BE(2)}`;
    segments.push({
      stream: `${from}>${to}`,
      toProgram: tcp.readUInt16BE(2) === port,
      seq: tcp.readUInt32BE(4),
      payload,
    });
  }
  return segments;
}

/** Each direction of each connection as one run of bytes, retransmissions laid over. */
function streams(segments: Segment[]): { toProgram: boolean; bytes: Buffer }[] {
  const byStream = new Map<string, Segment[]>();
  for (const segment of segments) {
    byStream.set(segment.stream, [...(byStream.get(segment.stream) ?? []), segment]);
  }
  return [...byStream.values()].map((list) => {
    const base = Math.min(...list.map((s) => s.seq));
    const end = Math.max(...list.map((s) => s.seq - base + s.payload.length));
    const bytes = Buffer.alloc(end);
    for (const s of list) s.payload.copy(bytes, s.seq - base);
    return { toProgram: list[0].toProgram, bytes };
  });
}

interface Recorded {
  method: string;
  path: string;
  head: string;
  body: Buffer;
  /** The request as it crossed the air, head and body. */
  raw: Buffer;
}

/** The HTTP requests of a stream towards the program. */
function requestsOf(bytes: Buffer): Recorded[] {
  const found: Recorded[] = [];
  for (let at = 0; at < bytes.length;) {
    const end = bytes.indexOf('\r\n\r\n', at);
    if (end < 0) break;
    const head = bytes.subarray(at, end).toString('latin1');
    const length = Number(/\r\ncontent-length:\s*(\d+)/i.exec(head)?.[1] ?? 0);
    const [method, path] = head.split(' ');
    const body = bytes.subarray(end + 4, end + 4 + length);
    found.push({ method, path, head, body, raw: bytes.subarray(at, end + 4 + length) });
    at = end + 4 + length;
  }
  return found;
}

/** A text as it could be read on the air: plain, JSON-escaped, URL-encoded, base64. */
function readableForms(secret: string): string[] {
  const bytes = Buffer.from(secret, 'utf8');
  const jsonAscii = JSON.stringify(secret)
    .slice(1, -1)
    .replace(/[^\x20-\x7e]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
  const forms = [
    secret,
    JSON.stringify(secret).slice(1, -1),
    jsonAscii,
    encodeURIComponent(secret),
    encodeURIComponent(secret).replace(/%20/g, '+'),
  ];
  // Base64 of the text wherever it starts: the characters that only its bytes decide.
  for (const shift of [0, 1, 2]) {
    const encoded = Buffer.concat([Buffer.alloc(shift), bytes]).toString('base64');
    const core = encoded.slice(
      Math.ceil(shift / 3) * 4,
      Math.floor((shift + bytes.length) / 3) * 4,
    );
    forms.push(core, core.replace(/\+/g, '-').replace(/\//g, '_'));
  }
  return forms.filter((form) => form.length >= 6);
}

/** The secrets of `secrets` found in `bytes`, in any readable form. */
function found(bytes: Buffer, secrets: string[]): string[] {
  const text = bytes.toString('latin1');
  const utf8 = bytes.toString('utf8');
  return secrets.filter((secret) =>
    readableForms(secret).some(
      (form) => text.includes(Buffer.from(form).toString('latin1')) || utf8.includes(form),
    ),
  );
}

// ---- sending things again ---------------------------------------------

/** Sends `raw` as it is from inside `network` and gives the reply's head. */
function sendRaw(raw: Buffer, host: string, port: number, network: TestNetwork): string {
  const file = join(scratch, `raw-${Math.random().toString(36).slice(2)}`);
  writeFileSync(file, raw);
  const script = `
    const net = require('node:net'); const fs = require('node:fs');
    const socket = net.connect(${port}, '${host}', () => socket.write(fs.readFileSync('${file}')));
    let got = Buffer.alloc(0);
    socket.on('data', (d) => {
      got = Buffer.concat([got, d]);
      if (got.includes('\\r\\n\\r\\n')) { process.stdout.write(got.toString('latin1').split('\\r\\n\\r\\n')[0]); socket.destroy(); }
    });
    setTimeout(() => socket.destroy(), 5000).unref();`;
  return network.run(process.execPath, '-e', script);
}

function curl(network: TestNetwork, url: string, body: string): string {
  const file = join(scratch, `body-${Math.random().toString(36).slice(2)}`);
  writeFileSync(file, body);
  return network.run(
    'curl',
    '-s',
    '--max-time',
    '5',
    '-D',
    '-',
    '-o',
    '/dev/null',
    '-X',
    'POST',
    '-H',
    'Content-Type: application/json',
    '--data-binary',
    `@${file}`,
    url,
  );
}

const statusOf = (head: string) => Number(head.split(' ')[1]);
const refusalOf = (head: string) => /\r\npelmora-error:\s*(\S+)/i.exec(head)?.[1] ?? null;

// ---- the rig ----------------------------------------------------------

let scratch = '';
let program: Program;
let admin: ApiClient;
let recoveryCode = '';
let boothNet: TestNetwork;
let phoneNet: TestNetwork;
const browsers: Browser[] = [];

beforeAll(async () => {
  if (!canCreateNetwork()) return;
  scratch = mkdtempSync(join(tmpdir(), 'pelmora-air-'));
  program = await startProgram();
  admin = program.api();
  ({ recoveryCode } = await admin.must('POST', '/api/account', {
    user: 'docente',
    password: 'Clave-Del-Docente-3z',
  }));
  await admin.must('POST', '/api/login', { user: 'docente', password: 'Clave-Del-Docente-3z' });
  const positions = [{ id: 'aire-personero', name: 'Personero', scope: 'all', candidates }];
  const students = [student, other];
  await setUpElection(admin, { title: 'Consejo al aire', positions, students, checkIn: true });
  await admin.must('POST', '/api/users', { ...juror, role: 'jurado' });
  boothNet = createTestNetwork(1);
  phoneNet = createTestNetwork(2);
});

afterAll(async () => {
  for (const browser of browsers) await browser.close().catch(() => undefined);
  await program?.stop();
  boothNet?.remove();
  phoneNet?.remove();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

describe.skipIf(!canCreateNetwork())('the school Wi-Fi', () => {
  it('carries no secret and no choice, and what it carried does nothing when sent again', async () => {
    const { port } = program;
    const boothPcap = join(scratch, 'booth.pcap');
    const phonePcap = join(scratch, 'phone.pcap');
    const stopBooth = await record(boothNet.hostLink, port, boothPcap);
    const stopPhone = await record(phoneNet.hostLink, port, phonePcap);

    const booth = await openBrowser(boothNet.chromiumPath);
    browsers.push(booth);
    await booth.page.goto(`http://${boothNet.hostAddress}:${port}/votar`);
    await booth.page
      .getByRole('heading', { name: 'Este dispositivo aún no es un puesto de votación' })
      .waitFor();

    const phone = await openBrowser(phoneNet.chromiumPath);
    browsers.push(phone);
    await phone.page.setViewportSize({ width: 360, height: 740 });
    await signIn(phone.page, `http://${phoneNet.hostAddress}:${port}`, juror.user, juror.password);
    await phone.page.getByRole('heading', { name: 'Mesa' }).waitFor();

    // The teacher enables the booth, which had said hello: it is paired at once.
    await admin.must('POST', '/api/stations', { ip: boothNet.clientAddress, label: 'Tableta 1' });
    await booth.page.getByRole('heading', { name: 'Espera a que el jurado te habilite' }).waitFor({
      timeout: 8000,
    });
    const health = await admin.must('GET', '/api/stations/health');
    expect(health.stations).toMatchObject([{ ip: boothNet.clientAddress, paired: true }]);

    await phone.page.getByLabel('Buscar estudiante').fill('Tomás');
    const row = phone.page.locator('.jury-student').filter({ hasText: student.name });
    await row.getByRole('button', { name: 'Habilitar' }).click();
    await phone.page.getByText(`Habilitado: ${student.name}`, { exact: false }).waitFor();

    await booth.page
      .getByRole('heading', { name: `Hola, ${student.name} (9-B)` })
      .waitFor({ timeout: 6000 });
    await booth.page.getByRole('button', { name: 'Comenzar' }).click();
    await booth.page.getByRole('button', { name: /Lucía Quintero/ }).click();
    await booth.page.getByRole('button', { name: 'Confirmar voto' }).click();
    await booth.page.getByRole('heading', { name: '¡Voto registrado!' }).waitFor();
    await stopBooth();
    await stopPhone();

    const { roll } = await admin.must('GET', '/api/roll');
    const studentId: string = roll.find((s: any) => s.name === student.name).id;
    const recorded = [...streams(readPcap(boothPcap, port)), ...streams(readPcap(phonePcap, port))];
    const everything = Buffer.concat(recorded.map((s) => s.bytes));
    const requests = recorded.filter((s) => s.toProgram).flatMap((s) => requestsOf(s.bytes));
    const sealed = requests.filter((r) => r.path === '/api/sealed');
    expect(
      sealed.length,
      'the hello, the sign-in and the ballot went sealed',
    ).toBeGreaterThanOrEqual(3);

    // The reader reads it all: the ballot's candidates reach the booth, and
    // the check-in names its student, in the open.
    const checkIn = requests.find((r) => r.method === 'POST' && r.path === '/api/checkins');
    expect(found(everything, [candidates[0].name, candidates[1].id])).toHaveLength(2);
    expect(found(checkIn!.body, [studentId])).toEqual([studentId]);

    expect(found(everything, [juror.password, recoveryCode, 'Clave-Del-Docente-3z'])).toEqual([]);
    expect(everything.toString('latin1')).not.toMatch(/sesion=/i);
    for (const request of sealed) {
      expect(found(request.raw, [studentId, student.name])).toEqual([]);
    }
    const choices = candidates.flatMap((c) => [c.id, c.name]);
    for (const request of requests) expect(found(request.body, choices)).toEqual([]);
    expect(requests.some((r) => r.path.startsWith('/api/vote'))).toBe(false);

    // The juror's check-in, sent again as it was recorded: from the phone's
    // own network and from the booth's, refused before it is read.
    expect(checkIn?.head).toMatch(/\r\npelmora-channel: /i);
    // Who is checked in where (the table also carries the clock and signs of life).
    const table = async () =>
      (await admin.must('GET', '/api/checkins')).stations.map((s: any) => [
        s.ip,
        s.studentId,
        s.since,
      ]);
    const tableBefore = await table();
    for (const [host, network] of [
      [phoneNet.hostAddress, phoneNet],
      [boothNet.hostAddress, boothNet],
    ] as const) {
      const head = sendRaw(checkIn!.raw, host, port, network);
      expect([statusOf(head), refusalOf(head)]).toEqual([401, 'channel-replayed']);
    }
    expect(await table()).toEqual(tableBefore);

    // A laptop at the booth's address: the juror checked the next student
    // in there, yet neither a plain vote nor the recorded sealed one counts.
    const otherId: string = roll.find((s: any) => s.name === other.name).id;
    await admin.must('POST', '/api/checkins', {
      studentId: otherId,
      station: boothNet.clientAddress,
    });
    const vote = JSON.stringify({
      studentId: otherId,
      choices: { 'aire-personero': candidates[1].id },
      castKey: 'A'.repeat(32),
    });
    const origin = `http://${boothNet.hostAddress}:${port}`;
    const plain = curl(boothNet, `${origin}/api/vote`, vote);
    expect([statusOf(plain), refusalOf(plain)]).toEqual([403, 'pairing-required']);
    const ballot = sealed.filter((r) => r.head.includes(boothNet.hostAddress)).at(-1)!;
    curl(boothNet, `${origin}/api/sealed`, ballot.body.toString('utf8'));
    const [election] = (await admin.must('GET', '/api/elections')).elections;
    expect([election.votes, election.voters]).toEqual([1, 1]);
    const after = (await admin.must('GET', '/api/roll')).roll;
    expect(after.filter((s: any) => s.hasVoted).map((s: any) => s.name)).toEqual([student.name]);
  });
});
