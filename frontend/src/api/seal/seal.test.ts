// @vitest-environment node
import { createHash, createHmac } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { chacha20poly1305 } from '@noble/ciphers/chacha.js';
import { x25519 as nobleX25519 } from '@noble/curves/ed25519.js';
import { bytesToHex, hexToBytes } from '@noble/hashes/utils.js';
import { describe, expect, it } from 'vitest';
import { fromBase64Url, toBase64Url, utf8Text, utf8ToBytes } from './bytes';
import { channelHeader } from './channel';
import { type Context, setupBaseR, setupBaseS } from './hpke';
import {
  type InnerReply,
  type ProgramKey,
  replyKeys,
  requestInfo,
  responseLabel,
  sealRequest,
} from './sealed';
import { voteBody, votePadTo } from './vote';

const vectors = JSON.parse(
  readFileSync(
    new URL('../../../../tests/fixtures/hpke_x25519_chacha20poly1305.json', import.meta.url),
    'utf8',
  ),
);
const hex = (bytes: Uint8Array) => bytesToHex(bytes);
const info = hexToBytes(vectors.info);
const none = new Uint8Array(0);

describe('HPKE, base mode, against the published vectors', () => {
  const sender = setupBaseS(hexToBytes(vectors.pkRm), info, hexToBytes(vectors.skEm));
  const receiver = setupBaseR(hexToBytes(vectors.enc), hexToBytes(vectors.skRm), info)!;

  it('derives the encapsulated key and the key schedule on both sides', () => {
    expect(hex(sender.enc)).toBe(vectors.enc);
    for (const context of [sender.context, receiver]) {
      const s = context.schedule;
      expect([
        hex(s.sharedSecret),
        hex(s.keyScheduleContext),
        hex(s.secret),
        hex(s.key),
        hex(s.baseNonce),
        hex(s.exporterSecret),
      ]).toEqual([
        vectors.shared_secret,
        vectors.key_schedule_context,
        vectors.secret,
        vectors.key,
        vectors.base_nonce,
        vectors.exporter_secret,
      ]);
    }
  });

  it('seals and opens at every listed sequence number, and exports', () => {
    const s = setupBaseS(hexToBytes(vectors.pkRm), info, hexToBytes(vectors.skEm)).context;
    const r = setupBaseR(hexToBytes(vectors.enc), hexToBytes(vectors.skRm), info)!;
    const listed = new Map<number, any>(vectors.encryptions.map((e: any) => [e.seq, e]));
    const sealed: string[] = [];
    const opened: string[] = [];
    for (let seq = 0; seq <= Math.max(...listed.keys()); seq++) {
      const v = listed.get(seq);
      if (!v) {
        // Both sides step over one message of their own.
        expect(r.open(none, s.seal(none, none))).not.toBeNull();
        continue;
      }
      sealed.push(hex(s.seal(hexToBytes(v.aad), hexToBytes(v.pt))));
      opened.push(hex(r.open(hexToBytes(v.aad), hexToBytes(v.ct)) ?? none));
    }
    expect(sealed).toEqual(vectors.encryptions.map((e: any) => e.ct));
    expect(opened).toEqual(vectors.encryptions.map((e: any) => e.pt));
    for (const context of [s, r]) {
      expect(
        vectors.exports.map((e: any) => hex(context.export(hexToBytes(e.exporter_context), e.L))),
      ).toEqual(vectors.exports.map((e: any) => e.exported_value));
    }
  });

  it('refuses a public key of low order', () => {
    expect(() => setupBaseS(new Uint8Array(32), info)).toThrow();
    expect(setupBaseR(new Uint8Array(32), hexToBytes(vectors.skRm), info)).toBeNull();
    expect(setupBaseR(new Uint8Array(31), hexToBytes(vectors.skRm), info)).toBeNull();
  });
});

// The program's side, written here from the primitives: it opens a sealed
// request and seals its reply.
function programOf(secret = crypto.getRandomValues(new Uint8Array(32))) {
  const publicKey = nobleX25519.getPublicKey(secret);
  const key: ProgramKey = {
    id: toBase64Url(createHash('sha256').update(publicKey).digest()).slice(0, 12),
    key: publicKey,
  };
  return {
    key,
    /** The inner request and a way to answer it; null when the envelope does not open. */
    open(body: string) {
      const { enc, ct } = JSON.parse(body);
      const encBytes = fromBase64Url(enc)!;
      const context = setupBaseR(encBytes, secret, requestInfo);
      const plaintext = context?.open(none, fromBase64Url(ct) ?? none);
      if (!context || !plaintext) return null;
      const text = utf8Text(plaintext)!;
      return {
        length: plaintext.length,
        inner: JSON.parse(text),
        channelKey: context.export(utf8ToBytes('pelmora channel v1'), 32),
        reply(inner: InnerReply) {
          const nonce = crypto.getRandomValues(new Uint8Array(32));
          const keys = replyKeys(encBytes, context.export(responseLabel, 32), nonce);
          const headers = Object.keys(inner.headers).length ? { headers: inner.headers } : {};
          const text = JSON.stringify({ status: inner.status, ...headers, body: inner.body });
          const sealed = chacha20poly1305(keys.key, keys.nonce).encrypt(utf8ToBytes(text));
          return { nonce: toBase64Url(nonce), ct: toBase64Url(sealed) };
        },
      };
    },
  };
}

const tampered = (text: string, change: (bytes: Uint8Array) => Uint8Array) =>
  toBase64Url(change(fromBase64Url(text)!));
const flipLast = (bytes: Uint8Array) => {
  const copy = bytes.slice();
  copy[copy.length - 1] ^= 1;
  return copy;
};
const dropLast = (bytes: Uint8Array) => bytes.slice(0, -1);

describe('a sealed request and its reply', () => {
  const program = programOf();
  const request = {
    method: 'POST',
    path: '/api/login?x=1',
    body: '{"user":"ana","password":"clave ñ \\" secreta"}',
    channel: 'abc.1.def',
  };

  it('reach the program and come back whole, padded to whole blocks', () => {
    const sealed = sealRequest(program.key, request);
    expect(JSON.parse(sealed.body).key).toBe(program.key.id);
    expect(sealed.body).not.toContain('ana');
    const opened = program.open(sealed.body)!;
    expect(opened.length).toBe(512);
    expect(opened.inner).toEqual({
      method: 'POST',
      path: '/api/login?x=1',
      headers: { 'pelmora-channel': 'abc.1.def' },
      body: request.body,
    });
    expect(hex(sealed.channelKey())).toBe(hex(opened.channelKey));
    const answer = {
      status: 409,
      headers: { 'pelmora-channel': 'canal-1', 'pelmora-error': 'pairing' },
      body: '{"error":"ya votó ñ"}',
    };
    expect(sealed.openReply(opened.reply(answer))).toEqual(answer);
    const plain = { status: 200, headers: {}, body: '' };
    expect(sealed.openReply(opened.reply(plain))).toEqual(plain);
  });

  it('opens nowhere once changed, cut short or sent to another key', () => {
    const { body } = sealRequest(program.key, request);
    const envelope = JSON.parse(body);
    for (const change of [flipLast, dropLast]) {
      expect(
        program.open(JSON.stringify({ ...envelope, ct: tampered(envelope.ct, change) })),
      ).toBeNull();
      expect(
        program.open(JSON.stringify({ ...envelope, enc: tampered(envelope.enc, change) })),
      ).toBeNull();
    }
    expect(programOf().open(body)).toBeNull();
  });

  it('takes no reply that was changed, cut short or meant for another request', () => {
    const sealed = sealRequest(program.key, request);
    const reply = program.open(sealed.body)!.reply({ status: 200, headers: {}, body: '{}' });
    for (const change of [flipLast, dropLast]) {
      expect(sealed.openReply({ ...reply, ct: tampered(reply.ct, change) })).toBeNull();
      expect(sealed.openReply({ ...reply, nonce: tampered(reply.nonce, change) })).toBeNull();
    }
    const other = sealRequest(program.key, request);
    expect(other.openReply(reply)).toBeNull();
    expect(sealed.openReply({ error: 'El mensaje sellado no es válido.' })).toBeNull();
  });

  it('pads two ballots of one election to the same length whatever they choose', () => {
    // Longer than a block once escaped, so that only the padding can hide it.
    const long = `c-${'x'.repeat(500)}-"comillas"-y-ñ`;
    const positions = [
      {
        id: 'p1',
        name: 'Personero',
        scope: 'all',
        candidates: [
          { id: long, name: 'A' },
          { id: 'c2', name: 'B' },
        ],
      },
      {
        id: 'p2',
        name: 'Contralor',
        scope: 'grade',
        candidates: [{ id: 'c3', name: 'C', grade: '7' }],
      },
    ];
    const vote = (choices: Record<string, string>) => ({
      studentId: '0123456789abcdef',
      choices,
      castKey: 'k'.repeat(32),
    });
    const ballots: Record<string, string>[] = [
      { p1: '', p2: '' },
      { p1: long, p2: 'c3' },
      { p1: 'c2' }, // a student of another grade has no second position
    ];
    const sizes = ballots.map((choices) => {
      const v = vote(choices);
      const channel = channelHeader(
        { id: 'x'.repeat(22), key: new Uint8Array(32) },
        7,
        'POST',
        '/api/vote',
        voteBody(v),
      );
      const sealed = sealRequest(
        program.key,
        { method: 'POST', path: '/api/vote', body: voteBody(v), channel },
        { padTo: votePadTo(positions, v) },
      );
      return [sealed.body.length, program.open(sealed.body)!.length];
    });
    expect(new Set(sizes.map((s) => s.join())).size).toBe(1);
    expect(sizes[0][1] % 512).toBe(0);
  });
});

describe('the channel header', () => {
  it('carries the id, the counter and a code over the canonical message', () => {
    const key = new Uint8Array(32).map((_, i) => i);
    const id = 'AAECAwQFBgcICQoLDA0ODw';
    const body = '{"studentId":"ñ"}';
    const bodyHash = createHash('sha256').update(body, 'utf8').digest('base64url');
    const message = `pelmora channel v1\n${id}\n42\nDELETE\n/api/checkins/a b?x=%20\n${bodyHash}`;
    const code = createHmac('sha256', Buffer.from(key))
      .update(message, 'utf8')
      .digest()
      .subarray(0, 16);
    expect(channelHeader({ id, key }, 42, 'DELETE', '/api/checkins/a%20b?x=%20', body)).toBe(
      `${id}.42.${code.toString('base64url')}`,
    );
  });
});

describe('base64url', () => {
  it('writes no padding and reads only its own canonical form', () => {
    for (let n = 0; n < 6; n++) {
      const bytes = crypto.getRandomValues(new Uint8Array(n));
      const text = toBase64Url(bytes);
      expect(text).toBe(Buffer.from(bytes).toString('base64url'));
      expect(fromBase64Url(text)).toEqual(bytes);
    }
    for (const bad of ['AA==', 'A+/B', 'AB', 'A', ' AAA']) expect(fromBase64Url(bad)).toBeNull();
  });
});
